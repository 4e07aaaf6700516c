// SPDX-License-Identifier: MIT
// The real program started in each language it offers ("Language" stored as a user leaves it):
// the Search page shows that language's texts and none of English's (read over AT-SPI), the
// program says it is ready in that language, and a search fills the result list, whose rows read
// title, channel and duration in that order. Arabic lays the page out right to left: the search
// button stands left of the search box, as in Arabic desktop programs. Every page (each tab of
// the Settings page's sections among them), the player and its comments read in that language
// with no English word the program put into a name, an Alt key on every labelled control, no Alt
// key twice among what shows (a list's, said in its name, counted with the others), every Alt
// key one chord on the language's keyboard and every column of the comments headed, and each
// key of the comments and of Add comment, pressed twice from another control, landing where it
// says; the first start, with yt-dlp and Deno still to come, asks for them in that language too,
// and says in it why they could not be had offline.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/translations.h"
#include "e2e/spoken_road.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/fake_release_site.h"
#include "support/fake_youtube_account.h"
#include "support/temp_env.h"
#include "utils/registry_config.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::any_line_contains;
using vt::test::joined_lines;
using vt::test::MainRoad;

/// The texts of a language's catalogue, as the program reads it.
std::vector<std::string> catalogue_texts(const std::string& code) {
  std::vector<std::string> texts;
  const vt::Translator reader(vt::Translator::default_layout());
  if (const auto catalogue = reader.load_language_data(code)) {
    for (const auto& [key, text] : *catalogue) texts.push_back(text);
  }
  return texts;
}

/// Words that in a name of the language walked can only be English the program added: those of
/// English's texts and the roles a screen reader says itself ("list", "combo box"), less every
/// word the language's own texts hold (names such as YouTube, Deno, OAuth) and placeholders.
std::set<std::string> english_only_words(const std::string& code) {
  std::set<std::string> words{"list", "combo", "box", "button", "table", "latest", "stable", "nightly"};
  for (const std::string& text : catalogue_texts("en")) {
    std::string plain;
    bool in_field = false;
    for (char c : text) {
      if (c == '{') in_field = true;
      if (!in_field) plain += c;
      if (c == '}') in_field = false;
    }
    for (const std::string& word : vt::test::ascii_words(plain)) {
      if (word.size() > 2) words.insert(word);
    }
  }
  for (const std::string& text : catalogue_texts(code)) {
    for (const std::string& word : vt::test::ascii_words(text)) words.erase(word);
  }
  words.erase("alt");
  return words;
}

/// A node named `text`, with or without the Alt key a page tab's name carries after it (a tab
/// scrolled out of the tab row included).
const AccessibleNode* named(const std::vector<AccessibleNode>& nodes, const std::string& role,
                            const std::string& text) {
  for (const AccessibleNode& node : nodes) {
    if (node.role == role &&
        (node.name == text || node.name.rfind(text + " ", 0) == 0 || node.labelled_by == std::vector{text}))
      return &node;
  }
  return nullptr;
}

class LanguageWalk : public vt::test::SpokenRoadTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SpokenRoadTest::SetUp());
    ASSERT_TRUE(translated_.load_language(GetParam())) << "no catalogue of " << GetParam();
    ASSERT_TRUE(english_.load_language("en"));
    vt::RegistryConfig stored("Vellumtide");
    ASSERT_TRUE(stored.Write("Language", GetParam()));
    stored.Flush();
  }
  /// The text of `key` in the language walked, and in English.
  std::string text(std::string_view key, const vt::FormatArgs& values = {}) const {
    return translated_.get(key, values);
  }
  std::string english(std::string_view key) const { return english_.get(key); }

  vt::Translator translated_{vt::Translator::default_layout()};
  vt::Translator english_{vt::Translator::default_layout()};
};

