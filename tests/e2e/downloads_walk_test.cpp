// SPDX-License-Identifier: MIT
// The download road of the real program, walked with keys alone: a search, Ctrl+D on the first
// row, Alt+6 to the Downloads page, where a screen reader reads the running download's row and
// Space reads its progress; the queuing and the finish are each spoken once, the progress never
// unasked. A file of the user's already has the download's name: it stays as it was, the
// download lies beside it as "Stand-in clip (2).mp4", and the finish names it so; the row's menu
// opens it in the desktop's player. The tool folder's yt-dlp is the download stand-in, which
// writes the file as yt-dlp does. Then the program started with no download folder to be had:
// it opens, and a download says why it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "e2e/spoken_road.h"
#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vt::test::AccessibleNode;
using vt::test::MainRoad;

/// The first table whose name begins with `prefix` in the window, read until `accept` takes it.
template <typename Accept>
vt::Record read_table(vt::test::AtspiSession& session, const std::string& window, const std::string& prefix,
                      Accept accept) {
  vt::Record table;
  for (int i = 0; i < 400; ++i) {
    for (const AccessibleNode& node : session.tree(window)) {
      if (node.role == "table" && node.name.rfind(prefix, 0) == 0) table = session.table(node.name, {0});
    }
    if (accept(table)) break;
    std::this_thread::sleep_for(50ms);
  }
  return table;
}

/// Types the road's query into the search box and reads the results until their three rows are
/// there, the first focused; the table as last read (none when a key could not be sent).
vt::Record search(vt::test::AtspiSession& session, const std::string& window) {
  std::vector<std::string> keys{"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  if (!session.press(window, keys)) return {};
  return read_table(session, window, "Search results", vt::test::search_rows_listed);
}

std::vector<fs::path> files_named(const fs::path& root, const std::string& name) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename() == name) found.push_back(it->path());
  }
  return found;
}

