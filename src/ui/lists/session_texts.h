// SPDX-License-Identifier: MIT
// What the Sessions list shows of a saved session, apart from any window: its name, the title of
// the item that was playing, and the time it was last saved.
#pragma once

#include <string>

#include "base/json.h"

namespace vt::ui {

/// The session's name, cleaned; "not_applicable" when it has none.
[[nodiscard]] std::string session_name_text(const Record& session);
/// The title of the snapshot's current item, cleaned; "not_applicable" when it has none.
[[nodiscard]] std::string session_track_text(const Record& session);
/// A stored time as "YYYY-MM-DD HH:MM", seconds cut off and any zone left as written; an
/// absent or empty value gives "not_applicable" and a text that is no ISO 8601 time is shown
/// as it is.
[[nodiscard]] std::string session_time_text(const Record& timestamp);

}  // namespace vt::ui
