// SPDX-License-Identifier: MIT
// Handing addresses and files to the desktop: the user's default browser, mail client, file
// manager or viewer. Everything goes through one replaceable `Shell`, so tests record the
// calls instead of starting applications.
#pragma once

#include <filesystem>
#include <string>

namespace vt::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  /// Opens `uri` (http, https, mailto, file ...) in its default application; true when one
  /// was started. The desktop shell refuses an empty text and one beginning with "-".
  [[nodiscard]] virtual bool open_uri(const std::string& uri) = 0;
  /// Opens a file or folder in its default application; true when one was started.
  [[nodiscard]] virtual bool open_path(const std::filesystem::path& path) = 0;
  /// Shows a file in the file manager, selected in its folder; true when a file manager was
  /// asked or the folder was opened.
  [[nodiscard]] virtual bool reveal_path(const std::filesystem::path& path) = 0;
};

/// The process's shell: the desktop one unless a test put another in place.
[[nodiscard]] Shell& shell();
/// Puts `replacement` in place of the desktop shell (nullptr restores it); returns the one it
/// replaced, or nullptr for the desktop shell. The caller keeps ownership.
Shell* set_shell(Shell* replacement);

/// The desktop shell: GIO's default-application launch, then xdg-open. A file is revealed by
/// the freedesktop file-manager interface on the session bus (org.freedesktop.FileManager1
/// ShowItems), else its folder is opened.
class DesktopShell final : public Shell {
 public:
  [[nodiscard]] bool open_uri(const std::string& uri) override;
  [[nodiscard]] bool open_path(const std::filesystem::path& path) override;
  [[nodiscard]] bool reveal_path(const std::filesystem::path& path) override;
};

}  // namespace vt::platform
