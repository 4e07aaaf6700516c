// SPDX-License-Identifier: MIT
// The main window as the History and Favorites pages see it, faked for tests and window
// programs: every call is recorded as a line of text ("replay <query> <type>", "play <id>
// <mode>", "menu <id>", "repair <count>", "spoken: <text>").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/lists/base_media_list_ctrl.h"
#include "ui/panels/list_page_host.h"

namespace vt::test {

class FakeListPageHost final : public ui::ListPageHost {
 public:
  std::vector<std::string> calls;
  /// Called after every recorded call (window programs write them out).
  std::function<void(const std::string&)> recorded;

  void open_collection_item(const Record& item) override { record("open " + item.value("id", "")); }
  void play_video_item(const Record& item, ui::BaseMediaListCtrl*, std::string_view mode) override {
    record("play " + item.value("id", "") + " " + std::string(mode));
  }
  void show_media_item_context_menu(const Record& item, ui::BaseMediaListCtrl*) override {
    record("menu " + item.value("id", item.value("query", "")));
  }
  void speak(const std::string& message) override { record("spoken: " + message); }
  /// What was spoken, in order.
  [[nodiscard]] std::vector<std::string> spoken() const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call.rfind("spoken: ", 0) == 0) out.push_back(call.substr(8));
    }
    return out;
  }
  void replay_search_from_history_item(const Record& entry) override {
    record("replay " + entry.value("query", "") + " " + entry.value("type", ""));
  }
  std::string describe_search_query(std::string_view query) override {
    return query.rfind("https://", 0) == 0 ? std::string("Video link") : std::string(query);
  }
  void repair_missing_channel_ids(const std::vector<Record>& items) override {
    record("repair " + std::to_string(items.size()));
  }

 private:
  void record(std::string call) {
    calls.push_back(call);
    if (recorded) recorded(call);
  }
};

}  // namespace vt::test
