// SPDX-License-Identifier: MIT
// The copy command of the comment views: a text onto the clipboard, confirmed by speech.
#pragma once

#include <functional>
#include <string>

namespace vt::ui {

/// Puts `text` on the clipboard and, only when the clipboard took it, says "copied" with
/// `spoken_label` (an already translated name of what was copied) through `speak` (none: say
/// nothing). False, silently, for an empty text, a clipboard held by another program or one
/// that refused the data. `clipboard` is the system clipboard unless a test gives its own.
bool copy_text(const std::string& text, const std::string& spoken_label,
               const std::function<void(const std::string&)>& speak = {},
               const std::function<bool(const std::string&)>& clipboard = {});

}  // namespace vt::ui
