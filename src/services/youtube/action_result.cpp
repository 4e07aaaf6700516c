// SPDX-License-Identifier: MIT
#include "services/youtube/action_result.h"

#include <exception>

#include "base/stdout_lines.h"
#include "services/youtube/formatting.h"
#include "services/youtube/read.h"

namespace vt::services {

ActionResult action_success() { return Record{{"ok", true}}; }

ActionResult missing_input_result(std::string_view message) {
  return Record{{"ok", false}, {"reason", "unknown"}, {"message", std::string(message)}};
}

ActionResult login_required_result() { return Record{{"ok", false}, {"reason", "login_required"}}; }

ActionResult unknown_failure_result(std::string_view message) { return missing_input_result(message); }

bool sign_in_ended(const Record& result) {
  const Record* reason = find_value(result, "reason");
  return reason != nullptr && reason->is_string() &&
         reason->get_ref<const std::string&>() == SIGN_IN_EXPIRED_REASON;
}

namespace {

/// `text` with each run of white space (line breaks included) as one blank.
std::string one_line(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string http_failure_text(const Record& failure) {
  std::string text = "HTTP " + to_text(failure["status"]);
  if (const std::string reason = get_string(failure, "reason"); !reason.empty()) text += " " + reason;
  return one_line(text + ": " + get_string(failure, "message"));
}

}  // namespace

std::string current_failure_text() {
  try {
    throw;
  } catch (const ApiHttpError& error) {
    return http_failure_text(youtube_api_error_result(error.api_error()));
  } catch (const std::exception& error) {
    return one_line(error.what());
  } catch (...) {
    return "unknown error";
  }
}

ActionResult run_action(const std::string& line_start, const std::function<ActionResult()>& body) {
  try {
    return body();
  } catch (const ApiHttpError& error) {
    const ActionResult failure = youtube_api_error_result(error.api_error());
    print_line(line_start + http_failure_text(failure));
    return failure;
  } catch (const ApiReadFailure& error) {
    const std::string text = one_line(error.what());
    print_line(line_start + text);
    if (!error.sign_in_refused()) return unknown_failure_result(text);
    return Record{{"ok", false}, {"reason", SIGN_IN_EXPIRED_REASON}, {"message", text}};
  } catch (...) {
    const std::string text = current_failure_text();
    print_line(line_start + text);
    return unknown_failure_result(text);
  }
}

}  // namespace vt::services
