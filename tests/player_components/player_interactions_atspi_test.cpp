// SPDX-License-Identifier: MIT
// The player's real keys reaching its dialogs in a real window: B asks for a label and stores
// the bookmark; Ctrl+B opens the bookmarks list, which a screen reader reads named by its
// label, with its rows, the first selected and focused, and Jump, Delete and Close each with
// an Alt key of its own; Enter jumps and closes it. C opens the comments dialog once (a repeat
// raises it) and I the information dialog, each closed again with Escape.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <set>
#include <sstream>
#include <thread>

#include "core/translations.h"
#include "persistence/data_manager.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/temp_env.h"
#include "utils/gui/stock_labels.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;

/// The file's lines once one equals `line` (or what it has after a generous wait).
bool wait_for_line(const std::filesystem::path& file, const std::string& line) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::istringstream in(vt::test::read_file(file));
    for (std::string seen; std::getline(in, seen);)
      if (seen == line) return true;
    std::this_thread::sleep_for(30ms);
  }
  return false;
}

std::size_t count_lines(const std::filesystem::path& file, const std::string& line) {
  std::size_t count = 0;
  std::istringstream in(vt::test::read_file(file));
  for (std::string seen; std::getline(in, seen);) count += seen == line ? 1 : 0;
  return count;
}

const AccessibleNode* named_from(const std::vector<AccessibleNode>& nodes, const std::string& start) {
  for (const auto& node : nodes)
    if (node.name.rfind(start, 0) == 0 && node.role != "label") return &node;
  return nullptr;
}

TEST(PlayerInteractionsAtspi, KeysReachTheBookmarkCommentsAndInformationDialogs) {
  vt::test::TempAppData app;
  {
    vt::persistence::DataManager data;
    ASSERT_TRUE(data.add_playback_bookmark("vid1", "Otter river", 3725, "Chorus"));
    data.shutdown();
  }
  vt::test::TempDir dir;
  const auto file = dir.path() / "record.txt";
  const std::string player = vt::_("player_window_title");
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("player_interactions"), {file.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  (void)session.open_window(player);
  ASSERT_TRUE(session.ok()) << session.error();

  // B: the prompt offers the default label; Enter keeps it.
  ASSERT_TRUE(session.press(player, {"b"})) << session.error();
  const std::string prompt_title = vt::_("bookmark_add_title");
  ASSERT_TRUE(session.wait_until_active(prompt_title)) << session.error();
  const auto field = session.wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; });
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(field->text, vt::_("bookmark_default_label", {{"time", "0:42"}}));
  EXPECT_EQ(vt::test::window_walk_faults(session, prompt_title), std::vector<std::string>{})
      << vt::test::describe(session.tree(prompt_title));
  ASSERT_TRUE(session.focus_on(prompt_title, [](const AccessibleNode& n) { return n.role == "text"; }));
  ASSERT_TRUE(session.press(prompt_title, {"Return"})) << session.error();
  ASSERT_TRUE(wait_for_line(file, "speak: " + vt::_("bookmark_added", {{"time", "0:42"}})));
  ASSERT_TRUE(session.wait_until_active(player)) << session.error();

  // Ctrl+B: the list as a screen reader reads it.
  ASSERT_TRUE(session.press(player, {"ctrl+b"})) << session.error();
  const std::string list_title = vt::_("bookmarks_dialog_title");
  const auto nodes = session.open_window(list_title);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string tree = vt::test::describe(nodes);
  std::string label = vt::_("bookmarks_list_label");
  if (!label.empty() && label.back() == ':') label.pop_back();
  const AccessibleNode* list = named_from(nodes, label);
  ASSERT_NE(list, nullptr) << tree;
  // The list says its Alt key in its name ("... Alt+b"), as every list of the program does.
  const std::size_t alt = list->name.rfind(" Alt+");
  ASSERT_NE(alt, std::string::npos) << "the list has no Alt key\n" << tree;
  const std::string list_key = "<Alt>" + list->name.substr(alt + 5);
  const vt::Record table = session.table(list->name, {0, 1});
  EXPECT_EQ(table["rows"], 2) << table.dump();
  EXPECT_EQ(table["cells"]["0"][0], "0:42 - " + vt::_("bookmark_default_label", {{"time", "0:42"}}))
      << table.dump();
  EXPECT_EQ(table["cells"]["1"][0], "1:02:05 - Chorus") << table.dump();
  EXPECT_EQ(table["selected_rows"], vt::Record::array({0})) << table.dump();
  std::set<std::string> keys{list_key};
  for (const std::string& button :
       {vt::_("bookmark_jump"), vt::_("bookmark_delete"), vt::stock_label(wxID_CLOSE)}) {
    const AccessibleNode* node = vt::test::find_node(nodes, "push button", button);
    ASSERT_NE(node, nullptr) << button << "\n" << tree;
    EXPECT_FALSE(node->key_binding.empty()) << button << "\n" << tree;
    EXPECT_TRUE(keys.insert(node->key_binding).second) << "two controls share " << node->key_binding;
  }
  const auto in_list = [&](const AccessibleNode& n) {
    return n.name == list->name || n.name.rfind("0:42 - ", 0) == 0;
  };
  ASSERT_TRUE(session.wait_for_focus(in_list).has_value()) << "the list is not focused\n" << tree;
  EXPECT_EQ(vt::test::window_walk_faults(session, list_title), std::vector<std::string>{}) << tree;
  ASSERT_TRUE(session.focus_on(list_title, in_list).has_value()) << "the walk left the list\n" << tree;

  // Down, Enter: the seek to the second bookmark, said, and the list closes.
  ASSERT_TRUE(session.press(list_title, {"Down", "Return"})) << session.error();
  ASSERT_TRUE(wait_for_line(file, "speak: " + vt::_("bookmark_jumped", {{"time", "1:02:05"}})));
  ASSERT_TRUE(session.wait_until_active(player)) << session.error();

  // C opens the comments once; a repeat raises it; Escape closes it.
  ASSERT_TRUE(session.press(player, {"c"})) << session.error();
  ASSERT_TRUE(session.wait_until_active("Comments vid1")) << session.error();
  ASSERT_TRUE(session.press(player, {"c"})) << session.error();
  ASSERT_TRUE(session.wait_until_active("Comments vid1")) << session.error();
  EXPECT_EQ(count_lines(file, "made: comments vid1"), 1u);
  ASSERT_TRUE(session.press("Comments vid1", {"Escape"})) << session.error();
  ASSERT_TRUE(session.press(player, {"c"})) << session.error();
  ASSERT_TRUE(session.wait_until_active("Comments vid1")) << session.error();
  EXPECT_EQ(count_lines(file, "made: comments vid1"), 2u) << "the closed dialog was forgotten";
  ASSERT_TRUE(session.press("Comments vid1", {"Escape"})) << session.error();

  // I: looked up and shown; Escape closes it.
  ASSERT_TRUE(session.press(player, {"i"})) << session.error();
  const std::string info_title = vt::_("dlg_video_info_title", {{"title", "Otter river"}});
  ASSERT_TRUE(session.wait_until_active(info_title)) << session.error();
  EXPECT_TRUE(wait_for_line(file, "speak: " + vt::_("fetching_details", {{"title", "Otter river"}})));
  ASSERT_TRUE(session.press(info_title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.press(player, {})) << session.error();
  ASSERT_TRUE(session.wait_until_active(player)) << session.error();
}

}  // namespace
