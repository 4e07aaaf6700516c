// SPDX-License-Identifier: MIT
// The system clipboard, for the program's copy commands.
#pragma once

#include <string>

namespace vt {

/// Puts `text` on the system clipboard as plain text; true only when the clipboard opened and
/// took it. GUI thread.
[[nodiscard]] bool copy_text_to_clipboard(const std::string& text);

}  // namespace vt
