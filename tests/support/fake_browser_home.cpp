// SPDX-License-Identifier: MIT
#include "support/fake_browser_home.h"

#include <system_error>

namespace fs = std::filesystem;

namespace vt::test {

// Lays out a throwaway home and system data folder, then points HOME and the XDG variables into
// them for the object's life. The folders come first, so the variables never name a missing home.
// The other methods only write files below that home: profiles, desktop entries and the list of
// default handlers.
FakeBrowserHome::FakeBrowserHome() : dir_("vt-browsers,a=b") {
  fs::create_directories(home());
  fs::create_directories(applications());
  fs::create_directories(system_data() / "applications");
  // The toolkit's own data stays reachable: without the MIME database GTK cannot load even its
  // built-in icons (a spin button's, a missing icon's) and aborts.
  for (const char* shared : {"mime", "icons"}) {
    // With the error code, a folder the machine lacks is skipped and a failed link does not throw.
    std::error_code ec;
    if (fs::is_directory(fs::path("/usr/share") / shared, ec))
      fs::create_directory_symlink(fs::path("/usr/share") / shared, system_data() / shared, ec);
  }
  const auto set = [this](const char* name, const std::optional<std::string>& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  };
  set("HOME", home().string());
  set("XDG_CONFIG_HOME", config().string());
  set("XDG_DATA_HOME", (home() / ".local" / "share").string());
  set("XDG_DATA_DIRS", system_data().string());
  set("XDG_CONFIG_DIRS", (dir_.path() / "etc-xdg").string());
  // The desktop's own settings and a browser variable would answer before the lists.
  set("XDG_CURRENT_DESKTOP", std::nullopt);
  set("DESKTOP_SESSION", std::nullopt);
  set("BROWSER", std::nullopt);
}

// Members go in reverse order of declaration: env_ before dir_, so the variables let go of the
// folder before it goes.
FakeBrowserHome::~FakeBrowserHome() = default;

fs::path FakeBrowserHome::home() const { return dir_.path() / "home"; }
fs::path FakeBrowserHome::config() const { return home() / ".config"; }
fs::path FakeBrowserHome::applications() const { return home() / ".local" / "share" / "applications"; }
fs::path FakeBrowserHome::system_data() const { return dir_.path() / "usr-share"; }

fs::path FakeBrowserHome::write(const std::string& relative, const std::string& content) const {
  return dir_.write_file("home/" + relative, content);
}

// `root` is relative to the home: ".config/x" and "Default" give
// .config/x/Default/Network/Cookies. The cookie file holds only a short text, not a database that
// could be queried.
fs::path FakeBrowserHome::add_chromium_profile(const std::string& root, const std::string& name,
                                               bool network_store) const {
  const std::string folder = root + "/" + name;
  write(folder + (network_store ? "/Network/Cookies" : "/Cookies"), "SQLite format 3");
  write(folder + "/Preferences", "{}");
  return home() / folder;
}

// `desktop_id` is the file's name, with its ".desktop" ending, and also the name shown.
void FakeBrowserHome::install(const std::string& desktop_id, const std::string& exec) const {
  write(".local/share/applications/" + desktop_id,
        "[Desktop Entry]\nType=Application\nName=" + desktop_id + "\nExec=" + exec +
            "\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/"
            "https;\nCategories=Network;WebBrowser;\n");
}

// Takes the same id as install(), since the list refers to a browser by its desktop file's name.
void FakeBrowserHome::set_default_browser(const std::string& desktop_id) const {
  write(".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=" + desktop_id +
                                     "\nx-scheme-handler/https=" + desktop_id + "\ntext/html=" + desktop_id +
                                     "\n");
}

}  // namespace vt::test
