// SPDX-License-Identifier: MIT
// The sentence a user hears when a YouTube action on the account fails: the API's reason code
// (compared exactly, case and all) picks the message, and only a reason without a row falls
// back to the HTTP status, so that an empty reason with 403 or 429 still says what happened.
// A sign-in refused for good has no sentence here: the auth manager said it as it ended the
// sign-in, and the action says nothing more (services::sign_in_ended).
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace vt {

/// The translation key for a failed playlist or rating action. `reason` may be any value
/// (normally a text or none); `status` counts only as a whole number.
[[nodiscard]] std::string_view youtube_interaction_error_key(const Record& reason,
                                                             const Record& status = nullptr);
/// The same for a failed comment or reply post (no row for 404).
[[nodiscard]] std::string_view comment_post_error_key(const Record& reason, const Record& status = nullptr);

/// The translated sentences of those keys.
[[nodiscard]] std::string youtube_interaction_error_message(const Record& reason,
                                                            const Record& status = nullptr);
[[nodiscard]] std::string comment_post_error_message(const Record& reason, const Record& status = nullptr);

}  // namespace vt
