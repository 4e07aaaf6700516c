// SPDX-License-Identifier: MIT
// What a screen reader reads on the Help page: eleven buttons, each named by its text and
// announced with an Alt key of its own, and an Alt key that presses its button.
#include <gtest/gtest.h>
#include <wx/string.h>

#include <algorithm>
#include <set>

#include "core/config.h"
#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/gui_support.h"
#include "support/temp_env.h"

namespace {

using vt::test::AccessibleNode;

constexpr const char* HELP_PANEL_ATSPI_TITLE = "Help page probe";

TEST(HelpPanelAtspi, ButtonsAreNamedWithDistinctAltKeysThatPressThem) {
  vt::test::TempDir dir;
  const auto record = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("help_panel"), {record.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto nodes = session.open_window(HELP_PANEL_ATSPI_TITLE);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);

  const char* label_keys[] = {"help_open_readme",      "help_open_changelog",     "help_open_terms",
                              "help_open_privacy",     "help_open_docs_folder",   "help_open_program_page",
                              "help_open_website",     "help_open_contact_email", "help_open_logs_folder",
                              "help_copy_diagnostics", "help_export_diagnostics"};
  std::set<std::string> keys;
  std::string website_key;
  for (const char* label_key : label_keys) {
    const std::string name = vt::_(label_key);
    const AccessibleNode* node = vt::test::find_node(nodes, "push button", name);
    ASSERT_NE(node, nullptr) << "push button '" << name << "' missing from\n" << tree;
    ASSERT_EQ(node->key_binding.rfind("<Alt>", 0), 0u) << name << " has no Alt key";
    const std::string key = node->key_binding.substr(5);
    EXPECT_NE(wxString::FromUTF8(name).Lower().Find(wxString::FromUTF8(key)), wxNOT_FOUND)
        << name << ": " << key;
    EXPECT_TRUE(keys.insert(key).second) << "two buttons answer Alt+" << key << "\n" << tree;
    if (std::string(label_key) == "help_open_website") website_key = key;
  }

  // Each button sits in its group, and the groups in the page named by its heading, so a screen
  // reader names the group (and the page) as the focus enters it.
  const std::pair<const char*, std::vector<const char*>> groups[] = {
      {"help_docs_section",
       {"help_open_readme", "help_open_changelog", "help_open_terms", "help_open_privacy",
        "help_open_docs_folder"}},
      {"help_links_section", {"help_open_program_page", "help_open_website", "help_open_contact_email"}},
      {"help_diagnostics_section",
       {"help_open_logs_folder", "help_copy_diagnostics", "help_export_diagnostics"}},
  };
  for (const auto& [group_key, buttons] : groups) {
    for (const char* label_key : buttons) {
      const AccessibleNode* node = vt::test::find_node(nodes, "push button", vt::_(label_key));
      ASSERT_NE(node, nullptr);
      std::vector<std::string> names;
      for (const AccessibleNode* ancestor : vt::test::ancestors_of(nodes, *node))
        names.push_back(ancestor->name);
      auto has = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
      };
      EXPECT_TRUE(has(vt::_(group_key))) << vt::_(label_key) << " is not inside its group; ancestors "
                                         << testing::PrintToString(names) << "\n"
                                         << tree;
      EXPECT_TRUE(has(vt::_("help_panel_title")))
          << vt::_(label_key) << " is not inside the named page; ancestors " << testing::PrintToString(names);
    }
  }

  // The Alt key presses the button: the web site goes to the desktop and the result is spoken.
  ASSERT_TRUE(session.press(HELP_PANEL_ATSPI_TITLE, {"alt+" + website_key})) << session.error();
  const std::string expected = "uri: " + vt::config::APP_URL() + "\nspoken: " +
                               vt::_("help_opened_item", {{"item", vt::_("help_item_website")}}) + "\n";
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return vt::test::read_file(record) == expected; }))
      << vt::test::read_file(record);
}

}  // namespace
