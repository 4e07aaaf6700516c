// SPDX-License-Identifier: MIT
#include "support/c_locale.h"

#include <clocale>
#include <filesystem>

#include "support/media_clip.h"

namespace vt::test {

// Has localedef write a locale into the object's own folder, points LOCPATH there and switches the
// whole process to it; the destructor switches back. For "tr_TR.UTF-8" the source is tr_TR and the
// character map UTF-8. Failing before the switch leaves previous_ empty, so the destructor then
// changes nothing.
ScopedCLocale::ScopedCLocale(const std::string& name) {
  const auto dot = name.find('.');
  if (dot == std::string::npos) {
    error_ = "a locale name needs its character map after a dot: " + name;
    return;
  }
  // localedef ends with 1 after mere warnings; the files it wrote decide.
  (void)run_program(
      {"localedef", "-i", name.substr(0, dot), "-f", name.substr(dot + 1), (dir_.path() / name).string()});
  if (!std::filesystem::exists(dir_.path() / name / "LC_CTYPE")) {
    error_ =
        "localedef could not build " + name + " (are the locale sources of Debian's locales package there?)";
    return;
  }
  locpath_.emplace("LOCPATH", dir_.path().string());
  // A null name only asks. The answer is copied because the next setlocale may overwrite it.
  const char* current = std::setlocale(LC_ALL, nullptr);
  previous_ = current != nullptr ? current : "C";
  if (std::setlocale(LC_ALL, name.c_str()) == nullptr) error_ = "the C runtime refused " + name;
}

ScopedCLocale::~ScopedCLocale() {
  if (!previous_.empty()) (void)std::setlocale(LC_ALL, previous_.c_str());
}

}  // namespace vt::test
