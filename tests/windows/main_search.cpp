// SPDX-License-Identifier: MIT
// The main window with a real searcher over an in-process Data API: a query holding "slow" is
// never answered (the search runs until it is cancelled), any other query finds three videos.
// The first argument, when given, names a file that gets one line per spoken message.
#include <atomic>
#include <fstream>
#include <thread>

#include "app/main_frame.h"
#include "services/youtube/search.h"
#include "support/fake_read_service.h"
#include "utils/gui/wx_dispatcher.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

using vt::Record;
using vt::services::ApiReadRequest;
using vt::services::ApiReadResult;
using vt::test::FakeReadService;

std::atomic<bool> g_closing{false};

void record(const std::string& line) { vt::test::record_line(line); }

std::shared_ptr<FakeReadService> make_api() {
  auto api = std::make_shared<FakeReadService>();
  api->on("search", [](const ApiReadRequest& request) {
    const std::string* query = request.parameter("q");
    if (query != nullptr && query->find("slow") != std::string::npos) {
      // A service that never answers; the worker ends with the program.
      while (!g_closing) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Record items = Record::array();
    for (int i = 1; i <= 3; ++i) {
      items.push_back(FakeReadService::search_result("video", "resultVid00" + std::to_string(i),
                                                     "Result " + std::to_string(i)));
    }
    return ApiReadResult::success(FakeReadService::list_response("search", items));
  });
  api->on("videos", [](const ApiReadRequest& request) {
    Record items = Record::array();
    const std::string ids = *request.parameter("id");
    for (std::size_t start = 0; start <= ids.size();) {
      const std::size_t end = std::min(ids.find(',', start), ids.size());
      const std::string id = ids.substr(start, end - start);
      items.push_back(FakeReadService::video(id, "Result " + id.substr(id.size() - 1)));
      start = end + 1;
    }
    return ApiReadResult::success(FakeReadService::list_response("videos", items));
  });
  return api;
}

wxTopLevelWindow* make_main_window() {
  static const std::shared_ptr<FakeReadService> api = make_api();
  auto dispatcher = std::make_shared<vt::WxDispatcher>();
  vt::services::SearcherOptions options;
  options.dispatcher = dispatcher;
  options.auth = []() -> std::shared_ptr<const vt::services::ApiReadService> { return api; };
  vt::app::MainServices services;
  services.speak = [](const std::string& text) { record(text); };
  services.searcher = vt::services::YoutubeSearcher::create(services.speak, api, std::move(options));
  services.dispatcher = dispatcher;
  auto* frame = new vt::app::MainFrame(services);
  frame->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
    g_closing = true;
    event.Skip();
  });
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_main_window())
