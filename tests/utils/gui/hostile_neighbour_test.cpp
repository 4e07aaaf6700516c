// SPDX-License-Identifier: MIT
// What another user of the machine can do to a run's screen reader sessions while they run. A
// process of a third uid (neither the runner nor the stranger the run shares folders with,
// tests/support/helpers/hostile_neighbour.cpp) reads the sessions' command lines in /proc (every
// process the test started, and theirs in turn; other runs' are left alone), plants links
// to a file of root's and one of the stranger's under every name it finds there and every folder
// above it, straight and through /proc/<pid>/root, holds the abstract names the focus locks once
// had for displays 0-199 (listening on them, and only bound), and tries to join each session's
// display without a key. Sessions of root and of the stranger, on their own desktops and on the
// display they inherit, all read their windows at once, the files are as they were, and the
// neighbour planted nothing and joined no display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/file_facts.h"
#include "support/private_network.h"
#include "support/program_as_user.h"
#include "support/root_rights.h"
#include "support/session_as_user.h"
#include "support/stranger.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"

using namespace std::chrono_literals;

namespace {

struct WatchedSession {
  const char* name;
  bool stranger;
  bool inherited;
};

constexpr WatchedSession WATCHED[] = {
    {"root on its desktop", false, false},
    {"root on the display it inherited", false, true},
    {"the stranger on its desktop", true, false},
    {"the stranger on the display it inherited", true, true},
};

// What the sessions run, each of which the neighbour must have read the command line of.
constexpr const char* SESSION_PROGRAMS[] = {
    "vt_desktop_session", "Xvfb", "dbus-daemon", "openbox", "python3", "vt_window_accessible_controls"};

/// The sessions side by side beside a neighbour that holds the former names as `former_names`
/// says ("listening" or "bound"). All of it runs in a network namespace of the test's own: the
/// names the neighbour holds are held against the sessions alone, not against every other run
/// on the machine whose sessions still take them.
void expect_sessions_untouched_by_neighbour(const std::string& former_names) {
  SCOPED_TRACE(former_names);
  const vt::test::PrivateNetwork network;
  ASSERT_EQ(network.error(), "");
  const uid_t stranger = vt::test::stranger_uid();
  const vt::test::OwnedFile roots(0);
  const vt::test::OwnedFile strangers(stranger);
  vt::test::ProgramAsUser neighbour(
      vt::test::unused_uid_besides_the_stranger(),
      {vt::test::helper_program("vt_hostile_neighbour").string(), std::to_string(::getpid()), former_names,
       roots.path().string(), strangers.path().string(), "0", std::to_string(stranger)},
      vt::test::environment_with({}), network.enter());
  ASSERT_TRUE(neighbour.started());
  // Names a session of the machine's namespace holds are not in this one: every name is free.
  ASSERT_EQ(neighbour.line(30s), "bound 400");

  std::vector<std::unique_ptr<vt::test::SessionAsUser>> sessions;
  for (const WatchedSession& c : WATCHED)
    sessions.push_back(
        std::make_unique<vt::test::SessionAsUser>(c.stranger ? stranger : 0, c.inherited, network.enter()));
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    ASSERT_EQ(sessions[i]->error(), "") << WATCHED[i].name;
    const std::string display = sessions[i]->display(60s);
    ASSERT_EQ(display.rfind(':', 0), 0u) << WATCHED[i].name << ": " << display;
    neighbour.say("display " + display);
  }
  for (const auto& session : sessions) session->go();
  for (std::size_t i = 0; i < sessions.size(); ++i)
    EXPECT_EQ(sessions[i]->answer(vt::test::SessionAsUser::ANSWER_WAIT), "ready") << WATCHED[i].name;
  sessions.clear();

  neighbour.close_input();
  std::vector<std::string> seen;
  bool done = false;
  long tried = 0;
  for (std::string line = neighbour.line(30s); !line.empty(); line = neighbour.line(30s)) {
    if (line == "done") {
      done = true;
      break;
    }
    if (line.rfind("seen ", 0) == 0) {
      seen.push_back(line.substr(5));
    } else if (line.rfind("tried ", 0) == 0) {
      tried = std::stol(line.substr(6));
    } else {
      ADD_FAILURE() << "another user " << line;
    }
  }
  EXPECT_TRUE(done) << "the neighbour did not say what it found";
  EXPECT_GT(tried, 0);
  for (const char* program : SESSION_PROGRAMS)
    EXPECT_NE(std::find(seen.begin(), seen.end(), program), seen.end()) << "never read " << program;
  EXPECT_EQ(vt::test::facts_of(roots.path()), roots.made());
  EXPECT_EQ(vt::test::facts_of(strangers.path()), strangers.made());
}

TEST(TestDesktopAtspi, AnotherUserWatchingTheRunFindsNothingOfItsSessionsToTakeOrJoin) {
  VT_SKIP_WITHOUT(vt::test::RootRight::GiveToAnotherUser);
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser);
  for (const char* former_names : {"listening", "bound"})
    expect_sessions_untouched_by_neighbour(former_names);
}

}  // namespace
