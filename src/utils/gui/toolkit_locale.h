// SPDX-License-Identifier: MIT
// The wx side of a language change: wx's own locale and stock texts follow the program's
// language, while numbers keep the C conventions the media engine needs.
#pragma once

namespace vt {

/// Makes every translator made from now on carry the wx locale along with its language. The
/// GUI program calls it once at start, before the first text is looked up.
void install_toolkit_locale();

}  // namespace vt
