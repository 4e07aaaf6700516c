// SPDX-License-Identifier: MIT
#include "player_components/mpv/mpv_environment.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "core/config.h"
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
  const auto executable_folder = [&]() -> std::string {
    if (executable) return fs::path(*executable).parent_path().string();
    // The running image itself: never the working folder, which a user or a caller can choose
    // and which would then lead PATH for the player and the yt-dlp it starts.
    std::error_code error;
    const fs::path image = fs::read_symlink("/proc/self/exe", error);
    return error || !image.is_absolute() ? std::string() : image.parent_path().string();
  };
  if (frozen.value_or(config::is_packaged())) return executable_folder();
  // A development run given the component's own file takes the parent of its folder; without
  // one, the executable's folder, as in the installed program.
  if (module_file)
    return normalized_absolute_path(fs::path(*module_file).parent_path().parent_path().string());
  return executable_folder();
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
  // Without the executable's location nothing is put in front of the search path.
  if (!base_dir.empty()) {
    const char* current = std::getenv("PATH");
    const std::string path_text = current ? current : "";
    const std::string updated = path_with_base_dir(path_text, base_dir);
    if (updated != path_text) setenv("PATH", updated.c_str(), 1);
  }
  return LIBMPV_SONAME;
}

}  // namespace vt::player