TEST_P(LanguageWalk, TheSearchPageShowsAndSpeaksTheLanguage) {
  vt::test::WindowProgram program(MainRoad::program_path());
  vt::test::AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::vector<AccessibleNode> nodes = session.open_window(title_);
  ASSERT_TRUE(session.ok()) << session.error() << "\n" << road_.error_log();
  const std::string ready = text("app_ready", {{"app_name", "Vellumtide"}});
  ASSERT_TRUE(any_line_contains(wait_spoken(ready, 0), 0, ready))
      << "never said \"" << ready << "\"\n"
      << joined_lines(speech_.spoken()) << road_.error_log();
  const std::string tree = vt::test::describe(nodes);

  // The pages, the search field, its types and the buttons: in the language, not in English.
  struct Shown {
    const char* role;
    const char* key;
  };
  const Shown shown[] = {
      {"page tab", "tab_search"},        {"page tab", "tab_favorites"},        {"page tab", "tab_history"},
      {"page tab", "tab_queue"},         {"page tab list", "main_pages_name"}, {"push button", "btn_back"},
      {"text", "lbl_search_term"},       {"combo box", "lbl_search_type"},     {"menu item", "type_videos"},
      {"menu item", "type_auto_detect"}, {"push button", "btn_search"},
  };
  for (const Shown& expected : shown) {
    EXPECT_NE(named(nodes, expected.role, text(expected.key)), nullptr)
        << expected.role << " \"" << text(expected.key) << "\" (" << expected.key << ")\n"
        << tree;
    if (text(expected.key) != english(expected.key)) {
      EXPECT_EQ(named(nodes, expected.role, english(expected.key)), nullptr)
          << "still in English: " << english(expected.key) << "\n"
          << tree;
    }
  }

  // The Search button has an Alt key of its own: no title that labels nothing takes its letters.
  EXPECT_NE(vt::test::announced_alt_key(nodes, "push button", text("btn_search")), "") << tree;

  // A search: said in the language, and the rows read in the order of their columns.
  std::vector<std::string> keys{"ctrl+l"};
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  const std::size_t mark = speech_.spoken().size();
  ASSERT_TRUE(session.press(title_, keys)) << session.error();
  const std::string searching = vt::test::as_spoken(text("searching_for", {{"query", MainRoad::QUERY}}));
  EXPECT_TRUE(any_line_contains(wait_spoken(searching, mark), mark, searching))
      << searching << "\n"
      << joined_lines(speech_.spoken());
  const vt::Record results = vt::test::wait_for_table(
      session, text("accessible_search_results"),
      [](const vt::Record& t) { return t.value("rows", 0) == 3 && t.value("focused_row", -1) == 0; }, {0, 1});
  ASSERT_EQ(results.value("rows", 0), 3) << results.dump() << "\n" << road_.error_log();
  for (int row = 0; row < 2; ++row) {
    const vt::test::RoadVideo& video = MainRoad::videos()[static_cast<std::size_t>(row)];
    EXPECT_EQ(vt::test::table_cell(results, row, 0), video.title) << results.dump();
    EXPECT_EQ(vt::test::table_cell(results, row, 1), video.channel) << results.dump();
    EXPECT_NE(vt::test::table_cell(results, row, 2).find(video.duration), std::string::npos)
        << results.dump();
  }
  ASSERT_TRUE(results.contains("headers")) << results.dump();
  EXPECT_EQ(results["headers"][0], text("list_title")) << results.dump();
  EXPECT_EQ(results["headers"][1], text("list_channel")) << results.dump();

  // The layout's direction: the search button comes after the search box in reading order,
  // to its right in a left-to-right language and to its left in Arabic.
  const std::vector<AccessibleNode> page = session.tree(title_);
  const AccessibleNode* box = named(page, "text", text("lbl_search_term"));
  const AccessibleNode* button = named(page, "push button", text("btn_search"));
  ASSERT_TRUE(box != nullptr && button != nullptr) << vt::test::describe(page);
  ASSERT_GE(box->x, 0);
  ASSERT_GE(button->x, 0);
  if (GetParam() == "ar") {
    EXPECT_LT(button->x + button->width, box->x + box->width) << vt::test::describe(page);
  } else {
    EXPECT_GT(button->x, box->x) << vt::test::describe(page);
  }

  ASSERT_TRUE(session.press(title_, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();
  EXPECT_EQ(vt::RegistryConfig("Vellumtide").Read("Language", "(none)"), GetParam());
}

TEST_P(LanguageWalk, EveryPageAndThePlayerNameAndKeyOnlyInTheLanguage) {
  const std::set<std::string> english_words = english_only_words(GetParam());
  // The video played has a comment, which its comments window lists.
  vt::test::FakeYoutubeAccount& account = road_.api().serve_account();
  account.add_video(vt::test::FakeVideo{MainRoad::videos()[0].id, MainRoad::videos()[0].title});
  (void)account.add_comment_thread(MainRoad::videos()[0].id, "lector", "Qu\u00e9 bonito");
  vt::test::WindowProgram program(MainRoad::program_path());
  vt::test::AtspiSession session(program);
  (void)session.open_window(title_);
  ASSERT_TRUE(session.ok()) << session.error() << "\n" << road_.error_log();
  const std::string ready = text("app_ready", {{"app_name", "Vellumtide"}});
  ASSERT_TRUE(any_line_contains(wait_spoken(ready, 0), 0, ready)) << road_.error_log();
  const auto audit = [&](const std::string& window, const std::string& what, std::string_view reserved) {
    const std::vector<AccessibleNode> nodes = session.tree(window);
    ASSERT_FALSE(nodes.empty()) << what << ": " << session.error();
    const std::string tree = vt::test::describe(nodes);
    EXPECT_EQ(vt::test::accessibility_faults(nodes, reserved), std::vector<std::string>{}) << what << "\n"
                                                                                           << tree;
    EXPECT_EQ(vt::test::keys_beyond_one_chord(nodes, GetParam()), std::vector<std::string>{}) << what << "\n"
                                                                                              << tree;
    EXPECT_EQ(vt::test::names_with_words(nodes, english_words), std::vector<std::string>{}) << what << "\n"
                                                                                            << tree;
  };
  // Every page, each shown by its Alt digit once its tab reads as selected.
  for (int digit = 1; digit <= 9; ++digit) {
    ASSERT_TRUE(session.press(title_, {"alt+" + std::to_string(digit)})) << session.error();
    ASSERT_TRUE(session.wait_for_page(title_, digit, std::chrono::seconds(20)))
        << digit << ": " << session.error();
    audit(title_, "page " + std::to_string(digit), vt::test::frame_alt_keys(GetParam()));
    if (digit == 7) {
      // The Settings page's sections' tabs show one at a time: each is read with the page round
      // it. The folder field's key enters the first; Ctrl+Page Down shows the next.
      const std::vector<AccessibleNode> nodes = session.tree(title_);
      const AccessibleNode* folder = named(nodes, "text", text("settings_dl_folder"));
      ASSERT_NE(folder, nullptr) << vt::test::describe(nodes);
      ASSERT_EQ(folder->key_binding.rfind("<Alt>", 0), 0U) << vt::test::describe(*folder);
      ASSERT_TRUE(session.press(title_, {"alt+" + folder->key_binding.substr(5)})) << session.error();
      ASSERT_TRUE(session.wait_for_focus([&](const AccessibleNode& n) { return n.path == folder->path; }))
          << "the folder field's key did not reach it";
      struct Tab {
        const char* role;
        const char* label_key;  // a control of the tab, shown once the tab is
      };
      for (const Tab& tab : {Tab{"text", "settings_subtitle_language"},
                             Tab{"combo box", "settings_authenticated_playback_browser"},
                             Tab{"push button", "settings_update_ytdlp"}}) {
        ASSERT_TRUE(session.press(title_, {"ctrl+Page_Down"})) << session.error();
        bool shown = false;
        for (int i = 0; i < 100 && !shown; ++i) {
          const std::vector<AccessibleNode> shown_nodes = session.tree(title_);
          const AccessibleNode* control = named(shown_nodes, tab.role, text(tab.label_key));
          shown = control != nullptr && control->has_state("showing");
          if (!shown) std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(shown) << tab.label_key << "\n" << vt::test::describe(session.tree(title_));
        audit(title_, std::string("the Settings tab of ") + tab.label_key,
              vt::test::frame_alt_keys(GetParam()));
      }
    }
    if (digit == 8) {
      // The Help page: each of its buttons has an Alt key, the read-me's first among them.
      const std::vector<AccessibleNode> nodes = session.tree(title_);
      for (const AccessibleNode& node : nodes) {
        if (node.role == "push button" && node.has_state("showing")) {
          EXPECT_EQ(node.key_binding.rfind("<Alt>", 0), 0U) << "no Alt key: " << node.name;
        }
      }
    }
  }
  // The player, with its menus: their titles take keys no other title or control has.
  ASSERT_TRUE(session.press(title_, {"alt+1"})) << session.error();
  ASSERT_TRUE(session.wait_for_page(title_, 1, std::chrono::seconds(20))) << session.error();
  // The road's search and play read the program's texts in the test's own language.
  ASSERT_TRUE(vt::set_language(GetParam()));
  struct English {
    ~English() { (void)vt::set_language("en"); }
  } back_to_english;
  const std::string player = play_first(session);
  ASSERT_FALSE(player.empty());
  audit(player, "the player", {});
  // Paused, the video does not end into the next one while its comments are walked.
  ASSERT_TRUE(session.press(player, {"space"})) << session.error();
  // The comments of the video playing (C in the player): every column has its header.
  ASSERT_TRUE(session.press(player, {"c"})) << session.error();
  const std::string comments = text("dlg_comments_title", {{"title", MainRoad::videos()[0].title}});
  ASSERT_FALSE(session.open_window(comments).empty()) << session.error();
  std::string list_name;
  for (int i = 0; i < 100 && list_name.empty(); ++i) {
    for (const AccessibleNode& node : session.tree(comments)) {
      if (node.role == "table" && node.name.rfind(comments + " Alt+", 0) == 0) list_name = node.name;
    }
    if (list_name.empty()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(list_name.empty()) << vt::test::describe(session.tree(comments));
  const vt::Record table = vt::test::wait_for_table(
      session, list_name, [](const vt::Record& t) { return t.value("focused_row", -1) == 0; }, {0});
  EXPECT_EQ(vt::test::table_cell(table, 0, 1), "Qu\u00e9 bonito") << table.dump();
  ASSERT_TRUE(table.contains("headers")) << table.dump();
  EXPECT_EQ(table["headers"].size(), 5U) << table.dump();
  for (const auto& header : table["headers"]) EXPECT_NE(header.get<std::string>(), "") << table.dump();
  audit(comments, "the comments", {});
  EXPECT_EQ(vt::test::alt_keys_that_do_not_move_the_focus(session, comments), std::vector<std::string>{})
      << "the comments";
  // Add comment, by its button's key: its field has a key of its own in the language too.
  const std::string add =
      vt::test::announced_alt_key(session.tree(comments), "push button", text("comments_add_comment"));
  ASSERT_FALSE(add.empty()) << vt::test::describe(session.tree(comments));
  ASSERT_TRUE(session.press(comments, {add})) << session.error();
  const std::string entry = text("comments_add_comment");
  ASSERT_FALSE(session.open_window(entry).empty()) << session.error();
  audit(entry, "Add comment", {});
  EXPECT_EQ(vt::test::alt_keys_that_do_not_move_the_focus(session, entry), std::vector<std::string>{})
      << "Add comment";
  ASSERT_TRUE(session.press(entry, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(comments)) << session.error();
  ASSERT_TRUE(session.press(comments, {"Escape"})) << session.error();
  ASSERT_TRUE(session.wait_until_active(player)) << session.error();
  EXPECT_TRUE(close_from_player(program, session, player));
}

TEST_P(LanguageWalk, TheFirstRunDialogAsksInTheLanguage) {
  // Spanish and Arabic come from the stored setting, French and Turkish from the desktop's
  // locale alone (a first start has no setting yet).
  std::vector<std::unique_ptr<vt::test::ScopedEnv>> locale;
  if (GetParam() == "fr" || GetParam() == "tr") {
    vt::RegistryConfig stored("Vellumtide");
    ASSERT_TRUE(stored.Write("Language", ""));
    stored.Flush();
    const std::string name = GetParam() == "fr" ? "fr_FR.UTF-8" : "tr_TR.UTF-8";
    locale.push_back(std::make_unique<vt::test::ScopedEnv>("LC_ALL", std::nullopt));
    locale.push_back(std::make_unique<vt::test::ScopedEnv>("LC_MESSAGES", std::nullopt));
    locale.push_back(std::make_unique<vt::test::ScopedEnv>("LANG", name));
  }
  road_.remove_tools();
  // Offline: nothing answers where the tools come from.
  vt::test::FakeReleaseSite closed;
  const std::string unreachable = closed.base_url();
  closed.http().stop();
  const vt::test::ScopedEnv api("VELLUMTIDE_GITHUB_API_URL", unreachable);
  const vt::test::ScopedEnv web("VELLUMTIDE_GITHUB_URL", unreachable);
  vt::test::WindowProgram program(MainRoad::program_path());
  vt::test::AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string dialog = text("dlg_components_title");
  const std::vector<AccessibleNode> nodes = session.open_window(dialog);
  ASSERT_TRUE(session.ok()) << session.error() << "\n" << road_.error_log();
  const std::string tree = vt::test::describe(nodes);
  const auto shows = [&](const std::vector<AccessibleNode>& in, const std::string& wanted) {
    return std::any_of(in.begin(), in.end(), [&](const AccessibleNode& node) {
      return node.name.find(wanted) != std::string::npos || node.text.find(wanted) != std::string::npos;
    });
  };
  EXPECT_TRUE(shows(nodes, vt::test::first_sentence(text("dlg_components_info")))) << tree;
  if (GetParam() != "en")
    EXPECT_FALSE(shows(nodes, vt::test::first_sentence(english("dlg_components_info")))) << tree;
  EXPECT_EQ(vt::test::keys_beyond_one_chord(nodes, GetParam()), std::vector<std::string>{}) << tree;
  // The failure is said in the language, with none of the HTTP client's English in it.
  const std::string failed = text(
      "dlg_components_failed",
      {{"message", text("ytdlp_download_failed", {{"error", text("component_failure_cannot_connect")}})}});
  // The speech log holds a sentence a line.
  const std::string reason = vt::test::as_spoken(vt::test::first_sentence(failed));
  const std::vector<std::string> spoken = wait_spoken(reason, 0);
  EXPECT_TRUE(any_line_contains(spoken, 0, reason)) << joined_lines(spoken) << "\n" << road_.error_log();
  EXPECT_FALSE(any_line_contains(spoken, 0, "GET ")) << joined_lines(spoken);
  // The line above the gauge no longer says they are being downloaded.
  std::vector<AccessibleNode> failed_nodes;
  for (int i = 0; i < 100 && !shows(failed_nodes, text("dlg_components_info_failed")); ++i) {
    if (i > 0) std::this_thread::sleep_for(50ms);
    failed_nodes = session.tree(dialog);
  }
  EXPECT_TRUE(shows(failed_nodes, text("dlg_components_info_failed"))) << vt::test::describe(failed_nodes);
  EXPECT_FALSE(shows(failed_nodes, text("dlg_components_info"))) << vt::test::describe(failed_nodes);
  // Closed, it says in the language that the program cannot go on without them.
  ASSERT_TRUE(session.press(dialog, {"Escape"})) << session.error() << "\n" << road_.error_log();
  const std::string required = text("dlg_components_required_title");
  const std::vector<AccessibleNode> box = session.open_window(required);
  ASSERT_TRUE(session.ok()) << session.error() << "\n" << road_.error_log();
  EXPECT_TRUE(shows(box, vt::test::first_sentence(text("dlg_components_required"))))
      << vt::test::describe(box);
  ASSERT_TRUE(session.press(required, {"Return"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_NE(*status, 0);
  EXPECT_EQ(vt::RegistryConfig("Vellumtide").Read("Language", "(none)"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(OfferedLanguages, LanguageWalk, ::testing::Values("en", "es", "fr", "ar", "tr"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
