// SPDX-License-Identifier: MIT
// What Debian's Orca says when the focus first enters the shared result list: the list's name
// with the row, so the name must be on the list by the time its first focus is reported.
#include <gtest/gtest.h>

#include <sstream>

#include "support/atspi_session.h"
#include "support/orca_session.h"
#include "support/speechd_sandbox.h"
#include "support/test_desktop.h"

namespace {

constexpr const char* MEDIA_LIST_ORCA_TITLE = "Media list probe";

std::string joined(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const auto& line : lines) out << line << "\n";
  return out.str();
}

bool any_contains(const std::vector<std::string>& lines, std::size_t from, const std::string& text) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(MediaListOrca, TheListNameIsSpokenAsTheFocusFirstEntersIt) {
  vt::test::TestDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  vt::test::SpeechdSandbox speech;
  vt::test::OrcaSession orca(desktop, speech);
  ASSERT_TRUE(orca.ok()) << orca.error();
  const std::size_t start = orca.spoken().size();

  vt::test::WindowProgram window(desktop, vt::test::WindowProgram::path_of("media_list"), {"--focus-before"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(MEDIA_LIST_ORCA_TITLE)) << session.error();
  auto heard = orca.wait_for_speech("Before the list", start);
  EXPECT_TRUE(any_contains(heard, 0, "Before the list")) << joined(heard);
  EXPECT_FALSE(any_contains(heard, 0, "Search results")) << joined(heard);

  const std::size_t mark = orca.wait_until_quiet().size();
  ASSERT_TRUE(session.press(MEDIA_LIST_ORCA_TITLE, {"Tab"})) << session.error();
  heard = orca.wait_for_speech("Search results", mark);
  EXPECT_TRUE(any_contains(orca.spoken(), mark, "Search results")) << joined(orca.spoken());
}

}  // namespace
