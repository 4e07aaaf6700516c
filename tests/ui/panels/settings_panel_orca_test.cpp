// SPDX-License-Identifier: MIT
// What Debian's Orca says in the Settings page's Account section: the group and the sign-in
// button as the page opens, the sign-in client line on Tab, and the sign-out button the focus
// moves to once signed in.
#include <gtest/gtest.h>

#include <sstream>

#include "core/translations.h"
#include "support/atspi_session.h"
#include "support/orca_session.h"
#include "support/speechd_sandbox.h"
#include "support/temp_env.h"
#include "support/test_desktop.h"

namespace {

using vt::_;

constexpr const char* SETTINGS_PANEL_ORCA_TITLE = "Settings page probe";

std::string settings_lines(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const auto& line : lines) out << line << "\n";
  return out.str();
}

bool settings_said(const std::vector<std::string>& lines, std::size_t from, const std::string& text) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(SettingsPanelOrca, TheAccountSectionIsReadAsTheFocusMovesThroughIt) {
  vt::test::TempAppData app;
  vt::test::TestDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  vt::test::SpeechdSandbox speech;
  vt::test::OrcaSession orca(desktop, speech);
  ASSERT_TRUE(orca.ok()) << orca.error();
  const std::size_t before = orca.spoken().size();

  vt::test::TempDir dir;
  const auto record = dir.path() / "record.txt";
  vt::test::WindowProgram window(desktop, vt::test::WindowProgram::path_of("settings_panel"),
                                 {record.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(SETTINGS_PANEL_ORCA_TITLE)) << session.error();

  // Opening: the focus is on Sign in, inside the YouTube account group.
  auto heard = orca.wait_for_speech(_("settings_login_button"), before);
  heard = orca.wait_until_quiet();
  EXPECT_TRUE(settings_said(heard, before, _("settings_youtube_account"))) << settings_lines(heard);
  EXPECT_TRUE(settings_said(heard, before, _("settings_login_button"))) << settings_lines(heard);

  // Tab passes the disabled Sign out and reads which OAuth client sign-in uses.
  std::size_t mark = heard.size();
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ORCA_TITLE, {"Tab"})) << session.error();
  heard = orca.wait_for_speech("client_secret.json", mark);
  EXPECT_TRUE(settings_said(heard, 0, _("settings_sign_in_client").substr(0, 7))) << settings_lines(heard);
  EXPECT_TRUE(settings_said(heard, 0, "client_secret.json")) << settings_lines(heard);

  // Shift+Tab back to Sign in, Space signs in: the focus moves to Sign out, which Orca reads.
  mark = orca.wait_until_quiet().size();
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ORCA_TITLE, {"shift+Tab"})) << session.error();
  (void)orca.wait_for_speech(_("settings_login_button"), mark);
  mark = orca.wait_until_quiet().size();
  ASSERT_TRUE(session.press(SETTINGS_PANEL_ORCA_TITLE, {"space"})) << session.error();
  heard = orca.wait_for_speech(_("settings_logout_button"), mark);
  EXPECT_TRUE(settings_said(heard, 0, _("settings_logout_button")))
      << settings_lines(heard) << vt::test::read_file(record);
}

}  // namespace
