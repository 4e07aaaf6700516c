// SPDX-License-Identifier: MIT
// The program's own update check on the real program: 8 seconds after start the maker's server
// is asked for the release manifest; a newer version is offered in a question a screen reader
// reads whole (its title, the version and the notes, OK and Cancel), Escape declines it, nothing
// is downloaded and the program closes cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "e2e/main_road.h"
#include "support/atspi_session.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;

TEST(AppUpdateRoad, TheStartUpCheckOffersANewerVersionAndEscapeDeclinesIt) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  const std::string download = road.maker().base_url() + "/vellumtide/download/Vellumtide-99.0.0.tar.gz";
  road.maker().server().Get("/vellumtide/info.json",
                            [&](const httplib::Request&, httplib::Response& response) {
                              const vt::Record manifest{{"version", "99.0.0"},
                                                        {"installer_url", download},
                                                        {"installer_sha256", std::string(64, 'a')},
                                                        {"release_notes", "Road notes."}};
                              response.set_content(manifest.dump(), "application/json");
                            });

  WindowProgram program(MainRoad::program_path());
  AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string main_title = MainRoad::main_title();
  ASSERT_TRUE(session.wait_for_window(main_title)) << session.error() << "\n" << road.error_log();

  // The check runs 8 seconds after start.
  const std::string title = "Update available";  // "update_available_title"
  ASSERT_TRUE(session.wait_for_window(title, 40s)) << session.error() << "\n" << road.error_log();
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string tree = vt::test::describe(nodes);
  const bool message_read = std::any_of(nodes.begin(), nodes.end(), [](const AccessibleNode& node) {
    return node.role == "label" && node.name.find("99.0.0") != std::string::npos &&
           node.name.find("Road notes.") != std::string::npos;
  });
  EXPECT_TRUE(message_read) << tree;
  EXPECT_NE(vt::test::find_node(nodes, "push button", "OK"), nullptr) << tree;
  EXPECT_NE(vt::test::find_node(nodes, "push button", "Cancel"), nullptr) << tree;

  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(main_title)) << session.error();
  std::this_thread::sleep_for(500ms);
  const auto requests = road.maker().requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const auto& r) { return r.path == "/vellumtide/info.json"; }),
            1);
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const auto& r) { return r.path.rfind("/vellumtide/download/", 0) == 0; }),
            0)
      << "a declined update downloads nothing";

  ASSERT_TRUE(session.press(main_title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road.error_log();
  EXPECT_EQ(*status, 0) << road.error_log();
  EXPECT_EQ(road.error_log().find("[ERROR]"), std::string::npos) << road.error_log();
}

}  // namespace
