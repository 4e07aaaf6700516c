// SPDX-License-Identifier: MIT
// The toolkit's file dialog, as the commands that save or open a file the user names ask it.
#pragma once

#include <optional>
#include <string>

class wxWindow;

namespace vt::ui {

/// What a file dialog is asked.
struct FileChoice {
  std::string title;         ///< the dialog's caption
  std::string wildcard;      ///< file types in the toolkit's form ("JSON files (*.json)|*.json")
  bool save = false;         ///< a save dialog that asks before replacing a file; else an open one
  std::string default_file;  ///< the name proposed (save dialogs)
};

/// Shows the modal dialog over `parent`; the full path of the file chosen, or none when the user
/// does not confirm. An open dialog takes only an existing file.
[[nodiscard]] std::optional<std::string> choose_file(wxWindow* parent, const FileChoice& choice);

}  // namespace vt::ui
