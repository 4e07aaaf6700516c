// SPDX-License-Identifier: MIT
// The outcome record of a YouTube write or single lookup on the signed-in account
// (`ActionResult`, a key/value record): "ok"; on failure "reason", "message" (absent from the
// "login_required" records) and, after an HTTP failure, "status"; on success the operation's
// own keys. Callers add keys of their own, so every call builds a new record.
//
// The operations never let a failure escape: `run_action` catches it, prints the operation's
// one diagnostic line and answers the failure record. The line names the ids and the client's
// own text of the failure (method, address without its query, status, the API's message),
// never a request header; the client has already taken the credentials' secrets out of it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "services/youtube/api_read.h"

namespace vt::services {

using ActionResult = Record;

/// {"ok": true}.
[[nodiscard]] ActionResult action_success();
/// The record of a missing input: ok false, reason "unknown", `message`.
[[nodiscard]] ActionResult missing_input_result(std::string_view message);
/// ok false, reason "login_required" (no message).
[[nodiscard]] ActionResult login_required_result();
/// The reason of a failure whose sign-in the token endpoint refused for good: the auth manager
/// has ended the sign-in and said so.
inline constexpr const char* SIGN_IN_EXPIRED_REASON = "sign_in_expired";
/// Whether `result` failed with SIGN_IN_EXPIRED_REASON. The auth manager has said that outcome
/// once, as it ended the sign-in: the action that met it says nothing more.
[[nodiscard]] bool sign_in_ended(const Record& result);
/// ok false, reason "unknown", `message`: a failure that is no HTTP error.
[[nodiscard]] ActionResult unknown_failure_result(std::string_view message);

/// The text of the failure being handled (inside a catch block), on one line, for a
/// diagnostic line or a message. An HTTP error reads "HTTP <status> <reason>: <the API's
/// message>": never its whole body, whose fields a line has no need of.
[[nodiscard]] std::string current_failure_text();

/// Runs `body`. On the API's HTTP error: prints `line_start` and the failure's text, answers
/// youtube_api_error_result of it. On a sign-in refused for good: the same line, then ok false,
/// reason SIGN_IN_EXPIRED_REASON. On any other failure: the same line, then ok false, reason
/// "unknown", message the failure's text.
[[nodiscard]] ActionResult run_action(const std::string& line_start,
                                      const std::function<ActionResult()>& body);

}  // namespace vt::services
