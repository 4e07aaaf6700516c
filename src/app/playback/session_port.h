// SPDX-License-Identifier: MIT
// The sessions controller as the main window holds it: its port alone, so that the window's
// record of services does not pull in the controller (session_controller.h) and its dialogs.
#pragma once

#include <optional>

#include "base/json.h"

namespace vt::app {

/// The sessions controller: named playback sessions on the Sessions page, the sessions backup
/// file and the queue backup file. It asks, confirms, chooses files and speaks every outcome.
class SessionPort {
 public:
  virtual ~SessionPort() = default;
  /// The session record of the selected (else the focused) row of the Sessions list, or none.
  [[nodiscard]] virtual std::optional<Record> get_selected() = 0;
  virtual void save_current_from_prompt() = 0;
  virtual void save_queue_from_prompt() = 0;
  virtual void restore_selected() = 0;
  virtual void delete_selected() = 0;
  virtual void clear_saved() = 0;
  virtual void export_saved() = 0;
  virtual void import_saved() = 0;
  virtual void export_queue() = 0;
  virtual void import_queue() = 0;
  virtual void populate_list() = 0;
};

}  // namespace vt::app
