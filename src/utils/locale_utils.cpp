// SPDX-License-Identifier: MIT
#include "utils/locale_utils.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include "base/strings.h"

namespace fs = std::filesystem;

namespace vt {

bool ensure_c_numeric_locale() { return std::setlocale(LC_NUMERIC, "C") != nullptr; }

bool c_locale_may_exist(std::string_view language, const fs::path& compiled_locales) {
  // The C runtime reads LOCPATH's folders instead, and names in the archive only it can read.
  if (const char* locpath = std::getenv("LOCPATH"); locpath != nullptr && *locpath != '\0') return true;
  std::error_code ec;
  if (fs::exists(compiled_locales / "locale-archive", ec) || ec) return true;
  fs::directory_iterator entries(compiled_locales, ec);
  if (ec) return ec != std::errc::no_such_file_or_directory;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    // A compiled locale's folder is named language[_region][.codeset][@modifier].
    const std::string name = entries->path().filename().string();
    if (ascii_lower(name.substr(0, name.find_first_of("_.@"))) == language) return true;
  }
  return ec.value() != 0;  // a folder that could not be read to its end may hold it
}

}  // namespace vt
