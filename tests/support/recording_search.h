// SPDX-License-Identifier: MIT
// The search navigation as tests of the main window see it: each search asked for and each
// video a restored search is to select, recorded in order; paging and results do nothing.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/wiring/main_services.h"

namespace vt::test {

struct RecordingSearch final : app::SearchPort {
  /// (push_history, offer_link_actions) of each search.
  std::vector<std::pair<bool, bool>> starts;
  /// "start" and "pending <id or none>", in order.
  std::vector<std::string> events;

  void start_search(bool push_history, bool offer_link_actions) override {
    starts.emplace_back(push_history, offer_link_actions);
    events.emplace_back("start");
  }
  void set_pending_restore_video_id(std::optional<std::string> id) override {
    events.push_back("pending " + id.value_or("none"));
  }
  void fetch_more() override {}
  void pending_requests_cancelled() override {}
  bool request_more_for_player(std::function<void(bool)>) override { return false; }
  void finish_player_pagination(bool) override {}
  bool fetch_more_library() override { return false; }
  void process_search_results(const Record&) override {}
  void process_library_results(const Record&) override {}
};

}  // namespace vt::test
