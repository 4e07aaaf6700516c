// SPDX-License-Identifier: MIT
// Errors meant for the user: each carries a translation key, an English fallback text and
// named values, and turns itself into the text to show in the language current at that time.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"
#include "core/named_format.h"
#include "core/translations.h"

namespace vt {

class AppFriendlyError : public Error {
 public:
  static constexpr std::string_view DEFAULT_KEY = tr_key("app_generic_error");
  static constexpr std::string_view DEFAULT_FALLBACK = "An unexpected error occurred.";

  /// The exception's own message is `fallback_message` exactly as given.
  explicit AppFriendlyError(std::string user_message_key = std::string(DEFAULT_KEY),
                            std::string fallback_message = std::string(DEFAULT_FALLBACK),
                            FormatArgs fmt = {});

  [[nodiscard]] const std::string& user_message_key() const noexcept { return user_message_key_; }
  [[nodiscard]] const std::string& fallback_message() const noexcept { return fallback_message_; }
  [[nodiscard]] const FormatArgs& fmt() const noexcept { return fmt_; }

  /// The key's text in the current language, formatted with `fmt`; the fallback text,
  /// unformatted, when no catalogue holds the key (the lookup answers with the key itself).
  [[nodiscard]] std::string to_user_message() const;

 private:
  std::string user_message_key_;
  std::string fallback_message_;
  FormatArgs fmt_;
};

class AppSecurityError : public AppFriendlyError {
 public:
  static constexpr std::string_view DEFAULT_KEY = tr_key("security_operation_failed");
  static constexpr std::string_view DEFAULT_FALLBACK = "A security check failed.";

  explicit AppSecurityError(std::string user_message_key = std::string(DEFAULT_KEY),
                            std::string fallback_message = std::string(DEFAULT_FALLBACK), FormatArgs fmt = {})
      : AppFriendlyError(std::move(user_message_key), std::move(fallback_message), std::move(fmt)) {}
};

class AppUpdateError : public AppFriendlyError {
 public:
  static constexpr std::string_view DEFAULT_KEY = tr_key("update_operation_failed");
  static constexpr std::string_view DEFAULT_FALLBACK = "The update process failed.";

  explicit AppUpdateError(std::string user_message_key = std::string(DEFAULT_KEY),
                          std::string fallback_message = std::string(DEFAULT_FALLBACK), FormatArgs fmt = {})
      : AppFriendlyError(std::move(user_message_key), std::move(fallback_message), std::move(fmt)) {}
};

}  // namespace vt
