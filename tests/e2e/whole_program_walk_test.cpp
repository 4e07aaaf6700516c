// SPDX-License-Identifier: MIT
// The whole program walked with keys alone while Debian's Orca listens, as a blind user meets
// it: signing in from Settings, a search, a channel opened and left with Back, a favourite, the
// History, Favorites, Help and Library pages; a sign-in withdrawn while its token is valid, met
// by a search; then the Queue and Sessions pages (a session saved and restored, the queue kept by
// Enter on the question that would clear it) and a finished download; then the player (subtitles
// read aloud, the lyrics, the audio device chooser, a playlist picker that gives the player its
// keys back) and a clean close whose restart resumes what played. Each step is checked in what
// was spoken, in what AT-SPI reads, and where the step stores something in the database or the
// files; every page and dialog met on the way gets the common AT-SPI walk (no unnamed control, no
// Alt key twice, each Alt key a field, a list or a label announces moving the focus).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "e2e/orca_road.h"
#include "persistence/data_manager.h"
#include "support/atspi_audit.h"
#include "support/atspi_session.h"
#include "support/fake_lyrics.h"
#include "support/fake_read_service.h"
#include "support/fake_youtube_account.h"
#include "support/orca_session.h"
#include "support/speechd_sandbox.h"
#include "support/test_desktop.h"
#include "support/ytdlp_stand_in.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vt::Record;
using vt::test::AccessibleNode;
using vt::test::FakeReadService;
using vt::test::FakeResponse;
using vt::test::joined_lines;
using vt::test::MainRoad;

using vt::test::FRAME_ALT_KEYS;
constexpr const char* RESULTS_LIST = "Search results";
constexpr const char* WALK_CHANNEL_ID = "UCuAXFkgsw1L7xaCfnd5JJOw";
constexpr const char* WALK_CHANNEL_TITLE = "Rick Astley";
constexpr const char* SUBTITLE_LINE = "The otters hold hands";
constexpr const char* WALK_LYRICS = "Holding paws across the river";
/// The channel name of the account the walk signs in to.
constexpr const char* WALK_ACCOUNT = "Otter Keeper";
/// A lifetime of the granted access tokens that the program counts as ended 3 seconds after
/// each grant (it takes a token as expired 225 seconds before its end).
constexpr std::chrono::seconds SHORT_TOKEN_LIFETIME{228};

class WholeProgramWalk : public vt::test::OrcaRoadTest {
 protected:
  /// Starts the program on the desktop Orca reads; its main window opens (active unless a
  /// question comes first).
  void start(bool active = true) {
    session_.reset();
    program_ = std::make_unique<vt::test::WindowProgram>(desktop_, MainRoad::program_path());
    session_ = std::make_unique<vt::test::AtspiSession>(*program_);
    ASSERT_TRUE(session_->ok()) << session_->error();
    ASSERT_TRUE(session_->wait_for_window(title_, 60s)) << session_->error() << "\n" << road_.error_log();
    if (active) {
      ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
    }
  }

  [[nodiscard]] std::size_t mark() const { return orca_->spoken().size(); }
  [[nodiscard]] std::string context() const { return joined_lines(orca_->spoken()) + road_.error_log(); }
  /// Expects `text` spoken (by the program or by Orca) after line `from`.
  bool heard(const std::string& text, std::size_t from, std::chrono::milliseconds timeout = 30s) const {
    return vt::test::any_line_contains(orca_->wait_for_speech(text, from, timeout), 0, text);
  }
  void press(const std::string& window, const std::vector<std::string>& keys) {
    ASSERT_TRUE(session_->press(window, keys)) << session_->error();
  }

  /// The common AT-SPI walk of the window titled `window` as it shows now.
  void audit(const std::string& window, const std::string& what, std::string_view reserved = {}) {
    EXPECT_EQ(vt::test::window_walk_faults(*session_, window, reserved), std::vector<std::string>{})
        << what << "\n"
        << vt::test::describe(session_->tree(window));
  }
  /// The same for a main-window page, shown by its Alt digit, once its tab reads as selected
  /// (a page is built on its first showing; read before, the tree is the page shown before).
  void audit_page(int digit, const std::string& what) {
    press(title_, {"alt+" + std::to_string(digit)});
    ASSERT_TRUE(session_->wait_for_page(title_, digit, 20s)) << what << ": " << session_->error();
    audit(title_, what, FRAME_ALT_KEYS);
  }

  /// The Alt key announced on the control `role` named `name` of `window` once it shows (a
  /// page switched to shows its controls a moment after its tab is selected); "" when none came.
  std::string alt_key_shown(const std::string& window, const std::string& role, const std::string& name) {
    std::string key;
    for (int i = 0; i < 100 && key.empty(); ++i) {
      key = vt::test::announced_alt_key(session_->tree(window), role, name);
      if (key.empty()) std::this_thread::sleep_for(50ms);
    }
    return key;
  }

  /// Tab at most `most` times until the focus is on what `wanted` takes. Each Tab's focus is read
  /// before the next is sent: on a busy machine a focus read before the program handled the last
  /// Tab is the one before it, and the Tab sent on that would pass the control it was on.
  void tab_until(const std::function<bool(const AccessibleNode&)>& wanted, int most) {
    for (int i = 0; i < most; ++i) {
      const std::optional<AccessibleNode> now = session_->focused();
      if (now && wanted(*now)) return;
      const std::string was = now ? now->path : std::string();
      press(title_, {"Tab"});
      (void)session_->wait_for_focus([&](const AccessibleNode& node) { return node.path != was; }, 5s);
    }
  }

