// SPDX-License-Identifier: MIT
// libmpv stays out of the program until the user first has something to play: the running
// program's memory map holds none of libmpv and the media libraries it brings while the main
// window is up with nothing listed, holds them once a search's rows are shown (loaded on a
// worker, before any Enter), and Enter then plays. A search typed brings them sooner: from the
// first key in the search box, before any row is listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>

#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::test::MainRoad;

/// The shared libraries mapped into process `pid` whose file names start with one of `names`.
std::vector<std::string> mapped_libraries(int pid, const std::vector<std::string>& names) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string file = line.substr(slash + 1);
    for (const std::string& name : names) {
      if (file.rfind(name, 0) == 0 && std::find(found.begin(), found.end(), file) == found.end())
        found.push_back(file);
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& files) {
  std::string text;
  for (const auto& file : files) text += file + " ";
  return text;
}

/// libmpv and a few of the libraries that come only with it.
const std::vector<std::string> MEDIA_LIBRARIES = {"libmpv.",     "libavcodec.", "libavformat.", "libswscale.",
                                                  "libplacebo.", "libSDL2",     "libvulkan."};

/// The program started on the main road, its window shown and its start heard.
class LibmpvLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road.ok()) << road.error();
    ASSERT_TRUE(screen_reader.ok());
    program = std::make_unique<vt::test::WindowProgram>(MainRoad::program_path());
    session = std::make_unique<vt::test::AtspiSession>(*program);
    ASSERT_TRUE(session->ok()) << session->error();
    (void)session->open_window(title);
    ASSERT_TRUE(session->ok()) << session->error() << "\n" << road.error_log();
    (void)vt::test::wait_for_line([&] { return speech.spoken(); }, vt::test::READY, 0);
  }

  /// The media libraries mapped once libmpv is, or what was mapped after ten seconds.
  std::string wait_for_libmpv() {
    std::string loaded;
    for (int i = 0; i < 200 && loaded.find("libmpv.so.2") == std::string::npos; ++i) {
      loaded = joined(mapped_libraries(program->pid(), MEDIA_LIBRARIES));
      if (loaded.find("libmpv.so.2") == std::string::npos) std::this_thread::sleep_for(50ms);
    }
    return loaded;
  }

  MainRoad road;
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  std::unique_ptr<vt::test::WindowProgram> program;
  std::unique_ptr<vt::test::AtspiSession> session;
  const std::string title = MainRoad::main_title();
};

TEST_F(LibmpvLoading, TheFirstRowsShownBringLibmpvTheMainWindowDoesNot) {
  EXPECT_EQ(mapped_libraries(program->pid(), MEDIA_LIBRARIES), std::vector<std::string>{})
      << "loaded before anything was listed";

  std::vector<std::string> keys{"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  ASSERT_TRUE(session->press(title, keys)) << session->error();
  bool listed = false;
  for (int i = 0; i < 300 && !listed; ++i) {
    const vt::Record table = session->table("Search results");
    listed = table.value("rows", 0) == 3 && table.value("focused_row", -1) == 0;
    if (!listed) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(listed) << road.error_log();
  // The rows are shown: libmpv loads on a worker while the user listens to the first row.
  const std::string loaded = wait_for_libmpv();
  EXPECT_NE(loaded.find("libmpv.so.2"), std::string::npos) << "not loaded once rows were shown: " << loaded;
  EXPECT_NE(loaded.find("libavcodec."), std::string::npos) << loaded;

  const std::size_t mark = speech.spoken().size();
  ASSERT_TRUE(session->press(title, {"Down", "Return"})) << session->error();
  const auto heard = vt::test::wait_for_line([&] { return speech.spoken(); }, "Playing", mark, 30s);
  ASSERT_TRUE(vt::test::any_line_contains(heard, mark, "Playing " + MainRoad::videos()[1].title))
      << vt::test::joined_lines(heard) << "\n"
      << road.error_log();
}

TEST_F(LibmpvLoading, AKeyTypedIntoTheSearchBoxBringsLibmpvBeforeAnyRowIsListed) {
  EXPECT_EQ(mapped_libraries(program->pid(), MEDIA_LIBRARIES), std::vector<std::string>{})
      << "loaded before anything was typed";

  // The query typed, not sent: no search runs, and libmpv loads on a worker meanwhile.
  std::vector<std::string> keys{"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  ASSERT_TRUE(session->press(title, keys)) << session->error();
  const std::string loaded = wait_for_libmpv();
  EXPECT_NE(loaded.find("libmpv.so.2"), std::string::npos)
      << "not loaded once a search was typed: " << loaded;
  EXPECT_EQ(session->table("Search results").value("rows", -1), 0) << "a row was listed without Return";
}

}  // namespace
