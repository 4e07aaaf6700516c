// SPDX-License-Identifier: MIT
#include "services/youtube_action_result.h"

#include <exception>

#include "base/stdout_lines.h"
#include "services/youtube_formatting.h"
#include "services/youtube_read.h"

namespace vt::services {

// Builds the records that actions answer with and turns exceptions into such records. run_action
// calls the body and, when it throws, prints the error's text after the given line start and
// returns a failure record in place of the exception.
ActionResult action_success() { return Record{{"ok", true}}; }

ActionResult missing_input_result(std::string_view message) {
  return Record{{"ok", false}, {"reason", "unknown"}, {"message", std::string(message)}};
}

ActionResult login_required_result() { return Record{{"ok", false}, {"reason", "login_required"}}; }

ActionResult unknown_failure_result(std::string_view message) { return missing_input_result(message); }

std::string current_failure_text() {
  try {
    // Rethrows the exception being handled to learn its type, so call this only from inside a
    // catch block; with no active exception the bare throw terminates the program.
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

ActionResult run_action(const std::string& line_start, const std::function<ActionResult()>& body) {
  try {
    return body();
  } catch (const ApiHttpError& error) {
    print_line(line_start, error.what());
    // This handler has to stay ahead of the catch-all, which would keep only the text and report
    // the reason as "unknown".
    return youtube_api_error_result(error.api_error());
  } catch (...) {
    const std::string text = current_failure_text();
    print_line(line_start, text);
    return unknown_failure_result(text);
  }
}

}  // namespace vt::services
