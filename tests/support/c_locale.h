// SPDX-License-Identifier: MIT
// A C runtime locale for one test, built with localedef into a folder of its own, so a test can
// run under a locale the system never generated (a Turkish one, whose case mapping leaves "I"
// and "i" alone).
#pragma once

#include <optional>
#include <string>

#include "support/temp_env.h"

namespace vt::test {

class ScopedCLocale {
 public:
  /// Builds `name` ("tr_TR.UTF-8": the locale source, a dot, the character map) and makes it
  /// the process's whole C locale until the object goes. Check `ok()`.
  explicit ScopedCLocale(const std::string& name);
  ~ScopedCLocale();
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  TempDir dir_{"vt-locale"};
  std::optional<ScopedEnv> locpath_;
  std::string previous_;
  std::string error_;
};

}  // namespace vt::test
