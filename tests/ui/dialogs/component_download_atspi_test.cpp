// SPDX-License-Identifier: MIT
// What a screen reader reads from the first-run component dialog while it downloads: its
// explanation, the progress as text, the gauge and a Close button with an Alt key that ends it.
#include <gtest/gtest.h>

#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/temp_env.h"

namespace {

using vt::test::AccessibleNode;

TEST(ComponentDownloadAtspi, ReadsTheStatusAndTheButton) {
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("component_download"), {file.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window("Components probe")) << session.error();
  ASSERT_TRUE(session.press("Components probe", {"Return"})) << session.error();
  const std::string title = vt::_("dlg_components_title");
  const std::string status =
      vt::_("dlg_components_downloading",
            {{"name", "yt-dlp"}, {"downloaded", "1.0"}, {"total", "2.0"}, {"percent", 50}});
  std::vector<AccessibleNode> nodes;
  for (int i = 0; i < 50; ++i) {
    nodes = session.open_window(title);
    if (vt::test::find_node(nodes, "label", status) != nullptr) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string tree = vt::test::describe(nodes);
  EXPECT_EQ(vt::test::window_walk_faults(session, title), std::vector<std::string>{}) << tree;
  // A dialog whose two texts are its own, read as it opens and as they change, never as the
  // name of the button after them.
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front().role, "dialog") << tree;
  const AccessibleNode* info = vt::test::find_node(nodes, "label", vt::_("dlg_components_info"));
  const AccessibleNode* line = vt::test::find_node(nodes, "label", status);
  ASSERT_NE(info, nullptr) << tree;
  ASSERT_NE(line, nullptr) << tree;
  EXPECT_TRUE(info->label_for.empty()) << tree;
  EXPECT_TRUE(line->label_for.empty()) << tree;
  bool gauge = false;
  for (const AccessibleNode& node : nodes) gauge = gauge || node.role == "progress bar";
  EXPECT_TRUE(gauge) << tree;
  const AccessibleNode* close = vt::test::find_node(nodes, "push button", "Close");
  ASSERT_NE(close, nullptr) << tree;
  ASSERT_EQ(close->key_binding.rfind("<Alt>", 0), 0u) << tree;
  ASSERT_TRUE(session.press(title, {"alt+" + close->key_binding.substr(5)})) << session.error();
  std::string seen;
  for (int i = 0; i < 300 && seen != "cancel\n"; ++i) {
    seen = vt::test::read_file(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(seen, "cancel\n");
}

}  // namespace
