// SPDX-License-Identifier: MIT
#include "services/tools/component_storage.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/stdout_lines.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"

namespace vt::services {

namespace fs = std::filesystem;

// Looks up, reads and writes the small files of the tool folder. Each function is static and works
// on the path it is given, so no state is shared. A file that cannot be read as text gives
// nullopt, and a failed write gives false and a printed line.
bool ComponentStorage::executable_exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && !ec;
}

std::optional<std::string> ComponentStorage::read_text(const fs::path& path) {
  if (!executable_exists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  // The file may have gone, or be closed to this user, even though the check above found it.
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !utf8::is_valid(content)) return std::nullopt;
  return std::string(utf8::strip(content));
}

bool ComponentStorage::write_text(const fs::path& path, std::string_view value,
                                  std::string_view component_name) {
  try {
    std::error_code ec;
    if (!fs::is_directory(path.parent_path(), ec)) {
      // Thrown only to reach the handler below, so a missing folder is reported like any other
      // failed write.
      throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                              "no folder " + path.parent_path().string());
    }
    platform::write_file_atomically(path, value, 0644);
    return true;
  } catch (const std::exception& error) {
    print_line("Error saving ", component_name, ": ", error.what());
    return false;
  }
}

}  // namespace vt::services