  /// The first table of the main window whose name starts with `prefix` (bounded wait).
  std::string table_named(const std::string& prefix) {
    for (int i = 0; i < 200; ++i) {
      for (const AccessibleNode& node : session_->tree(title_)) {
        if (node.role == "table" && node.name.rfind(prefix, 0) == 0 && node.has_state("showing"))
          return node.name;
      }
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }
  /// Reads the table `name` until it holds `rows` rows (bounded); the last reading.
  Record table_with_rows(const std::string& name, int rows, const std::vector<int>& read = {0}) {
    return vt::test::wait_for_table(
        *session_, name, [rows](const Record& t) { return t.value("rows", -1) == rows; }, read);
  }

  /// Ctrl+L, the query, Enter.
  void type_search() {
    std::vector<std::string> keys{"ctrl+l", "ctrl+a", "BackSpace"};
    for (const std::string& key : vt::test::keys_for(MainRoad::QUERY)) keys.push_back(key);
    keys.emplace_back("Return");
    press(title_, keys);
  }
  /// The same, and the rows of the search show, the first focused and read.
  void search(int rows) {
    const std::size_t from = mark();
    ASSERT_NO_FATAL_FAILURE(type_search());
    const Record table = vt::test::wait_for_table(*session_, RESULTS_LIST, [rows](const Record& t) {
      return t.value("rows", 0) == rows && t.value("focused_row", -1) == 0;
    });
    ASSERT_EQ(table.value("rows", 0), rows) << table.dump() << context();
    EXPECT_TRUE(heard(videos_[0].title, from)) << "the first row is read\n" << context();
  }

  /// The account's own channel answers with the walk's account name.
  void name_the_account() {
    road_.api().route_where("GET", "channels", "mine", "true", {vt::test::own_channel(WALK_ACCOUNT)});
  }
  /// Settings' Sign in by its Alt key, the consent given in the stand-in browser (which writes
  /// the address it is opened at to `opened`): the completion is heard with the account's
  /// channel name, and the token is stored.
  void sign_in(const fs::path& opened, vt::test::FakeConsentBrowser& browser) {
    press(title_, {"alt+7"});
    const std::string sign_in = alt_key_shown(title_, "push button", vt::_("settings_login_button"));
    ASSERT_FALSE(sign_in.empty()) << vt::test::describe(session_->tree(title_));
    const std::size_t from = mark();
    press(title_, {sign_in});
    std::string consent;
    for (int i = 0; i < 600 && consent.empty(); ++i) {
      std::ifstream in(opened);
      std::getline(in, consent);
      if (consent.empty()) std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(consent.empty()) << "the browser was never opened\n" << context();
    browser.open(consent);
    ASSERT_TRUE(heard(vt::_("login_success"), from)) << context();
    // The account is named, so a sign-in completed with another account's code is noticed.
    EXPECT_TRUE(heard(WALK_ACCOUNT, from)) << context();
    EXPECT_TRUE(fs::exists(fs::path(road_.app().app_data_dir()) / "youtube_token.dat"));
  }
  /// Lets the access token granted last run out (each grant lasts SHORT_TOKEN_LIFETIME).
  static void let_the_token_expire() { std::this_thread::sleep_for(4s); }

  void close_cleanly(const std::string& window) {
    press(window, {"alt+F4"});
    const auto status = program_->wait_for_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
    EXPECT_EQ(*status, 0) << road_.error_log();
    EXPECT_EQ(road_.error_log().find("[ERROR]"), std::string::npos) << road_.error_log();
  }

  std::unique_ptr<vt::test::WindowProgram> program_;
  std::unique_ptr<vt::test::AtspiSession> session_;
  const std::string title_ = MainRoad::main_title();
  const std::vector<vt::test::RoadVideo>& videos_ = MainRoad::videos();
};

// The Library signed out, Settings (sign in), Search, a channel and Back, a favourite, History,
// Favorites, Help, Library.
TEST_F(WholeProgramWalk, TheLibrarySignedOutThenSignInSearchAChannelAndBackAndEveryListPage) {
  // Signed out, with the user's own client; the consent happens in a stand-in browser.
  const fs::path opened = road_.app().root() / "browser-opened.txt";
  ASSERT_TRUE(road_.sign_out_with_own_client());
  road_.register_stand_in_browser(opened);
  vt::test::FakeConsentBrowser browser(road_.tokens());
  // The search finds the walk's videos and a channel; the channel's own listing finds videos.
  Record rows = Record::array();
  for (const vt::test::RoadVideo& video : videos_) {
    rows.push_back(FakeReadService::search_result("video", video.id, video.title));
    rows.back()["snippet"]["channelTitle"] = video.channel;
  }
  rows.push_back(FakeReadService::search_result("channel", WALK_CHANNEL_ID, WALK_CHANNEL_TITLE));
  Record uploads = Record::array();
  for (const vt::test::RoadVideo& video : videos_) {
    uploads.push_back(FakeReadService::search_result("video", video.id, video.title));
    uploads.back()["snippet"]["channelId"] = WALK_CHANNEL_ID;
  }
  // The account owns one playlist, which the Library page lists.
  (void)road_.api().serve_account().add_playlist("Road songs");
  road_.api().route("GET", "search",
                    {FakeResponse(200, FakeReadService::list_response("search", rows).dump()),
                     FakeResponse(200, FakeReadService::list_response("search", uploads).dump())});

  name_the_account();

  ASSERT_NO_FATAL_FAILURE(start());

  // The Library before signing in: nothing failed, and the page says to sign in.
  const std::size_t library_shown = mark();
  press(title_, {"alt+9"});
  ASSERT_TRUE(session_->wait_for_page(title_, 9, 20s)) << session_->error();
  EXPECT_TRUE(heard(vt::test::first_sentence(vt::_("library_login_required")), library_shown)) << context();
  EXPECT_FALSE(vt::test::any_line_contains(orca_->wait_until_quiet(), library_shown,
                                           vt::test::first_sentence(vt::_("library_status_error"))))
      << context();

  // Settings, by the start's first Alt+7 (which builds the page): the page is said and the focus
  // starts on its first control, Sign in, as on every later visit.
  const std::size_t settings_shown = mark();
  press(title_, {"alt+7"});
  ASSERT_TRUE(session_->wait_for_page(title_, 7, 20s)) << session_->error();
  const std::string sign_in_name = vt::_("settings_login_button");
  const auto first = session_->wait_for_focus(
      [&](const AccessibleNode& n) { return n.role == "push button" && n.name == sign_in_name; });
  EXPECT_TRUE(first && first->name == sign_in_name)
      << (first ? vt::test::describe(*first) : std::string("no focus")) << "\n"
      << context();
  EXPECT_TRUE(heard(sign_in_name, settings_shown)) << context();
  // Orca says the page by its tab, never the tab of the page's inner Downloads section. Its
  // words come at its own pace, so the tab's line is waited for.
  EXPECT_TRUE(heard(vt::_("tab_settings") + " (Alt+7) page tab", settings_shown)) << context();
  const std::vector<std::string> said = orca_->spoken();
  EXPECT_FALSE(vt::test::any_line_contains(said, settings_shown, vt::_("settings_downloads") + " page tab"))
      << context();
  ASSERT_NO_FATAL_FAILURE(audit(title_, "the Settings page", FRAME_ALT_KEYS));
  // Settings: the sign-in button's Alt key, the consent, the outcome and the account heard, the
  // token stored.
  ASSERT_NO_FATAL_FAILURE(sign_in(opened, browser));

  // Search: read by Orca and AT-SPI, stored in the search history.
  press(title_, {"alt+1"});
  ASSERT_NO_FATAL_FAILURE(search(4));
  const auto searches = road_.stored_searches();
  ASSERT_FALSE(searches.empty());
  EXPECT_EQ(searches.front(), MainRoad::QUERY);

  // The channel row: Enter opens its videos (its title heard), BackSpace returns to the search.
  std::size_t from = mark();
  press(title_, {"End", "Return"});
  Record table = table_with_rows(RESULTS_LIST, 3, {0, 1, 2});
  ASSERT_EQ(table.value("rows", 0), 3) << table.dump() << context();
  EXPECT_TRUE(heard(WALK_CHANNEL_TITLE, from)) << context();
  from = mark();
  press(title_, {"BackSpace"});
  table = table_with_rows(RESULTS_LIST, 4, {3});
  ASSERT_EQ(table.value("rows", 0), 4) << table.dump() << context();
  EXPECT_TRUE(heard("Back", from)) << context();

  // Alt+F on the first row stores it as a favourite.
  press(title_, {"Home"});
  (void)vt::test::wait_for_table(*session_, RESULTS_LIST,
                                 [](const Record& t) { return t.value("focused_row", -1) == 0; });
  from = mark();
  press(title_, {"alt+f"});
  EXPECT_TRUE(heard(vt::test::first_sentence(vt::_("fav_added", {{"title", videos_[0].title}})), from))
      << context();
  EXPECT_TRUE(vt::persistence::DataManager().is_favorite(videos_[0].id));

  // Alt+1 from the results, on the Search page already: the page is said and the focus goes to
  // the search box, as from another page, so the next word typed is a search.
  from = mark();
  press(title_, {"alt+1"});
  const auto search_box =
      session_->wait_for_focus([](const AccessibleNode& n) { return vt::test::in_search_box(n); });
  EXPECT_TRUE(search_box.has_value()) << "Alt+1 left the focus in the results\n" << context();
  EXPECT_TRUE(heard(vt::_("tab_search") + " (Alt+1)", from)) << context();

  // The Search page's walk moves the focus, so it comes once the list's keys are done.
  ASSERT_NO_FATAL_FAILURE(audit(title_, "the Search page", FRAME_ALT_KEYS));

  // Favorites and History read what was stored.
  ASSERT_NO_FATAL_FAILURE(audit_page(2, "the Favorites page"));
  const std::string favorites = table_named(vt::_("accessible_favorites_list"));
  ASSERT_FALSE(favorites.empty()) << vt::test::describe(session_->tree(title_));
  table = table_with_rows(favorites, 1);
  EXPECT_EQ(vt::test::table_cell(table, 0, 0), videos_[0].title) << table.dump();
  ASSERT_NO_FATAL_FAILURE(audit_page(3, "the History page"));
  const std::string history = table_named(vt::_("accessible_search_history"));
  ASSERT_FALSE(history.empty()) << vt::test::describe(session_->tree(title_));
  table =
      vt::test::wait_for_table(*session_, history, [](const Record& t) { return t.value("rows", 0) >= 1; });
  EXPECT_EQ(vt::test::table_cell(table, 0, 0), MainRoad::QUERY) << table.dump();

  // Help and Library: every control named and reachable.
  ASSERT_NO_FATAL_FAILURE(audit_page(8, "the Help page"));
  EXPECT_NE(vt::test::find_node(session_->tree(title_), "panel", "Help and support"), nullptr);
  ASSERT_NO_FATAL_FAILURE(audit_page(9, "the Library page"));
  const std::string library = table_named(vt::_("library_section_playlists"));
  ASSERT_FALSE(library.empty()) << vt::test::describe(session_->tree(title_));
  table = vt::test::wait_for_table(*session_, library,
                                   [](const Record& t) { return t.value("rows", 0) >= 1; }, {0, 1});
  EXPECT_NE(table.dump().find("Road songs"), std::string::npos) << table.dump() << context();

  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
}

// Signed in with access tokens that expire 3 seconds after each grant: a playlist opened from
// the Library, Go to channel from its row and a playlist created on the Library page each come
// after the token has expired; each waits for the refresh, and none tells the signed-in user to
// sign in.
TEST_F(WholeProgramWalk, EveryAccountActionWaitsForTheExpiredTokensRefresh) {
  const fs::path opened = road_.app().root() / "browser-opened.txt";
  ASSERT_TRUE(road_.sign_out_with_own_client());
  road_.register_stand_in_browser(opened);
  vt::test::FakeConsentBrowser browser(road_.tokens());
  road_.tokens().set_token_lifetime(SHORT_TOKEN_LIFETIME);
  name_the_account();
  // The account owns a playlist holding a video of the walk's channel, whose own listing (a
  // search by channel) finds the walk's videos.
  Record uploads = Record::array();
  for (const vt::test::RoadVideo& video : videos_) {
    uploads.push_back(FakeReadService::search_result("video", video.id, video.title));
    uploads.back()["snippet"]["channelId"] = WALK_CHANNEL_ID;
  }
  road_.api().route("GET", "search",
                    {FakeResponse(200, FakeReadService::list_response("search", uploads).dump())});
  vt::test::FakeYoutubeAccount& account = road_.api().serve_account();
  vt::test::FakeVideo song(videos_[0].id, videos_[0].title);
  song.channel_id = WALK_CHANNEL_ID;
  song.channel_title = WALK_CHANNEL_TITLE;
  song.duration = videos_[0].duration_iso;
  account.add_video(song);
  (void)account.add_to_playlist(account.add_playlist("Road songs"), song.id);

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(sign_in(opened, browser));
  const std::size_t signed_in = mark();
  const std::size_t grants = road_.tokens().request_count();

  // The Library lists the account's playlist; Enter on it opens it in the Search page's list.
  press(title_, {"alt+9"});
  const std::string library = table_named(vt::_("library_section_playlists"));
  ASSERT_FALSE(library.empty()) << vt::test::describe(session_->tree(title_));
  Record table = vt::test::wait_for_table(
      *session_, library, [](const Record& t) { return t.dump().find("Road songs") != std::string::npos; });
  ASSERT_NE(table.dump().find("Road songs"), std::string::npos) << table.dump() << context();
  const std::size_t alt = library.find("Alt+");
  ASSERT_NE(alt, std::string::npos) << library;
  press(title_, {"alt+" + std::string(1, static_cast<char>(std::tolower(library[alt + 4])))});
  let_the_token_expire();
  press(title_, {"Home", "Return"});
  table = table_with_rows(RESULTS_LIST, 1);
  ASSERT_EQ(table.value("rows", 0), 1) << table.dump() << context();

  // Go to channel from the playlist's row, by its menu.
  let_the_token_expire();
  std::size_t from = mark();
  press(title_, {"shift+F10"});
  std::string entry;
  for (int i = 0; i < 100 && entry.empty(); ++i) {
    for (const AccessibleNode& node : session_->tree()) {
      if (node.role == "menu item" && node.name.rfind(vt::_("menu_go_to_channel"), 0) == 0)
        entry = node.key_binding.substr(0, 1);
    }
    if (entry.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(entry.empty()) << "no Go to channel entry with a key\n"
                              << vt::test::describe(session_->tree());
  press(title_, {entry});
  table = table_with_rows(RESULTS_LIST, static_cast<int>(videos_.size()));
  ASSERT_EQ(table.value("rows", 0), static_cast<int>(videos_.size())) << table.dump() << context();
  EXPECT_TRUE(heard(WALK_CHANNEL_TITLE, from)) << context();

  // Create playlist on the Library page, by its button's Alt key, with the focus on the button.
  press(title_, {"alt+9"});
  const std::string create = alt_key_shown(title_, "push button", vt::_("playlist_create_title"));
  ASSERT_FALSE(create.empty()) << vt::test::describe(session_->tree(title_));
  const auto on_create = [](const AccessibleNode& node) {
    return node.role == "push button" && node.name == vt::_("playlist_create_title");
  };
  ASSERT_TRUE(session_->wait_for_page(title_, 9, 20s)) << session_->error();
  tab_until(on_create, 8);
  ASSERT_TRUE(on_create(session_->wait_for_focus(on_create).value_or(AccessibleNode{}))) << context();
  let_the_token_expire();
  press(title_, {create});
  const std::string prompt = vt::_("playlist_create_title");
  ASSERT_TRUE(session_->wait_for_window(prompt)) << session_->error() << context();
  from = mark();
  std::vector<std::string> keys = vt::test::keys_for("Night drive");
  keys.emplace_back("Return");
  press(prompt, keys);
  EXPECT_TRUE(heard(vt::_("playlist_created", {{"playlist", "Night drive"}}), from)) << context();
  // The button the prompt gave the focus back to kept it through the run.
  const auto focus = session_->wait_for_focus(on_create);
  ASSERT_TRUE(focus.has_value()) << "the focus is on nothing" << context();
  EXPECT_TRUE(on_create(*focus)) << vt::test::describe(*focus) << context();
  bool created = false;
  for (const std::string& id : account.playlist_ids())
    created = created || account.playlist_title(id) == std::optional<std::string>("Night drive");
  EXPECT_TRUE(created);

  // Never a word about signing in; every action found the token expired and had it refreshed.
  for (const std::string& text :
       {vt::_("login_required"), vt::_("cannot_fetch_collection", {{"type", "playlist"}}),
        vt::_("playlist_login_required"), vt::_("library_login_required"), vt::_("auth_sign_in_expired")}) {
    EXPECT_FALSE(vt::test::any_line_contains(orca_->spoken(), signed_in, vt::test::first_sentence(text)))
        << text << "\n"
        << context();
  }
  EXPECT_GE(road_.tokens().request_count(), grants + 3) << "a refresh for each action";
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
}

// The sign-in withdrawn while the access token the program holds is still valid, met by a search
// typed with keys: first the grant revoked (the refresh refused with invalid_grant), then, signed
// in again from Settings, the client no longer valid (invalid_client). Each time the search ends
// the sign-in: it is said once, never as an unexpected error, the status bar says not signed in
// and the token file is gone.
TEST_F(WholeProgramWalk, ARevokedGrantAndAWithdrawnClientMetByASearchEndTheSignInAloud) {
  // Signed in at start; the user's own client and the stand-in browser sign in again later.
  const fs::path opened = road_.app().root() / "browser-opened.txt";
  ASSERT_TRUE(road_.sign_out_with_own_client());
  road_.save_token();
  road_.register_stand_in_browser(opened);
  vt::test::FakeConsentBrowser browser(road_.tokens());
  name_the_account();
  struct Case {
    const char* what;
    const char* error;
    int status;
  };
  const Case cases[] = {{"the grant revoked", "invalid_grant", 400},
                        {"the client withdrawn", "invalid_client", 401}};
  const std::string expired = vt::test::first_sentence(vt::_("auth_sign_in_expired"));
  const std::string unexpected = vt::test::first_sentence(vt::_("search_failed_unexpected"));
  const fs::path token = fs::path(road_.app().app_data_dir()) / "youtube_token.dat";

  ASSERT_NO_FATAL_FAILURE(start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != &cases[0]) {
      road_.tokens().stop_refusing();
      ASSERT_NO_FATAL_FAILURE(sign_in(opened, browser));
    }
    road_.withdraw_sign_in({"search"}, c.error, c.status);
    const std::size_t from = mark();
    ASSERT_NO_FATAL_FAILURE(type_search());
    ASSERT_TRUE(heard(expired, from)) << context();
    EXPECT_TRUE(vt::test::wait_for_signed_out_status(*session_))
        << vt::test::describe(session_->tree(title_));
    EXPECT_FALSE(fs::exists(token));
    // Whatever the search would still say comes before the speech goes quiet.
    const std::vector<std::string> lines = orca_->wait_until_quiet(1500ms);
    EXPECT_EQ(vt::test::lines_containing(lines, from, expired), 1U) << context();
    EXPECT_FALSE(vt::test::any_line_contains(lines, from, unexpected)) << context();
  }
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
}

// The kept sign-in in a later run: the account is named at start, and Settings opened for the
// first time after the access token ran out shows Sign out. Then the grant withdrawn, met first
// by the Library's playlists section and, signed in again, by a playlist opened from it: each
// time the expiry is said once and nothing else of the page's own, and the page shows it.
TEST_F(WholeProgramWalk, AKeptSignInIsNamedAfterARestartAndAWithdrawnGrantIsSaidOnceByEachPage) {
  const fs::path opened = road_.app().root() / "browser-opened.txt";
  ASSERT_TRUE(road_.sign_out_with_own_client());
  road_.register_stand_in_browser(opened);
  vt::test::FakeConsentBrowser browser(road_.tokens());
  road_.tokens().set_token_lifetime(SHORT_TOKEN_LIFETIME);
  name_the_account();
  vt::test::FakeYoutubeAccount& account = road_.api().serve_account();
  vt::test::FakeVideo song(videos_[0].id, videos_[0].title);
  song.duration = videos_[0].duration_iso;
  account.add_video(song);
  (void)account.add_to_playlist(account.add_playlist("Road songs"), song.id);
  Record found = Record::array();
  for (const vt::test::RoadVideo& video : videos_)
    found.push_back(FakeReadService::search_result("video", video.id, video.title));
  road_.api().route("GET", "search",
                    {FakeResponse(200, FakeReadService::list_response("search", found).dump())});
  const auto withdraw_at = [&](const std::string& resource) {
    account.fail("GET", resource, static_cast<int>(road_.api().requests_to("GET", resource).size()) + 1,
                 vt::test::auth_error());
    road_.tokens().refuse("invalid_grant", "Token has been expired or revoked.");
  };
  const std::string expired = vt::test::first_sentence(vt::_("auth_sign_in_expired"));
  const auto said_once_and_alone = [&](std::size_t from, const std::vector<std::string>& not_said) {
    ASSERT_TRUE(heard(expired, from)) << context();
    const std::vector<std::string> lines = orca_->wait_until_quiet(1500ms);
    EXPECT_EQ(vt::test::lines_containing(lines, from, expired), 1U) << context();
    for (const std::string& text : not_said)
      EXPECT_FALSE(vt::test::any_line_contains(lines, from, vt::test::first_sentence(text)))
          << text << context();
  };

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(sign_in(opened, browser));
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
  let_the_token_expire();

  // The restart names the account the kept sign-in belongs to.
  std::size_t from = mark();
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(heard(WALK_ACCOUNT, from)) << context();
  // Settings, first shown in this run after the token ran out: the sign-in is held.
  let_the_token_expire();
  press(title_, {"alt+7"});
  const auto on_sign_out = [](const AccessibleNode& node) {
    return node.role == "push button" && node.name.rfind(vt::_("settings_logout_button"), 0) == 0;
  };
  ASSERT_TRUE(on_sign_out(session_->wait_for_focus(on_sign_out, 20s).value_or(AccessibleNode{})))
      << vt::test::describe(session_->tree(title_)) << context();

  // A search renews the token for good, then the grant is withdrawn: the Library's first section
  // meets it.
  road_.tokens().set_token_lifetime(std::chrono::seconds(3599));
  let_the_token_expire();
  ASSERT_NO_FATAL_FAILURE(search(static_cast<int>(videos_.size())));
  withdraw_at("playlists");
  from = mark();
  press(title_, {"alt+9"});
  ASSERT_NO_FATAL_FAILURE(
      said_once_and_alone(from, {vt::_("library_status_error"), vt::_("library_login_required")}));
  EXPECT_TRUE(vt::test::wait_for_signed_out_status(*session_)) << vt::test::describe(session_->tree(title_));

  // Signed in again, the Library lists the playlist; Enter on it meets the next withdrawal.
  road_.tokens().stop_refusing();
  fs::remove(opened);  // the browser's next address, not the first sign-in's
  ASSERT_NO_FATAL_FAILURE(sign_in(opened, browser));
  press(title_, {"alt+9"});
  const std::string library = table_named(vt::_("library_section_playlists"));
  ASSERT_FALSE(library.empty()) << vt::test::describe(session_->tree(title_));
  const Record table = vt::test::wait_for_table(
      *session_, library, [](const Record& t) { return t.dump().find("Road songs") != std::string::npos; });
  ASSERT_NE(table.dump().find("Road songs"), std::string::npos) << table.dump() << context();
  const std::size_t alt = library.find("Alt+");
  ASSERT_NE(alt, std::string::npos) << library;
  press(title_, {"alt+" + std::string(1, static_cast<char>(std::tolower(library[alt + 4])))});
  withdraw_at("playlistItems");
  from = mark();
  press(title_, {"Home", "Return"});
  ASSERT_NO_FATAL_FAILURE(said_once_and_alone(
      from, {vt::_("could_not_load_collection", {{"type", "playlist"}, {"title", "Road songs"}}),
             vt::_("details_failed_unexpected"), vt::_("login_required")}));
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
}

// Queue (Ctrl+Q), Sessions (save, then restore into the emptied queue) and Downloads (Ctrl+D to a
// finished download and its file).
TEST_F(WholeProgramWalk, QueueASessionSavedAndRestoredAndAFinishedDownload) {
  vt::test::YtdlpStandIn ytdlp(road_.ytdlp_path());
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(search(3));

  std::size_t from = mark();
  press(title_, {"ctrl+q"});
  EXPECT_TRUE(heard("Added to queue: " + videos_[0].title, from)) << context();
  // The stand-in's download is done at once: its finish cuts "Added to downloads" short.
  from = mark();
  press(title_, {"ctrl+d"});
  EXPECT_TRUE(heard("Download finished: " + videos_[0].title, from)) << context();

  ASSERT_NO_FATAL_FAILURE(audit_page(4, "the Queue page"));
  Record table = table_with_rows(table_named("Queue Alt+"), 1, {0});
  EXPECT_EQ(vt::test::table_cell(table, 0, 1), videos_[0].title) << table.dump();

  // Sessions: the save button asks for a name, the session is listed and stored.
  ASSERT_NO_FATAL_FAILURE(audit_page(5, "the Sessions page"));
  const std::string save = alt_key_shown(title_, "push button", "Save current");
  ASSERT_FALSE(save.empty()) << vt::test::describe(session_->tree(title_));
  press(title_, {save});
  ASSERT_TRUE(session_->wait_for_window("Save session")) << session_->error();
  ASSERT_NO_FATAL_FAILURE(audit("Save session", "the session name prompt"));
  from = mark();
  press("Save session", {"ctrl+a", "W", "a", "l", "k", "Return"});
  EXPECT_TRUE(heard("Session saved: Walk", from)) << context();
  table = table_with_rows(table_named("Saved sessions Alt+"), 1, {0});
  EXPECT_EQ(vt::test::table_cell(table, 0, 0), "Walk") << table.dump();

  // The queue emptied from its page, then the session restored: the queue is back.
  press(title_, {"alt+4"});
  (void)table_with_rows(table_named("Queue Alt+"), 1);
  const std::string clear = alt_key_shown(title_, "push button", vt::_("queue_clear_btn"));
  ASSERT_FALSE(clear.empty()) << vt::test::describe(session_->tree(title_));
  // The question deletes what the user queued: Enter alone answers No and keeps it.
  press(title_, {clear});
  ASSERT_TRUE(session_->wait_for_window("Clear the queue")) << session_->error();
  ASSERT_TRUE(session_->focus_on("Clear the queue", "push button", "No").has_value())
      << vt::test::describe(session_->tree("Clear the queue"));
  press("Clear the queue", {"Return"});
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  EXPECT_EQ(table_with_rows(table_named("Queue Alt+"), 1).value("rows", 0), 1) << "Enter cleared the queue";
  press(title_, {clear});
  ASSERT_TRUE(session_->wait_for_window("Clear the queue")) << session_->error();
  ASSERT_NO_FATAL_FAILURE(audit("Clear the queue", "the clear-queue question"));
  const std::string yes = alt_key_shown("Clear the queue", "push button", "Yes");
  ASSERT_FALSE(yes.empty());
  press("Clear the queue", {yes});
  ASSERT_EQ(table_with_rows(table_named("Queue Alt+"), 0).value("rows", -1), 0);
  press(title_, {"alt+5"});
  (void)table_with_rows(table_named("Saved sessions Alt+"), 1);
  const std::string restore = alt_key_shown(title_, "push button", "Restore");
  ASSERT_FALSE(restore.empty());
  from = mark();
  press(title_, {restore});
  EXPECT_TRUE(heard("Session restored: Walk", from)) << context();
  press(title_, {"alt+4"});
  EXPECT_EQ(table_with_rows(table_named("Queue Alt+"), 1).value("rows", 0), 1);

  // Downloads: the row finished, the file in the download folder.
  ASSERT_NO_FATAL_FAILURE(audit_page(6, "the Downloads page"));
  const std::string downloads = table_named("Downloads");
  ASSERT_FALSE(downloads.empty()) << vt::test::describe(session_->tree(title_));
  table = vt::test::wait_for_table(
      *session_, downloads, [](const Record& t) { return vt::test::table_cell(t, 0, 1) == "Finished"; });
  EXPECT_EQ(vt::test::table_cell(table, 0, 0), videos_[0].title) << table.dump();
  EXPECT_EQ(vt::test::table_cell(table, 0, 1), "Finished") << table.dump();
  bool file = false;
  for (const auto& entry : fs::recursive_directory_iterator(road_.app().root()))
    file = file || entry.path().filename() == "Stand-in clip.mp4";
  EXPECT_TRUE(file) << "no downloaded file under " << road_.app().root();

  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
  vt::persistence::DataManager data;
  bool stored = false;
  for (const Record& row : data.get_playback_sessions()) stored = stored || row.value("name", "") == "Walk";
  EXPECT_TRUE(stored) << "the saved session is in the database";
}

// The player: subtitles read aloud (T), the lyrics (L), the audio device chooser (F6), adding to
// a playlist from its Media menu; then the program closes while it plays, and its restart
// resumes the same video.
TEST_F(WholeProgramWalk, ThePlayersSubtitlesLyricsAndDevicesThenARestartResumes) {
  const vt::test::RoadVideo& video = videos_[1];  // what the stand-in yt-dlp resolves to
  // The account's playlist, offered by the picker the player opens.
  (void)road_.api().serve_account().add_playlist("Road songs");
  // Six lines of the one subtitle stream, each its own text (a line like the one before is not
  // read again), over a clip long enough not to end while the walk runs on a loaded machine.
  std::vector<std::string> lines;
  for (int i = 1; i <= 6; ++i) lines.push_back(std::string(SUBTITLE_LINE) + ", line " + std::to_string(i));
  ASSERT_TRUE(road_.serve_subtitled_clip({{"eng", "English", lines}}, 90.0));
  vt::test::FakeLrclib lrclib;
  vt::test::FakeLyricsOvh ovh;
  lrclib.set_records(
      Record::array({vt::test::FakeLrclib::record(video.channel, video.title, 30, WALK_LYRICS)}));
  vt::test::ScopedEnv lrclib_url("VELLUMTIDE_LRCLIB_URL", lrclib.base_url());
  vt::test::ScopedEnv ovh_url("VELLUMTIDE_LYRICS_OVH_URL", ovh.base_url());

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(search(3));
  std::size_t from = mark();
  press(title_, {"Down", "Return"});
  std::string why;
  std::string player = vt::test::wait_for_window_titled(*session_, video.title, title_, &why);
  ASSERT_FALSE(player.empty()) << "no player window: " << why << "\n" << context();
  ASSERT_TRUE(heard("Playing " + video.title, from)) << context();
  ASSERT_TRUE(session_->wait_until_active(player)) << session_->error();
  ASSERT_NO_FATAL_FAILURE(audit(player, "the player window"));

  // T: subtitles read aloud, the line of the track heard.
  from = mark();
  press(player, {"t"});
  EXPECT_TRUE(heard(vt::_("subtitle_reading_on"), from)) << context();
  EXPECT_TRUE(heard(SUBTITLE_LINE, from, 45s)) << context();
  press(player, {"t"});

  // L: the lyrics dialog, read with the focus in its text.
  from = mark();
  press(player, {"l"});
  EXPECT_TRUE(heard(vt::_("lyrics_found"), from)) << context();
  const std::string lyrics = vt::_("lyrics_dialog_title_with_track", {{"title", video.title}});
  ASSERT_TRUE(session_->wait_until_active(lyrics)) << session_->error() << context();
  const auto text = session_->wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; });
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->text.find(WALK_LYRICS), std::string::npos) << vt::test::describe(*text);
  ASSERT_NO_FATAL_FAILURE(audit(lyrics, "the lyrics dialog"));
  press(lyrics, {"Escape"});
  ASSERT_TRUE(session_->wait_until_active(player)) << session_->error();

