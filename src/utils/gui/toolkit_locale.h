// SPDX-License-Identifier: MIT
// The wx side of a language change: wx's own locale and stock texts follow the program's
// language, while numbers keep the C conventions the media engine needs.
#pragma once

#include <wx/intl.h>

namespace vt {

/// Makes every translator made from now on carry the wx locale along with its language. The
/// GUI program calls it once at start, before the first text is looked up.
void install_toolkit_locale();

/// The layout direction of the language the toolkit follows now: right to left for Arabic.
/// The application object answers the toolkit with it, so a window made from now on lays out
/// in its language's direction whether or not the system has that language's C locale.
[[nodiscard]] wxLayoutDirection toolkit_layout_direction();

}  // namespace vt
