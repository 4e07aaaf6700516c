// SPDX-License-Identifier: MIT
// The main window with stand-in services and twenty result rows on the Search page.
#include "app/main_frame.h"
#include "windows/window_main.h"

namespace {

wxTopLevelWindow* make_main_window() {
  auto* frame = new vt::app::MainFrame(vt::app::MainServices{});
  std::vector<vt::Record> rows;
  for (int i = 0; i < 20; ++i) {
    rows.push_back({{"type", "video"},
                    {"id", "video" + std::to_string(i)},
                    {"title", "Video " + std::to_string(i)},
                    {"channel", "Channel"},
                    {"duration", "1:00"}});
  }
  frame->set_media_items(rows);
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_main_window())
