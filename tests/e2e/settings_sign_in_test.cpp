// SPDX-License-Identifier: MIT
// Signing in and out from the Settings page of the real program, with keys alone: it starts
// signed out, with the user's own OAuth client (client_secret.json in the settings folder) and a
// stand-in web browser registered as the desktop's default. Alt+7 opens Settings; the sign-in
// button's Alt key starts the sign-in, the browser gets the consent page, consents on the
// loopback OAuth fake and comes back to the program; the outcome is heard, the buttons switch,
// the token is stored sealed, and a search then carries the new token. Signing out is heard too
// and deletes the stored token. The program chose and stored its language at start and saves its
// main settings as it closes.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/speechd_sandbox.h"
#include "utils/registry_config.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::AtspiSession;
using vt::test::MainRoad;
using vt::test::WindowProgram;
namespace fs = std::filesystem;

/// The first sentence of a message: the speech server hands a message on sentence by sentence.
std::string first_sentence_of_key(const char* key) {
  const std::string text = vt::_(key);
  return text.substr(0, text.find('.'));
}

class SettingsSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.ok()) << road_.error();
    ASSERT_TRUE(screen_reader_.ok()) << "the screen reader's stand-in did not start";
    // Signed out, with the user's own desktop OAuth client in the settings folder.
    ASSERT_TRUE(road_.sign_out_with_own_client());
    road_.register_stand_in_browser(opened_);
  }

  [[nodiscard]] fs::path token_dir() const { return road_.app().app_data_dir(); }
  std::vector<std::string> spoken() const { return speech_.spoken(); }
  std::vector<std::string> wait_spoken(const std::string& text, std::size_t from,
                                       std::chrono::milliseconds timeout = 30s) const {
    return vt::test::wait_for_line([this] { return speech_.spoken(); }, text, from, timeout);
  }
  /// The Alt key of the Settings page's push button `name`, as a screen reader announces it.
  std::string alt_key_of(const std::string& name) {
    for (const AccessibleNode& node : session_->tree(title_)) {
      if (node.role == "push button" && node.name == name && node.key_binding.rfind("<Alt>", 0) == 0) {
        return "alt+" + node.key_binding.substr(5);
      }
    }
    return {};
  }
  /// Waits (bounded) until Sign in is enabled exactly when `signed_out`, Sign out the reverse.
  bool wait_for_buttons(bool signed_out) {
    for (int i = 0; i < 200; ++i) {
      const auto nodes = session_->tree(title_);
      const AccessibleNode* in = vt::test::find_node(nodes, "push button", vt::_("settings_login_button"));
      const AccessibleNode* out = vt::test::find_node(nodes, "push button", vt::_("settings_logout_button"));
      if (in != nullptr && out != nullptr && in->has_state("enabled") == signed_out &&
          out->has_state("enabled") == !signed_out) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  /// Starts the program; its main window shows.
  void start() {
    program_ = std::make_unique<WindowProgram>(MainRoad::program_path());
    session_ = std::make_unique<AtspiSession>(*program_);
    ASSERT_TRUE(session_->ok()) << session_->error();
    (void)session_->open_window(title_);
    ASSERT_TRUE(session_->ok()) << session_->error() << "\n" << road_.error_log();
  }
  /// Alt+7, then the Alt key the Settings page announces on its Sign in button ("" when none).
  std::string sign_in_key_on_settings() {
    if (!session_->press(title_, {"alt+7"})) return {};
    std::string key;
    for (int i = 0; i < 100 && key.empty(); ++i) {
      key = alt_key_of(vt::_("settings_login_button"));
      if (key.empty()) std::this_thread::sleep_for(50ms);
    }
    return key;
  }
  /// The first address the stand-in browser was given (bounded wait).
  std::string wait_for_browser() {
    for (int i = 0; i < 600; ++i) {
      std::ifstream in(opened_);
      std::string line;
      if (std::getline(in, line) && !line.empty()) return line;
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }

  MainRoad road_;
  vt::test::SpeechdSandbox speech_;
  vt::test::ScreenReaderStandIn screen_reader_;
  vt::test::FakeConsentBrowser browser_{road_.tokens()};
  fs::path opened_ = road_.app().root() / "browser-opened.txt";
  std::unique_ptr<WindowProgram> program_;
  std::unique_ptr<AtspiSession> session_;
  const std::string title_ = MainRoad::main_title();
};

TEST_F(SettingsSignIn, FromASignedOutStartAltSevenSignsInHearsItSearchesAndSignsOut) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string not_signed_in = first_sentence_of_key("not_logged_in");
  auto heard = wait_spoken(not_signed_in, 0);
  ASSERT_TRUE(vt::test::any_line_contains(heard, 0, not_signed_in)) << vt::test::joined_lines(heard);

  // Alt+7: the Settings page; its Account section says the user's own client is in use.
  const std::string sign_in_key = sign_in_key_on_settings();
  ASSERT_FALSE(sign_in_key.empty()) << vt::test::describe(session_->tree(title_));
  auto nodes = session_->tree(title_);
  const AccessibleNode* client = vt::test::find_node(nodes, "text", vt::_("settings_sign_in_client"));
  ASSERT_NE(client, nullptr) << vt::test::describe(nodes);
  EXPECT_NE(client->text.find("client_secret.json"), std::string::npos) << vt::test::describe(*client);

  // The sign-in's Alt key: the browser opens on the consent page, the user consents.
  std::size_t mark = spoken().size();
  ASSERT_TRUE(session_->press(title_, {sign_in_key})) << session_->error();
  // "Starting sign-in." may be cut short by the browser prompt that follows it at once.
  heard = wait_spoken(first_sentence_of_key("auth_browser_prompt"), mark);
  const std::string consent_page = wait_for_browser();
  ASSERT_FALSE(consent_page.empty()) << "the browser was never opened\n" << road_.error_log();
  EXPECT_EQ(consent_page.rfind(road_.tokens().http().base_url() + "/o/oauth2/auth?", 0), 0U) << consent_page;
  browser_.open(consent_page);
  heard = wait_spoken(first_sentence_of_key("login_success"), mark);
  ASSERT_TRUE(vt::test::any_line_contains(heard, mark, first_sentence_of_key("login_success")))
      << vt::test::joined_lines(heard) << road_.error_log();
  // The service's own "You are signed in" may be cut short by the sign-in's completion.
  ASSERT_TRUE(browser_.wait_for_answers(1));
  EXPECT_EQ(browser_.answers().front().first, 200);

  // The buttons switch (the Alt key pressed the button without moving the focus there); the new
  // token is stored.
  EXPECT_TRUE(wait_for_buttons(false)) << vt::test::describe(session_->tree(title_));
  EXPECT_TRUE(fs::exists(token_dir() / "youtube_token.dat"));

  // Search: the request carries the token the sign-in brought.
  ASSERT_TRUE(session_->press(title_, {"alt+1", "ctrl+l"})) << session_->error();
  (void)session_->wait_for_focus([](const AccessibleNode& n) { return n.role == "text"; });
  std::vector<std::string> keys;
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  ASSERT_TRUE(session_->press(title_, keys)) << session_->error();
  vt::Record table = vt::Record::object();
  for (int i = 0; i < 300 && table.value("rows", 0) != 3; ++i) {
    table = session_->table("Search results");
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(table.value("rows", 0), 3) << table.dump() << "\n"
                                       << vt::test::joined_lines(spoken()) << road_.error_log();
  bool searched = false;
  for (const vt::test::RecordedRequest& request : road_.api().requests()) {
    if (request.path.size() < 7 || request.path.substr(request.path.size() - 7) != "/search") continue;
    searched = true;
    EXPECT_EQ(request.header("Authorization"), "Bearer " + vt::test::FakeTokenEndpoint::access_token(1));
    EXPECT_EQ(request.param("maxResults"), "25");
  }
  EXPECT_TRUE(searched);

  // Back to Settings and sign out by its Alt key: heard, the token deleted, Sign in again.
  ASSERT_TRUE(session_->press(title_, {"alt+7"})) << session_->error();
  const std::string sign_out_key = alt_key_of(vt::_("settings_logout_button"));
  ASSERT_FALSE(sign_out_key.empty());
  mark = spoken().size();
  ASSERT_TRUE(session_->press(title_, {sign_out_key})) << session_->error();
  heard = wait_spoken(first_sentence_of_key("auth_logout_success"), mark);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, first_sentence_of_key("auth_logout_success")))
      << vt::test::joined_lines(heard);
  EXPECT_FALSE(fs::exists(token_dir() / "youtube_token.dat"));
  EXPECT_TRUE(wait_for_buttons(true)) << vt::test::describe(session_->tree(title_));

  ASSERT_TRUE(session_->press(title_, {"alt+F4"})) << session_->error();
  const auto status = program_->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();
  EXPECT_EQ(road_.error_log().find("[ERROR]"), std::string::npos) << road_.error_log();

  // What it stored: the language chosen at the first start (the system's), and, from the close,
  // the main settings.
  const vt::RegistryConfig stored("Vellumtide");
  EXPECT_EQ(stored.Read("Language", "(none)"), "en");
  EXPECT_EQ(stored.ReadInt("NumResultsPerFetch", -1), 25) << "the close saves the main settings";
  EXPECT_EQ(stored.ReadInt("PlayerVolume", -1), 70);
}

