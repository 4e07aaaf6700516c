// SPDX-License-Identifier: MIT
// The hosts the Queue and Sessions pages hand their commands to, as tests and window programs
// fake them: each command is recorded as a line of text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/panels/queue_panel.h"
#include "ui/panels/sessions_panel.h"

namespace vt::test {

class FakeQueueHost final : public ui::QueuePageHost {
 public:
  /// What the page shows; none stands for no play queue.
  std::optional<std::vector<Record>> queue = std::vector<Record>{};
  /// "remove 1", "move 1 -1", "clear", "save", "export", "import", "rate <id> <rating>".
  std::vector<std::string> calls;
  /// Called after every recorded command (window programs write them out).
  std::function<void()> changed;

  std::optional<std::vector<Record>> queue_items() override { return queue; }
  bool remove(long index) override { return record("remove " + std::to_string(index)); }
  std::optional<long> move(long index, int direction) override {
    record("move " + std::to_string(index) + " " + std::to_string(direction));
    return index + direction;
  }
  bool clear() override { return record("clear"); }
  void save_session() override { record("save"); }
  void export_queue() override { record("export"); }
  void import_items() override { record("import"); }
  void rate(const Record& item, std::string_view rating) override {
    record("rate " + item.value("id", "") + " " + std::string(rating));
  }

 private:
  bool record(std::string call) {
    calls.push_back(std::move(call));
    if (changed) changed();
    return true;
  }
};

class FakeSessionsHost final : public ui::SessionsPageHost {
 public:
  /// What the page shows; none stands for a failed read.
  std::optional<std::vector<Record>> sessions = std::vector<Record>{};
  /// "save", "restore", "delete", "export", "import", "clear".
  std::vector<std::string> calls;
  std::function<void()> changed;

  std::optional<std::vector<Record>> saved_sessions() override { return sessions; }
  void save_current_from_prompt() override { record("save"); }
  void restore_selected() override { record("restore"); }
  void delete_selected() override { record("delete"); }
  void export_saved() override { record("export"); }
  void import_saved() override { record("import"); }
  void clear_saved() override { record("clear"); }

 private:
  void record(std::string call) {
    calls.push_back(std::move(call));
    if (changed) changed();
  }
};

}  // namespace vt::test
