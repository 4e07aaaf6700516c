// SPDX-License-Identifier: MIT
#include "player_components/mpv/mpv_environment.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "config.h"
#include "player_components/mpv/libmpv_library.h"

namespace vt::player {

namespace fs = std::filesystem;

std::string normalized_absolute_path(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(path), error);
  if (error) absolute = fs::path(path);
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string resolve_mpv_base_dir(std::optional<bool> frozen, std::optional<std::string> executable,
                                 std::optional<std::string> module_file) {
  if (frozen.value_or(config::is_packaged())) {
    const std::string exe = executable ? *executable : (fs::path(config::executable_dir()) / "x").string();
    return fs::path(exe).parent_path().string();
  }
  // A development run takes the parent of this file's folder.
  const std::string module = module_file ? *module_file : std::string(__FILE__);
  return normalized_absolute_path(fs::path(module).parent_path().parent_path().string());
}

std::string path_with_base_dir(const std::string& path_text, const std::string& base_dir) {
  const std::string wanted = normalized_absolute_path(base_dir);
  std::string_view rest(path_text);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && normalized_absolute_path(std::string(entry)) == wanted) return path_text;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return path_text.empty() ? base_dir : base_dir + ":" + path_text;
}

std::string configure_mpv_library_environment() {
  const std::string base_dir = resolve_mpv_base_dir();
  const char* current = std::getenv("PATH");
  const std::string path_text = current ? current : "";
  const std::string updated = path_with_base_dir(path_text, base_dir);
  if (updated != path_text) setenv("PATH", updated.c_str(), 1);
  return LIBMPV_SONAME;
}

}  // namespace vt::player
