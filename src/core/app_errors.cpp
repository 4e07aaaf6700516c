// SPDX-License-Identifier: MIT
#include "core/app_errors.h"

#include "core/translations.h"

namespace vt {

// Stores the key, fallback and values, and translates only when to_user_message runs; the base
// receives the fallback text before the member moves it away.
AppFriendlyError::AppFriendlyError(std::string user_message_key, std::string fallback_message, FormatArgs fmt)
    : Error(ErrorKind::Runtime, fallback_message),
      user_message_key_(std::move(user_message_key)),
      fallback_message_(std::move(fallback_message)),
      fmt_(std::move(fmt)) {}

std::string AppFriendlyError::to_user_message() const {
  std::string text = _(user_message_key_, fmt_);
  if (text == user_message_key_) return fallback_message_;
  return text;
}

}  // namespace vt
