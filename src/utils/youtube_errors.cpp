// SPDX-License-Identifier: MIT
#include "utils/youtube_errors.h"

#include <array>
#include <optional>
#include <utility>

#include "base/utf8.h"
#include "core/translations.h"

namespace vt {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Codes are matched exactly, case included. The array size is deduced, so a row can be added
// without touching the lookup; if a code appeared twice, the earlier row would win.
constexpr std::array INTERACTION_REASONS{
    Row{"forbidden", tr_key("interaction_failed_forbidden")},
    Row{"insufficientPermissions", tr_key("interaction_failed_forbidden")},
    Row{"videoNotFound", tr_key("interaction_failed_not_found")},
    Row{"invalidRating", tr_key("interaction_failed_invalid")},
    Row{"processingFailure", tr_key("interaction_failed_processing")},
    Row{"quotaExceeded", tr_key("interaction_failed_quota")},
    Row{"dailyLimitExceeded", tr_key("interaction_failed_quota")},
    Row{"rateLimitExceeded", tr_key("interaction_failed_quota")},
    Row{"userRateLimitExceeded", tr_key("interaction_failed_quota")},
};

// Kept apart from the interaction table because the same code leads to another message here:
// "forbidden" gives the comment-posting key.
constexpr std::array COMMENT_REASONS{
    Row{"commentsDisabled", tr_key("comments_post_failed_disabled")},
    Row{"forbidden", tr_key("comments_post_failed_forbidden")},
    Row{"insufficientPermissions", tr_key("comments_post_failed_forbidden")},
    Row{"ineligibleAccount", tr_key("comments_post_failed_account")},
    Row{"commentTextRequired", tr_key("comments_empty_text")},
    Row{"processingFailure", tr_key("comments_post_failed_processing")},
    Row{"quotaExceeded", tr_key("comments_post_failed_quota")},
    Row{"dailyLimitExceeded", tr_key("comments_post_failed_quota")},
};

/// None, false and an empty text are no reason; anything else is its text, stripped.
std::string normalized_reason(const Record& reason) {
  // The empty result matches no row in either table, so the status decides. Other values aren't
  // rejected here: they are turned into text and simply find no row.
  if (reason.is_null() || (reason.is_boolean() && !reason.get<bool>())) return {};
  if (reason.is_string() && reason.get_ref<const std::string&>().empty()) return {};
  return std::string(utf8::strip(to_text(reason)));
}

/// A status given as a whole number; a text of digits is no status.
std::optional<long long> status_number(const Record& status) {
  if (status.is_number_integer()) return status.get<long long>();
  return std::nullopt;
}

// One lookup serves both tables, whose lengths differ. The returned view comes from the constant
// table, not from the local `text`, so it stays valid after the return.
template <std::size_t N>
std::optional<std::string_view> reason_key(const std::array<Row, N>& table, const Record& reason) {
  const std::string text = normalized_reason(reason);
  for (const auto& [code, key] : table) {
    if (code == text) return key;
  }
  return std::nullopt;
}

}  // namespace

// The reason goes first because it is more precise than the status: "quotaExceeded" with 403 gives
// the quota key, while 403 with an unlisted reason gives the forbidden one.
std::string_view youtube_interaction_error_key(const Record& reason, const Record& status) {
  if (const auto key = reason_key(INTERACTION_REASONS, reason)) return *key;
  const auto code = status_number(status);
  // An empty optional equals no number, so a missing or unusable status falls through to the
  // general key.
  if (code == 401 || code == 403) return tr_key("interaction_failed_forbidden");
  if (code == 404) return tr_key("interaction_failed_not_found");
  if (code == 429) return tr_key("interaction_failed_quota");
  return tr_key("interaction_failed");
}

// The order is the same as for interactions: "commentsDisabled" with 403 reports disabled
// comments. A 404 has no case of its own here and ends in the general key.
std::string_view comment_post_error_key(const Record& reason, const Record& status) {
  if (const auto key = reason_key(COMMENT_REASONS, reason)) return *key;
  const auto code = status_number(status);
  if (code == 401 || code == 403) return tr_key("comments_post_failed_forbidden");
  if (code == 429) return tr_key("comments_post_failed_quota");
  return tr_key("comments_post_failed");
}

std::string youtube_interaction_error_message(const Record& reason, const Record& status) {
  // Translation happens only at this step; the key function returns the untranslated key.
  return _(youtube_interaction_error_key(reason, status));
}

std::string comment_post_error_message(const Record& reason, const Record& status) {
  return _(comment_post_error_key(reason, status));
}

}  // namespace vt
