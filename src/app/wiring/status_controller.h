// SPDX-License-Identifier: MIT
// The main window's three status fields (what the list shows or the latest message, the
// sign-in state, the queue length) and the title above the shared list, rebuilt in one pass.
#pragma once

#include <string>

namespace vt::app {

class MainFrame;

class StatusController {
 public:
  static constexpr int SIGN_IN_FIELD_WIDTH = 150;
  static constexpr int QUEUE_FIELD_WIDTH = 100;
  /// What a field adds round its text: the field's borders and the toolkit's margins.
  static constexpr int FIELD_TEXT_MARGIN = 24;

  explicit StatusController(MainFrame& frame) : frame_(frame) {}
  /// `message` replaces the summary of the list in field 0 until the next update.
  void update(const std::string& message = {});
  /// The rows of the page's list changed: the summary tells the new count, unless a message
  /// stands in field 0 (it stays until the next update).
  void rows_changed();

 private:
  /// Field 0 without a message: what the page shown holds.
  [[nodiscard]] std::string summary();

  MainFrame& frame_;
  /// Field 0 shows a message, not the summary.
  bool message_shown_ = false;
};

}  // namespace vt::app