TEST(DownloadsWalk, CtrlDOnARowThenAlt6ReadsTheDownloadAndItsFileIsThere) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::YtdlpStandIn ytdlp(road.ytdlp_path());
  const fs::path player_log = road.app().root() / "played.txt";
  road.register_stand_in_player(player_log);
  // A download that runs for seconds, long enough to be read while it runs.
  vt::test::ScopedEnv slow("VT_YTDLP_STAND_IN_MODE", std::string("slow"));
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  ASSERT_TRUE(screen_reader.ok());
  const std::string title = MainRoad::main_title();
  const vt::test::RoadVideo& first = MainRoad::videos()[0];
  // The stand-in names the file "Stand-in clip", not after the row: the duplicate question,
  // asked by the row's title, stays away.
  const fs::path download_folder = road.app().home() / "Downloads" / "Vellumtide";
  fs::create_directories(download_folder);
  std::ofstream(download_folder / "Stand-in clip.mp4") << "the user's own recording";
  auto heard = [&](const std::string& text, std::size_t from, std::chrono::milliseconds timeout = 30s) {
    return vt::test::wait_for_line([&] { return speech.spoken(); }, text, from, timeout);
  };

  vt::test::WindowProgram program(MainRoad::program_path());
  vt::test::AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  (void)session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error() << "\n" << road.error_log();
  (void)heard("is ready", 0);

  // The search: the rows arrive, the first one focused.
  const vt::Record results = search(session, title);
  ASSERT_TRUE(vt::test::search_rows_listed(results)) << session.error() << results.dump() << "\n"
                                                     << road.error_log();

  // Ctrl+D downloads the focused row: queued, said once.
  std::size_t mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"ctrl+d"})) << session.error();
  const std::string queued = "Added to downloads: " + first.title;
  auto lines = heard(queued, mark);
  ASSERT_TRUE(vt::test::any_line_contains(lines, mark, queued))
      << vt::test::joined_lines(lines) << road.error_log();

  // Alt+6: the Downloads page reads the running download's row with its progress; the
  // progress is not spoken by itself, Space on the row reads it.
  ASSERT_TRUE(session.press(title, {"alt+6"})) << session.error();
  const vt::Record table = read_table(session, title, "Downloads", [&](const vt::Record& t) {
    return t.is_object() && t.value("rows", 0) == 1 && t["cells"]["0"][0] == first.title &&
           t["cells"]["0"][1] == "Downloading";
  });
  ASSERT_EQ(table.value("rows", 0), 1) << table.dump() << "\n" << vt::test::describe(session.tree(title));
  EXPECT_EQ(table["cells"]["0"][0], first.title);
  EXPECT_EQ(table["cells"]["0"][1], "Downloading") << table.dump();
  // The list's name tells its Alt key, which takes the focus into it.
  std::optional<AccessibleNode> list;
  for (const AccessibleNode& node : session.tree(title)) {
    if (node.role == "table" && node.name.rfind("Downloads", 0) == 0) list = node;
  }
  ASSERT_TRUE(list) << vt::test::describe(session.tree(title));
  const std::size_t alt = list->name.rfind(" Alt+");
  ASSERT_NE(alt, std::string::npos) << list->name;
  ASSERT_TRUE(session.press(title, {"alt+" + list->name.substr(alt + 5)})) << session.error();
  // The focus on the row's cell, which the screen reader reads as the table's focused row.
  const vt::Record on_row = read_table(session, title, "Downloads", [](const vt::Record& t) {
    return t.is_object() && t.value("focused_row", -1) == 0;
  });
  ASSERT_EQ(on_row.value("focused_row", -1), 0) << "the list's Alt key leaves the focus outside its rows\n"
                                                << on_row.dump();
  const std::size_t before_space = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"space"})) << session.error();
  const std::string row_said = first.title + ": Downloading, ";
  lines = heard(row_said, before_space);
  ASSERT_TRUE(vt::test::any_line_contains(lines, before_space, row_said)) << vt::test::joined_lines(lines);
  for (std::size_t i = mark; i < before_space && i < lines.size(); ++i)
    EXPECT_EQ(lines[i].find('%'), std::string::npos) << "progress spoken unasked: " << lines[i];

  // The finish is said once, under the name the file got; the row says so and the file is in
  // the download folder beside the user's own.
  const std::string finished = "Download finished: Stand-in clip (2).mp4";
  lines = heard(finished, mark);
  ASSERT_TRUE(vt::test::any_line_contains(lines, mark, finished))
      << vt::test::joined_lines(lines) << road.error_log();
  std::this_thread::sleep_for(500ms);
  lines = speech.spoken();
  EXPECT_EQ(std::count_if(lines.begin() + static_cast<long>(mark), lines.end(),
                          [&](const std::string& line) { return line.find(finished) != std::string::npos; }),
            1)
      << vt::test::joined_lines(lines);
  const vt::Record done = read_table(session, title, "Downloads", [](const vt::Record& t) {
    return t.is_object() && t["cells"]["0"][1] == "Finished";
  });
  EXPECT_EQ(done["cells"]["0"][1], "Finished") << done.dump();
  EXPECT_EQ(done["cells"]["0"][2], "100%") << done.dump();
  const auto files = files_named(road.app().root(), "Stand-in clip (2).mp4");
  ASSERT_EQ(files.size(), 1u) << "no downloaded file under " << road.app().root();
  EXPECT_EQ(files[0].parent_path(), download_folder);
  EXPECT_EQ(vt::test::read_file(download_folder / "Stand-in clip.mp4"), "the user's own recording");

  // The row's menu, from the keyboard: its first entry opens the file in the desktop's player,
  // and says so. The menu is built without a look at the disk; the look comes with the choice.
  mark = speech.spoken().size();
  ASSERT_TRUE(session.press(title, {"shift+F10"})) << session.error();
  // The keys wait for the menu: Enter on the list itself opens the finished file as well, so a
  // menu that never showed would pass unnoticed.
  const std::string open_file = vt::_("dl_menu_open_file");
  bool menu_shown = false;
  for (int i = 0; i < 200 && !menu_shown; ++i) {
    for (const AccessibleNode& node : session.tree())
      menu_shown =
          menu_shown || (node.role == "menu item" && node.name == open_file && node.has_state("showing"));
    if (!menu_shown) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(menu_shown) << "the row's menu did not show\n" << vt::test::describe(session.tree());
  ASSERT_TRUE(session.press(title, {"Down", "Return"})) << session.error();
  const std::string opening = "Opening " + first.title + ".";
  lines = heard(opening, mark);
  ASSERT_TRUE(vt::test::any_line_contains(lines, mark, opening))
      << vt::test::joined_lines(lines) << road.error_log();
  // The desktop hands a local file to its application by path.
  const std::string opened_file = files[0].string() + "\n";
  std::string played;
  for (int i = 0; i < 200 && played != opened_file; ++i) {
    std::this_thread::sleep_for(50ms);
    played = vt::test::read_file(player_log);
  }
  EXPECT_EQ(played, opened_file);

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << road.error_log();
  EXPECT_EQ(*status, 0) << road.error_log();
}

