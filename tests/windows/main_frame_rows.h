// SPDX-License-Identifier: MIT
// The main window of the window programs: stand-in services and twenty result rows on the
// Search page.
#pragma once

#include <string>
#include <vector>

#include "app/main_frame.h"

namespace vt::test {

inline app::MainFrame* main_frame_with_rows() {
  auto* frame = new app::MainFrame(app::MainServices{});
  std::vector<Record> rows;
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

}  // namespace vt::test