// Without a usable OAuth client the sign-in stops before the browser, and says why: the Settings
// page's Sign-in client line, which tells what to do.
TEST_F(SettingsSignIn, ASignInWithoutAUsableClientSaysWhyItStopped) {
  const fs::path client = road_.app().home() / ".config" / "Vellumtide" / "client_secret.json";
  std::ofstream(client, std::ios::trunc) << "{\"installed\": ";
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string sign_in_key = sign_in_key_on_settings();
  ASSERT_FALSE(sign_in_key.empty()) << vt::test::describe(session_->tree(title_));

  const std::size_t mark = spoken().size();
  ASSERT_TRUE(session_->press(title_, {sign_in_key})) << session_->error();
  const std::string why =
      vt::test::first_sentence(vt::_("settings_sign_in_client_file_unusable", {{"path", client.string()}}));
  const auto heard = wait_spoken(why, mark);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, first_sentence_of_key("login_failed")))
      << vt::test::joined_lines(heard);
  EXPECT_TRUE(vt::test::any_line_contains(heard, mark, why)) << vt::test::joined_lines(heard);
  EXPECT_FALSE(fs::exists(opened_)) << "no browser without a client";
  EXPECT_TRUE(wait_for_buttons(true)) << vt::test::describe(session_->tree(title_));

  ASSERT_TRUE(session_->press(title_, {"alt+F4"})) << session_->error();
  const auto status = program_->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();
}

}  // namespace
