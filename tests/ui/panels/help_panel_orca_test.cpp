// SPDX-License-Identifier: MIT
// What Debian's Orca says on the Help page: the window's title as it opens, and each section's
// name as the focus enters it.
#include <gtest/gtest.h>

#include <sstream>

#include "core/translations.h"
#include "support/atspi_session.h"
#include "support/orca_session.h"
#include "support/speechd_sandbox.h"
#include "support/test_desktop.h"

namespace {

// Used three ways: to wait for the window, to aim the key presses and as text Orca must speak, so
// it has to match the probe window's title exactly.
constexpr const char* HELP_PANEL_ORCA_TITLE = "Help page probe";

std::string help_lines(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const auto& line : lines) out << line << "\n";
  return out.str();
}

// A line counts when it contains the text anywhere, so a name spoken with other words around it
// still matches.
bool help_said(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(HelpPanelOrca, TheTitleIsSpokenOnOpeningAndEachSectionAsTheFocusEntersIt) {
  vt::test::TestDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  vt::test::SpeechdSandbox speech;
  vt::test::OrcaSession orca(desktop, speech);
  ASSERT_TRUE(orca.ok()) << orca.error();
  // Orca may have spoken already; this count marks where the page's own speech begins.
  const std::size_t before = orca.spoken().size();

  vt::test::TempDir dir;
  vt::test::WindowProgram window(desktop, vt::test::WindowProgram::path_of("help_panel"),
                                 {(dir.path() / "record.txt").string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(HELP_PANEL_ORCA_TITLE)) << session.error();
  auto heard = orca.wait_for_speech(vt::_("help_open_readme"), before);
  EXPECT_TRUE(help_said(heard, HELP_PANEL_ORCA_TITLE)) << help_lines(heard);
  heard = orca.wait_until_quiet();
  // wait_until_quiet returns the lines from the session's start, so the first `before` of them are
  // cut off here.
  const std::vector<std::string> opening(heard.begin() + static_cast<std::ptrdiff_t>(before), heard.end());
  EXPECT_TRUE(help_said(opening, vt::_("help_docs_section"))) << help_lines(opening);

  // Tab through the five document buttons into the links section.
  std::size_t mark = 0;
  // Focus starts on the read-me, so the fifth Tab leaves the docs folder button for the program
  // page. The mark is taken anew before each press, leaving only speech after the last one to
  // search.
  for (int i = 0; i < 5; ++i) {
    mark = orca.wait_until_quiet().size();
    ASSERT_TRUE(session.press(HELP_PANEL_ORCA_TITLE, {"Tab"})) << session.error();
  }
  heard = orca.wait_for_speech(vt::_("help_open_program_page"), mark);
  EXPECT_TRUE(help_said(heard, vt::_("help_links_section"))) << help_lines(heard);
}

}  // namespace
