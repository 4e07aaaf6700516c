// SPDX-License-Identifier: MIT
// A home folder laid out as the Linux browsers keep theirs, with HOME and the XDG folders
// pointing into it for the object's life. Its path holds "," and "=", as a profile path may,
// to show that such a path reaches yt-dlp whole.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_env.h"

namespace vt::test {

class FakeBrowserHome {
 public:
  FakeBrowserHome();
  ~FakeBrowserHome();
  FakeBrowserHome(const FakeBrowserHome&) = delete;
  FakeBrowserHome& operator=(const FakeBrowserHome&) = delete;

  [[nodiscard]] std::filesystem::path home() const;
  /// XDG_CONFIG_HOME: home/.config.
  [[nodiscard]] std::filesystem::path config() const;
  /// XDG_DATA_HOME's applications folder.
  [[nodiscard]] std::filesystem::path applications() const;
  /// The one folder of XDG_DATA_DIRS (the system's, here its own, with no applications but
  /// the toolkit's MIME database and icons).
  [[nodiscard]] std::filesystem::path system_data() const;

  /// Writes a file below the home folder (parents created); its path.
  std::filesystem::path write(const std::string& relative, const std::string& content = "x") const;
  /// A Chromium-family profile with a cookie store: "Network/Cookies", or the older "Cookies".
  std::filesystem::path add_chromium_profile(const std::string& root, const std::string& name,
                                             bool network_store = true) const;
  /// Installs a browser: its desktop file in the user's applications folder.
  void install(const std::string& desktop_id, const std::string& exec) const;
  /// Makes `desktop_id` the https and http handler in the user's mimeapps.list.
  void set_default_browser(const std::string& desktop_id) const;

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace vt::test