  // F6: the audio device chooser, its list named and the automatic device offered.
  press(player, {"F6"});
  const std::string devices = vt::_("player_audio_devices_title");
  ASSERT_TRUE(session_->wait_until_active(devices)) << session_->error() << context();
  ASSERT_NO_FATAL_FAILURE(audit(devices, "the audio device chooser"));
  const auto nodes = session_->tree(devices);
  bool named_list = false;
  for (const AccessibleNode& node : nodes)
    named_list = named_list || ((node.role == "list" || node.role == "table") &&
                                node.name.find(vt::_("player_audio_devices_list")) != std::string::npos);
  EXPECT_TRUE(named_list) << vt::test::describe(nodes);
  press(devices, {"Escape"});
  ASSERT_TRUE(session_->wait_until_active(player)) << session_->error();

  // Add to playlist from the Media menu: the picker shows over the player, and once it is
  // closed the player has the keyboard again (its status key answers).
  std::string media = alt_key_shown(player, "menu", vt::_("menu_media"));
  media = media.substr(0, media.find(';'));  // a menu's binding goes on with its path
  ASSERT_FALSE(media.empty()) << vt::test::describe(session_->tree(player));
  press(player, {media});
  std::string add_key;
  for (int i = 0; i < 100 && add_key.empty(); ++i) {
    for (const AccessibleNode& node : session_->tree()) {
      if (node.role == "menu item" && node.name.rfind(vt::_("menu_add_to_playlist"), 0) == 0 &&
          node.has_state("showing") && node.has_state("visible"))
        add_key = node.key_binding.substr(0, 1);
    }
    if (add_key.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(add_key.empty()) << vt::test::describe(session_->tree());
  ASSERT_TRUE(session_->press(player, {add_key})) << session_->error();
  const std::string picker = vt::_("playlist_add_dialog_title");
  ASSERT_TRUE(session_->wait_until_active(picker)) << session_->error() << context();
  ASSERT_NO_FATAL_FAILURE(audit(picker, "the playlist picker"));
  press(picker, {"Escape"});
  ASSERT_TRUE(session_->wait_until_active(player)) << "the picker gave the focus to another window\n"
                                                   << session_->error();
  from = mark();
  press(player, {"s"});
  EXPECT_TRUE(heard(video.title, from)) << "the player's keys do not answer after the picker\n" << context();

  // The program closes while it plays; the restart offers the video and resumes it.
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
  from = mark();
  ASSERT_NO_FATAL_FAILURE(start(false));
  const std::string question = vt::_("recovery_prompt_title");
  ASSERT_FALSE(session_->open_window(question).empty()) << session_->error() << context();
  ASSERT_NO_FATAL_FAILURE(audit(question, "the resume question"));
  press(question, {"Return"});
  player = vt::test::wait_for_window_titled(*session_, video.title, title_, &why);
  ASSERT_FALSE(player.empty()) << "no player window after the restart: " << why << "\n" << context();
  EXPECT_TRUE(heard("Playing " + video.title, from)) << context();
  press(player, {"Escape"});
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
  const auto plays = road_.stored_plays();
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(plays.front(), video.id);
}

// The update found 8 seconds after start while the user types a search: the offer waits until
// the keys stop, so every letter typed before the check, while it runs and while the offer
// waits reaches the search box. Keys typed as it opens withdraw it and reach the box too; once
// the keys stop again it is offered and heard, Escape declines it well after it opened, and the
// search box has its text as it was (nothing selected, the caret at its end) for the rest of
// the words. Nothing is downloaded, and the Settings page's check asks again with OK in front.
// Then a slow search cancelled with Escape: YouTube's late refusal of it is never heard,
// nothing asks again, and the next search is read as usual.
TEST_F(WholeProgramWalk,
       KeysTypedAcrossTheStartUpUpdateOfferAllReachTheSearchBoxAndACancelledSearchStaysQuiet) {
  const std::string download = road_.maker().base_url() + "/vellumtide/download/Vellumtide-99.0.0.tar.gz";
  road_.maker().server().Get("/vellumtide/info.json",
                             [download](const httplib::Request&, httplib::Response& response) {
                               const Record manifest{{"version", "99.0.0"},
                                                     {"installer_url", download},
                                                     {"installer_sha256", std::string(64, 'a')},
                                                     {"release_notes", "Walk notes."}};
                               response.set_content(manifest.dump(), "application/json");
                             });
  const auto asked = [&](const std::string& prefix) {
    const auto requests = road_.maker().requests();
    return std::count_if(requests.begin(), requests.end(),
                         [&](const auto& r) { return r.path.rfind(prefix, 0) == 0; });
  };
  // xdotool's names of the keys that type `text`.
  const auto keys_of = [](const std::string& text) {
    std::vector<std::string> keys;
    for (const char c : text) keys.push_back(c == ' ' ? std::string("space") : std::string(1, c));
    return keys;
  };
  const std::string question = vt::_("update_available_title");
  const auto search_box = [&] {
    return session_->wait_for_focus([](const AccessibleNode& n) { return vt::test::in_search_box(n); });
  };

  ASSERT_NO_FATAL_FAILURE(start());
  std::size_t from = mark();
  press(title_, {"ctrl+l"});
  // One key every half second from the start until well after the check (8 seconds in): the
  // offer never opens over the typing.
  std::string typed;
  const std::string words = "maple river session acoustic";
  const auto typing_ends = std::chrono::steady_clock::now() + 14s;
  for (std::size_t i = 0; std::chrono::steady_clock::now() < typing_ends; ++i) {
    const std::string letter(1, words[i % words.size()]);
    press(title_, keys_of(letter));
    typed += letter;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_FALSE(vt::test::any_line_contains(orca_->spoken(), from, "99.0.0"))
      << "the offer opened while the user typed\n"
      << context();
  EXPECT_EQ(asked("/vellumtide/info.json"), 1) << "the check ran while the user typed";

  // The keys stop; the offer opens, and the user resumes typing at that moment.
  ASSERT_TRUE(session_->wait_for_window(question, 30s)) << session_->error() << context();
  press(question, keys_of(" ev"));
  typed += " ev";
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  auto box = search_box();
  ASSERT_TRUE(box.has_value()) << "the focus is not back in the search box\n" << context();
  // Bounded by time, not by reads: on a busy machine one read of the focus can take seconds.
  for (const auto until = std::chrono::steady_clock::now() + 20s;
       box && box->text != typed && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    box = search_box();
  }
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, typed) << "keys typed as the offer opened were lost";

  // The keys stop again: the offer comes back and is heard whole, Cancel in front.
  from = mark();
  ASSERT_TRUE(session_->wait_for_window(question, 30s)) << session_->error() << context();
  ASSERT_TRUE(session_->wait_until_active(question)) << session_->error();
  const auto cancel = session_->wait_for_focus(
      [](const AccessibleNode& n) { return n.role == "push button" && n.name == "Cancel"; });
  ASSERT_TRUE(cancel && cancel->name == "Cancel")
      << "the start-up question opens on Cancel\n"
      << (cancel ? vt::test::describe(*cancel) : std::string("no focus"));
  EXPECT_TRUE(heard("99.0.0", from)) << context();
  EXPECT_TRUE(heard("Walk notes.", from)) << context();
  // Well after it opened a key is its answer.
  std::this_thread::sleep_for(2s);
  press(question, {"Escape"});
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  box = search_box();
  ASSERT_TRUE(box.has_value()) << "the focus is not back in the search box\n" << context();
  EXPECT_EQ(box->text, typed);
  EXPECT_EQ(box->selections, 0) << "the search box came back with its text selected";
  EXPECT_EQ(box->caret, static_cast<int>(typed.size())) << "the caret moved";
  press(title_, keys_of("ening"));
  typed += "ening";
  // Bounded by time, not by reads: on a busy machine one read of the focus can take seconds.
  for (const auto until = std::chrono::steady_clock::now() + 20s;
       box && box->text != typed && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    box = search_box();
  }
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, typed);
  EXPECT_EQ(asked("/vellumtide/info.json"), 1);
  EXPECT_EQ(asked("/vellumtide/download/"), 0) << "a declined update downloads nothing";

  // Asked for on the Settings page (its Updates tab: three tabs on from the download folder's),
  // the same offer comes again, OK in front; Escape declines.
  press(title_, {"alt+7"});
  const std::string folder = alt_key_shown(title_, "text", vt::_("settings_dl_folder"));
  ASSERT_FALSE(folder.empty()) << vt::test::describe(session_->tree(title_));
  press(title_, {folder});
  ASSERT_TRUE(
      session_->wait_for_focus([](const AccessibleNode& n) { return n.name == vt::_("settings_dl_folder"); })
          .has_value());
  press(title_, {"ctrl+Page_Down", "ctrl+Page_Down", "ctrl+Page_Down"});
  const std::string check = alt_key_shown(title_, "push button", vt::_("settings_check_app_update"));
  ASSERT_FALSE(check.empty()) << vt::test::describe(session_->tree(title_));
  press(title_, {check});
  ASSERT_TRUE(session_->wait_for_window(question, 60s)) << session_->error() << context();
  ASSERT_TRUE(session_->wait_until_active(question)) << session_->error();
  const auto ok = session_->wait_for_focus(
      [](const AccessibleNode& n) { return n.role == "push button" && n.name == "OK"; });
  ASSERT_TRUE(ok && ok->name == "OK") << (ok ? vt::test::describe(*ok) : std::string("no focus"));
  press(question, {"Escape"});
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  EXPECT_EQ(asked("/vellumtide/info.json"), 2);
  EXPECT_EQ(asked("/vellumtide/download/"), 0);

  // A slow search, cancelled. YouTube refuses it only afterwards, when the next search runs.
  Record rows = Record::array();
  for (const vt::test::RoadVideo& video : videos_) {
    rows.push_back(FakeReadService::search_result("video", video.id, video.title));
    rows.back()["snippet"]["channelTitle"] = video.channel;
  }
  road_.api().route("GET", "search",
                    {FakeResponse(400, vt::test::api_error_body(400, "badRequest", "Bad request.")),
                     FakeResponse(200, FakeReadService::list_response("search", rows).dump())});
  road_.api().hold("search");
  press(title_, {"alt+1"});
  std::vector<std::string> keys{"ctrl+l", "ctrl+a", "BackSpace", "s", "l", "o", "w", "Return"};
  from = mark();
  press(title_, keys);
  // Orca hands an ellipsis on as three full stops: the words before it are looked for.
  std::string searching = vt::_("searching_for", {{"query", "slow"}});
  searching = searching.substr(0, searching.find("\u2026"));
  EXPECT_TRUE(heard(searching, from)) << context();
  for (int i = 0; i < 600 && road_.api().requests_for("search") == 0; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(road_.api().requests_for("search"), 1u);
  press(title_, {"Escape"});
  EXPECT_TRUE(heard(vt::_("search_cancelled"), from)) << context();
  road_.api().release();

  from = mark();
  ASSERT_NO_FATAL_FAILURE(search(static_cast<int>(videos_.size())));
  // Its refusal ("... error 400.") never reaches the user.
  for (const std::string& line : orca_->spoken())
    EXPECT_EQ(line.find("400"), std::string::npos) << "the cancelled search spoke\n" << context();
  EXPECT_EQ(road_.api().requests_for("search"), 2u) << "the cancelled search was not sent again";

  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
}

// The Downloads page shown for the first time since the start, by Alt+6: its tab and the field
// the focus lands on are said, as on every later visit.
TEST_F(WholeProgramWalk, TheFirstAltSixSaysTheDownloadsPageAndItsFolderField) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::size_t from = mark();
  press(title_, {"alt+6"});
  const auto field = session_->wait_for_focus(
      [](const AccessibleNode& n) { return n.role == "text" && n.name == vt::_("dl_current_path"); });
  ASSERT_TRUE(field.has_value()) << context();
  EXPECT_TRUE(heard(vt::_("tab_downloads") + " (Alt+6) page tab", from)) << context();
  EXPECT_TRUE(heard(vt::_("dl_current_path") + " read only text", from)) << context();
  ASSERT_NO_FATAL_FAILURE(close_cleanly(title_));
}

}  // namespace
