// SPDX-License-Identifier: MIT
#include "utils/youtube_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt {
namespace {

// Pins down which message key a failed request leads to, for interactions such as ratings and for
// posting a comment. Each row gives a reason and a status with the key expected from each of the
// two functions. One test walks the table and calls both with the same pair, so differences
// between the two mappings can be read across a row.
struct MessageCase {
  Record reason;
  Record status;
  std::string interaction_key;
  std::string comment_key;
};

// Reasons the API gives, the program's own, and statuses with an empty or unknown reason.
const std::vector<MessageCase>& cases() {
  // The two functions know different reasons: "rateLimitExceeded" alone is a quota message for
  // interactions but the general one for comments, and only a status of 429 makes it quota for
  // both. Of the statuses, 401 and 403 mean forbidden, 429 means quota, 404 has its own message
  // just for interactions, and others such as 409 and 500 fall to the general key. A reason that
  // is not text, such as false or an object, counts as none.
  static const std::vector<MessageCase> table = {
      {"forbidden", nullptr, "interaction_failed_forbidden", "comments_post_failed_forbidden"},
      {"insufficientPermissions", nullptr, "interaction_failed_forbidden", "comments_post_failed_forbidden"},
      {"videoNotFound", nullptr, "interaction_failed_not_found", "comments_post_failed"},
      {"invalidRating", nullptr, "interaction_failed_invalid", "comments_post_failed"},
      {"processingFailure", nullptr, "interaction_failed_processing", "comments_post_failed_processing"},
      {"quotaExceeded", nullptr, "interaction_failed_quota", "comments_post_failed_quota"},
      {"dailyLimitExceeded", nullptr, "interaction_failed_quota", "comments_post_failed_quota"},
      {"rateLimitExceeded", nullptr, "interaction_failed_quota", "comments_post_failed"},
      {"userRateLimitExceeded", nullptr, "interaction_failed_quota", "comments_post_failed"},
      {"commentsDisabled", nullptr, "interaction_failed", "comments_post_failed_disabled"},
      {"ineligibleAccount", nullptr, "interaction_failed", "comments_post_failed_account"},
      {"commentTextRequired", nullptr, "interaction_failed", "comments_empty_text"},
      // Trimmed, but compared exactly otherwise.
      {"  quotaExceeded \n", nullptr, "interaction_failed_quota", "comments_post_failed_quota"},
      {"Forbidden", nullptr, "interaction_failed", "comments_post_failed"},
      {"quota", nullptr, "interaction_failed", "comments_post_failed"},
      // A known reason wins over the status.
      {"forbidden", 404, "interaction_failed_forbidden", "comments_post_failed_forbidden"},
      {"quotaExceeded", 401, "interaction_failed_quota", "comments_post_failed_quota"},
      // No reason, or one without a row: the status decides.
      {"", 401, "interaction_failed_forbidden", "comments_post_failed_forbidden"},
      {"", 403, "interaction_failed_forbidden", "comments_post_failed_forbidden"},
      {nullptr, 404, "interaction_failed_not_found", "comments_post_failed"},
      {"subscriptionDuplicate", 403, "interaction_failed_forbidden", "comments_post_failed_forbidden"},
      {"subscriptionDuplicate", 404, "interaction_failed_not_found", "comments_post_failed"},
      {"subscriptionDuplicate", 429, "interaction_failed_quota", "comments_post_failed_quota"},
      {"rateLimitExceeded", 429, "interaction_failed_quota", "comments_post_failed_quota"},
      {"subscriptionDuplicate", 500, "interaction_failed", "comments_post_failed"},
      {"", 409, "interaction_failed", "comments_post_failed"},
      // A status as text is no status.
      {"subscriptionDuplicate", "403", "interaction_failed", "comments_post_failed"},
      // The program's own reasons and no reason at all.
      {"unknown", nullptr, "interaction_failed", "comments_post_failed"},
      {"login_required", nullptr, "interaction_failed", "comments_post_failed"},
      {nullptr, nullptr, "interaction_failed", "comments_post_failed"},
      {"", nullptr, "interaction_failed", "comments_post_failed"},
      {false, nullptr, "interaction_failed", "comments_post_failed"},
      {Record::object(), 403, "interaction_failed_forbidden", "comments_post_failed_forbidden"},
  };
  // The table is static, so it is built on the first call and the reference stays valid after the
  // return.
  return table;
}

TEST(YoutubeErrorMessages, ReasonThenStatusPicksTheKey) {
  for (const MessageCase& c : cases()) {
    // Uses the JSON form, in which null, an empty text and the text "403" look different from one
    // another and from the number 403. The plain values could not be told apart in a failure
    // message.
    const std::string label = c.reason.dump() + " / " + c.status.dump();
    EXPECT_EQ(youtube_interaction_error_key(c.reason, c.status), c.interaction_key) << label;
    EXPECT_EQ(comment_post_error_key(c.reason, c.status), c.comment_key) << label;
  }
}

}  // namespace
}  // namespace vt
