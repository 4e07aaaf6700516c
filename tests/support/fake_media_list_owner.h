// SPDX-License-Identifier: MIT
// The owner a media list hands its row actions to, as tests and window programs fake it: it
// records each action as a line of text and pages as the main window does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/lists/base_media_list_ctrl.h"
#include "ui/lists/media_list_owner.h"

namespace vt::test {

struct FakePageTokenSource final : ui::PageTokenSource {
  std::optional<std::string> token = "NEXT";
  std::optional<std::string> next_page_token() const override { return token; }
};

class FakeMediaListOwner final : public ui::MediaListOwner {
 public:
  /// "open <id>", "play <id> <mode>", "menu <id>", "back", in order.
  std::vector<std::string> calls;
  bool offers_back = true;
  std::string view = "search_results";
  bool loading = false;
  int fetches = 0;
  FakePageTokenSource searcher;
  /// Called after every recorded action and page request (window programs show them).
  std::function<void()> changed;

  bool on_back_button_click() override {
    if (offers_back) record("back");
    return offers_back;
  }
  void open_collection_item(const Record& item) override { record("open " + item.value("id", "")); }
  void play_video_item(const Record& item, ui::BaseMediaListCtrl*, std::string_view mode) override {
    record("play " + item.value("id", "") + " " + std::string(mode));
  }
  void show_media_item_context_menu(const Record& item, ui::BaseMediaListCtrl*) override {
    record("menu " + item.value("id", ""));
  }
  std::string current_view_state() const override { return view; }
  bool is_loading_more_batch() const override { return loading; }
  const ui::PageTokenSource* youtube_searcher() const override { return &searcher; }
  /// As the main window does: a request sets the loading flag, so posted repeats start nothing.
  void fetch_more_search_results_batch() override {
    if (loading) return;
    loading = true;
    ++fetches;
    if (changed) changed();
  }

 private:
  void record(std::string call) {
    calls.push_back(std::move(call));
    if (changed) changed();
  }
};

}  // namespace vt::test