// With no download folder to be had (a file named "Downloads" in the home folder, as a drive
// that is gone or read-only leaves it) the program still opens; Ctrl+D on a row then says the
// download failed and why, and the Downloads page says it again when it is shown.
class UnusableDownloadFolderWalk : public vt::test::SpokenRoadTest {};

TEST_F(UnusableDownloadFolderWalk, TheProgramOpensAndADownloadSaysWhyItCannotBeSaved) {
  std::ofstream(road_.app().home() / "Downloads") << "a file where the folder should be";
  vt::test::YtdlpStandIn ytdlp(road_.ytdlp_path());
  vt::test::WindowProgram program(MainRoad::program_path());
  vt::test::AtspiSession session(program);
  ASSERT_TRUE(open_ready(session));

  const vt::Record results = search(session, title_);
  ASSERT_TRUE(vt::test::search_rows_listed(results)) << session.error() << results.dump() << "\n"
                                                     << road_.error_log();

  // The speech log holds it a sentence to a line.
  const std::string why = "Files cannot be saved in the download folder " +
                          (road_.app().home() / "Downloads" / "Vellumtide").string() + ": Not a directory.";
  std::size_t mark = speech_.spoken().size();
  ASSERT_TRUE(session.press(title_, {"ctrl+d"})) << session.error();
  auto lines = wait_spoken("Download failed: " + why, mark);
  ASSERT_TRUE(vt::test::any_line_contains(lines, mark, "Download failed: " + why))
      << vt::test::joined_lines(lines) << road_.error_log();
  // Heard queued first, then failing. Each message interrupts the one before it, so a failure
  // that comes at once (on a busy machine, before the speech server began the queued line) may
  // cut the queued line off; it is never heard after the failure.
  const auto said_at = [&](const std::string& text) {
    return std::find_if(lines.begin() + static_cast<long>(mark), lines.end(),
                        [&](const std::string& line) { return line.find(text) != std::string::npos; }) -
           lines.begin();
  };
  const auto added = said_at("Added to downloads: " + MainRoad::videos()[0].title);
  const auto failed = said_at("Download failed: ");
  EXPECT_TRUE(added == static_cast<long>(lines.size()) || added < failed) << vt::test::joined_lines(lines);

  mark = speech_.spoken().size();
  ASSERT_TRUE(session.press(title_, {"alt+6"})) << session.error();
  lines = wait_spoken(why, mark);
  ASSERT_TRUE(vt::test::any_line_contains(lines, mark, why)) << vt::test::joined_lines(lines);
  const vt::Record table = read_table(session, title_, "Downloads", [](const vt::Record& t) {
    return t.is_object() && t.value("rows", 0) == 1 && t["cells"]["0"][1] == "Failed";
  });
  EXPECT_EQ(table["cells"]["0"][1], "Failed") << table.dump();

  ASSERT_TRUE(session.press(title_, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();
}

}  // namespace
