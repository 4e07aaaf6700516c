// SPDX-License-Identifier: MIT
// What a screen reader reads from the player's dialogs, opened for real and answered with real
// keys: the named lists and choice, their rows, distinct Alt keys, where the focus starts,
// Enter and Escape.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <functional>
#include <set>
#include <thread>

#include "core/translations.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/temp_env.h"
#include "utils/gui/stock_labels.h"

namespace {

using vt::test::AccessibleNode;

// Checks that every given control exists, has an Alt key and shares it with no other one. A failed
// ASSERT here leaves only this helper; the calling test goes on.
void expect_distinct_player_alt_keys(const std::vector<const AccessibleNode*>& nodes,
                                     const std::string& tree) {
  std::set<std::string> keys;
  for (const AccessibleNode* node : nodes) {
    ASSERT_NE(node, nullptr) << tree;
    ASSERT_EQ(node->key_binding.rfind("<Alt>", 0), 0u) << node->name << " has no Alt key\n" << tree;
    // The insert reports false when the key is already in the set, which means that an earlier
    // control announced the same one.
    EXPECT_TRUE(keys.insert(node->key_binding).second) << "two controls answer " << node->key_binding << "\n"
                                                       << tree;
  }
}

// Finds the first node with exactly this name, whatever its role, or null. The pointer leads into
// the given vector, so it is good only while that vector lives unchanged.
const AccessibleNode* named(const std::vector<AccessibleNode>& nodes, const std::string& name) {
  for (const AccessibleNode& node : nodes) {
    if (node.name == name) return &node;
  }
  return nullptr;
}

// Runs the player dialogs program against a made-up home folder and holds the accessibility
// session on it. The dialogs named are shown one after another, and a name given twice is shown
// twice, which lets a test answer the same dialog in two ways.
struct Probe {
  explicit Probe(const std::vector<std::string>& dialogs) {
    // The home must be complete before the program starts. The profile's relative path "abcd"
    // points to the folder that gets the cookie file in the next step.
    home.write_file(".mozilla/firefox/profiles.ini",
                    "[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd\n");
    home.write_file(".mozilla/firefox/abcd/cookies.sqlite", "x");
    // Two Chrome profiles, so that the list has entries before Firefox and a preselected Firefox
    // cannot be mistaken for the first row.
    home.write_file(".config/google-chrome/Default/Cookies", "x");
    home.write_file(".config/google-chrome/Profile 1/Cookies", "x");
    // Makes Firefox the handler of https links, and so the default browser that the age
    // verification test expects to be preselected.
    home.write_file(".config/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/https=firefox-esr.desktop\n");
    // The order matters to the program: the record file, the home folder, then the dialogs in the
    // order they are to appear.
    std::vector<std::string> arguments = {file.string(), home.path().string()};
    arguments.insert(arguments.end(), dialogs.begin(), dialogs.end());
    window = std::make_unique<vt::test::WindowProgram>(vt::test::WindowProgram::path_of("player_dialogs"),
                                                       arguments);
    session = std::make_unique<vt::test::AtspiSession>(*window);
  }
  // Each step runs only if the one before it worked, and the Return pressed in the probe's main
  // window brings up the first dialog. On false, the session's error says why.
  bool start() {
    return session->ok() && session->wait_for_window("Player dialogs probe") &&
           session->press("Player dialogs probe", {"Return"});
  }
  // Declared before the record file's path, which is initialised from it.
  vt::test::TempDir dir;
  vt::test::TempDir home;
  std::filesystem::path file = dir.path() / "record.txt";
  // Declared before the session, which is built on it, so that the session is destroyed first and
  // the program after it.
  std::unique_ptr<vt::test::WindowProgram> window;
  std::unique_ptr<vt::test::AtspiSession> session;
};

TEST(PlayerDialogsAtspi, AudioDeviceListIsNamedHighlightsTheDeviceInUseAndAnswersEnterAndEscape) {
  // Shown twice: the first is answered with Enter, the second with Escape.
  Probe probe({"audio_devices", "audio_devices"});
  ASSERT_TRUE(probe.start()) << probe.session->error();
  auto& session = *probe.session;
  const std::string title = vt::_("player_audio_devices_title");
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  const std::string list_name = vt::_("player_audio_devices_list");
  EXPECT_NE(named(nodes, list_name), nullptr) << tree;
  // Each row reads as the device's display name; the device in use is the highlighted row.
  vt::Record table = session.table(list_name, {0, 1, 2});
  // Rows count from 0: automatic, the built-in speakers, HDMI. The selected row 1 is therefore the
  // speakers.
  EXPECT_EQ(table["rows"], 3) << table.dump();
  EXPECT_EQ(table["cells"]["0"][0], vt::_("player_audio_device_automatic")) << table.dump();
  EXPECT_EQ(table["cells"]["2"][0], "HDMI Output") << table.dump();
  EXPECT_EQ(table["selected_rows"], vt::Record::array({1})) << table.dump();
  expect_distinct_player_alt_keys({vt::test::find_node(nodes, "push button", vt::_("btn_select")),
                                   vt::test::find_node(nodes, "push button", vt::stock_label(wxID_CLOSE))},
                                  tree);

  // The focus lands in the list, on the device in use: Down and Enter choose the next one.
  const auto in_list = [&](const AccessibleNode& n) {
    return n.name == list_name || n.name == "Built-in Speakers";
  };
  ASSERT_TRUE(session.focus_on(title, in_list).has_value()) << "the list is not focused\n" << tree;
  // Down moves from row 1 to row 2, the HDMI output, and that is the device the record must name.
  ASSERT_TRUE(session.press(title, {"Down", "Return"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(probe.file, "audio_devices: ok alsa/hdmi\n"));

  // The second dialog has the same title as the first. The record line awaited just before shows
  // that the first was answered, so this wait is for the next one.
  ASSERT_TRUE(session.wait_for_window(title)) << session.error();
  ASSERT_TRUE(session.focus_on(title, in_list));
  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  // The record grows by a line for each dialog, so the expected text repeats the earlier line.
  // Escape reports no device even though one is highlighted.
  ASSERT_TRUE(vt::test::file_holds(probe.file, "audio_devices: ok alsa/hdmi\naudio_devices: cancel none\n"));
}

TEST(PlayerDialogsAtspi, SubtitleTracksReadWithTheirLabelsAndEnterConfirms) {
  Probe probe({"subtitles", "subtitles"});
  ASSERT_TRUE(probe.start()) << probe.session->error();
  auto& session = *probe.session;
  const std::string title = vt::_("dlg_subtitle_select_title");
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  // Each track is read by its language's name, never by its code ("[de]").
  const std::string first = "English (subrip) - " + vt::_("subtitle_default");
  EXPECT_NE(named(nodes, vt::_("dlg_subtitle_track_list_name")), nullptr) << tree;
  vt::Record table = session.table(vt::_("dlg_subtitle_track_list_name"), {0, 1});
  EXPECT_EQ(table["cells"]["0"][0], first) << table.dump();
  EXPECT_EQ(table["cells"]["1"][0], "German (ass)") << table.dump();
  EXPECT_EQ(table["selected_rows"], vt::Record::array({0})) << table.dump();
  expect_distinct_player_alt_keys({vt::test::find_node(nodes, "push button", vt::_("btn_select")),
                                   vt::test::find_node(nodes, "push button", vt::stock_label(wxID_CLOSE))},
                                  tree);

  const std::string list_name = vt::_("dlg_subtitle_track_list_name");
  // As in the device list, the focus may be on the list or on the row selected at the start.
  const auto in_list = [&](const AccessibleNode& n) { return n.name == list_name || n.name == first; };
  ASSERT_TRUE(session.focus_on(title, in_list).has_value()) << "the list is not focused\n" << tree;
  // Enter with the selection untouched takes row 0, which is recorded as 1: the record holds the
  // track's own number, not its row.
  ASSERT_TRUE(session.press(title, {"Return"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(probe.file, "subtitles: ok 1\n"));

  // Escape after moving the selection cancels: nothing is chosen.
  ASSERT_TRUE(session.wait_for_window(title)) << session.error();
  ASSERT_TRUE(session.focus_on(title, in_list));
  ASSERT_TRUE(session.press(title, {"Down", "Escape"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(probe.file, "subtitles: ok 1\nsubtitles: cancel none\n"));
}

TEST(PlayerDialogsAtspi, AgeVerificationChoiceIsLabelledStartsOnTheDefaultBrowserAndRetryAnswers) {
  Probe probe({"age_verification", "age_verification"});
  ASSERT_TRUE(probe.start()) << probe.session->error();
  auto& session = *probe.session;
  const std::string title = vt::_("player_age_verification_title");
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(vt::test::accessibility_faults(nodes), std::vector<std::string>{}) << vt::test::describe(nodes);
  const std::string tree = vt::test::describe(nodes);
  const AccessibleNode* open =
      vt::test::find_node(nodes, "push button", vt::_("player_age_verification_open"));
  const AccessibleNode* retry =
      vt::test::find_node(nodes, "push button", vt::_("player_age_verification_retry_button"));
  const AccessibleNode* close = vt::test::find_node(nodes, "push button", vt::stock_label(wxID_CLOSE));
  // Also makes sure that all three buttons were found, before the key of Open is used further
  // down.
  expect_distinct_player_alt_keys({open, retry, close}, tree);
  // The visible label may end in a colon that the accessible name need not have, so "Browser:"
  // would be looked for as "Browser".
  std::string browser_label = vt::_("player_age_verification_browser");
  while (!browser_label.empty() && browser_label.back() == ':') browser_label.pop_back();
  const AccessibleNode* choice = nullptr;
  // Found by role, since its name is what is checked next; with several combo boxes the last would
  // be taken.
  for (const AccessibleNode& node : nodes) {
    if (node.role == "combo box") choice = &node;
  }
  ASSERT_NE(choice, nullptr) << tree;
  // Looks for the label inside the name rather than for equality, because the name may say more,
  // such as the label's key.
  EXPECT_NE(choice->name.find(browser_label), std::string::npos) << tree;
  // The default browser (Firefox, by the desktop's settings), listed after Chrome's two
  // profiles, is preselected.
  EXPECT_NE(named(nodes, "Mozilla Firefox"), nullptr) << tree;
  // The record names an entry by its browser and the full path of its profile folder, here the
  // "abcd" folder the probe made.
  const std::string firefox = "firefox:" + (probe.home.path() / ".mozilla/firefox/abcd").string();

  // Alt+Open runs the callback and keeps the dialog; Enter is Retry with the preselected entry.
  ASSERT_TRUE(session.press(title, {"alt+" + open->key_binding.substr(5)})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(probe.file, "open\n"));
  // Sent to the same title without waiting for a new window, as Open has left the dialog up.
  ASSERT_TRUE(session.press(title, {"Return"})) << session.error();
  ASSERT_TRUE(vt::test::file_holds(probe.file, "open\nage_verification: " + firefox + "\n"));

  ASSERT_TRUE(session.wait_for_window(title)) << session.error();
  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  // The second dialog adds only "none": Escape drops the preselected browser and does not run the
  // Open callback.
  ASSERT_TRUE(
      vt::test::file_holds(probe.file, "open\nage_verification: " + firefox + "\nage_verification: none\n"));
}

// The walk every window gets over each of the player's dialogs, one after another: every Alt key
// a list, a choice or a label announces, pressed twice from another control, lands where it says.
TEST(PlayerDialogsAtspi, EachPlayerDialogGetsTheWalkEveryWindowGets) {
  // Must list the dialogs in the same order as the titles in the loop below, because each one
  // appears only after the one before it has ended.
  Probe probe({"audio_devices", "subtitles", "age_verification"});
  ASSERT_TRUE(probe.start()) << probe.session->error();
  auto& session = *probe.session;
  for (const char* key :
       {"player_audio_devices_title", "dlg_subtitle_select_title", "player_age_verification_title"}) {
    const std::string title = vt::_(key);
    // Stops here if the dialog did not open, so that the walk is not run on a window that is not
    // there.
    ASSERT_FALSE(session.open_window(title).empty()) << key << ": " << session.error();
    EXPECT_EQ(vt::test::window_walk_faults(session, title), std::vector<std::string>{})
        << key << "\n"
        << vt::test::describe(session.tree(title));
    // Ends this dialog so that the program can show the next.
    ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  }
}

}  // namespace
