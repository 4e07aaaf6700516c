// SPDX-License-Identifier: MIT
// The Settings page's downloads, subtitles, playback and updates tabs in the real program, with
// keys alone: Alt+7 opens Settings; among what shows at once (the page's own sections and one
// tab) no Alt key repeats; a check box's Alt key toggles it; Ctrl+Page Down from within the
// tabs brings the next one, whose keys then answer; what the boxes stored. A change made while
// another process holds the settings' lock leaves the window answering and is stored once the
// lock goes, by the shutdown too.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "core/translations.h"
#include "e2e/held_writes.h"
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

class SettingsSections : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(road_.ok()) << road_.error(); }

  /// The shown node `role` named `name`, waiting (bounded) for it to show.
  std::optional<AccessibleNode> wait_shown(const char* role, const std::string& name) {
    for (int i = 0; i < 200; ++i) {
      nodes_ = session_->tree(title_);
      const AccessibleNode* node = vt::test::find_node(nodes_, role, name);
      if (node != nullptr && node->has_state("showing")) return *node;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }
  /// "alt+x" for a node that announces an Alt key; empty otherwise.
  static std::string alt_key(const AccessibleNode& node) {
    return node.key_binding.rfind("<Alt>", 0) == 0 ? "alt+" + node.key_binding.substr(5) : std::string();
  }
  /// Every Alt key among the controls shown in the window, none twice.
  void expect_shown_keys_unique() {
    std::set<std::string> keys;
    for (const AccessibleNode& node : nodes_) {
      if (node.role == "label" || !node.has_state("showing")) continue;
      const std::string key = alt_key(node);
      if (key.empty()) continue;
      EXPECT_TRUE(keys.insert(key).second) << key << " twice, at " << node.name << "\n"
                                           << vt::test::describe(nodes_);
    }
  }
  /// Presses the Alt key of check box `name` and waits for its checked state to become `checked`.
  bool toggle_by_alt_key(const std::string& name, bool checked) {
    const auto box = wait_shown("check box", name);
    if (!box || alt_key(*box).empty()) return false;
    if (!session_->press(title_, {alt_key(*box)})) return false;
    for (int i = 0; i < 200; ++i) {
      const auto now = session_->tree(title_);
      const AccessibleNode* node = vt::test::find_node(now, "check box", name);
      if (node != nullptr && node->has_state("checked") == checked) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  [[nodiscard]] static std::string results_count() { return vt::_("settings_results_per_page"); }
  /// Starts the program and puts the focus on the Settings page's "Results per page", which
  /// shows the default count.
  void start_on_the_results_count() {
    program_ = std::make_unique<WindowProgram>(MainRoad::program_path());
    session_ = std::make_unique<AtspiSession>(*program_);
    ASSERT_TRUE(session_->ok()) << session_->error();
    ASSERT_TRUE(session_->wait_for_window(title_, 60s)) << session_->error() << "\n" << road_.error_log();
    const std::string count = results_count();
    ASSERT_TRUE(session_->press(title_, {"alt+7"})) << session_->error();
    const auto spin = wait_shown("spin button", count);
    ASSERT_TRUE(spin.has_value()) << vt::test::describe(nodes_);
    ASSERT_FALSE(alt_key(*spin).empty()) << vt::test::describe(*spin);
    ASSERT_TRUE(session_->press(title_, {alt_key(*spin)})) << session_->error();
    ASSERT_TRUE(
        session_->wait_for_focus([&](const AccessibleNode& n) { return n.name == count; }).has_value());
    ASSERT_TRUE(wait_for_number(count, 25)) << vt::test::describe(nodes_);
  }
  /// Waits (20 s at most) until the spin button `name` shows `number`, read through AT-SPI,
  /// which the program's GUI thread answers.
  bool wait_for_number(const std::string& name, int number) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      nodes_ = session_->tree(title_);
      const AccessibleNode* node = vt::test::find_node(nodes_, "spin button", name);
      if (node != nullptr && node->text == std::to_string(number)) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  /// Waits until the stored results-per-page count, read from the settings file as another
  /// program reads it, is `count`.
  static bool wait_for_stored_count(int count) {
    for (int i = 0; i < 600; ++i) {
      if (vt::RegistryConfig("Vellumtide").ReadInt("NumResultsPerFetch", -1) == count) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  /// Where the kernel has the program's GUI thread (its first thread, whose id is the process's)
  /// wait; "locks_lock_inode_wait" while it waits for an flock.
  [[nodiscard]] std::string gui_thread_wait() const {
    std::ifstream wchan("/proc/" + std::to_string(program_->pid()) + "/task/" +
                        std::to_string(program_->pid()) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where;
  }

  MainRoad road_;
  vt::test::SpeechdSandbox speech_;
  std::unique_ptr<WindowProgram> program_;
  std::unique_ptr<AtspiSession> session_;
  std::vector<AccessibleNode> nodes_;
  const std::string title_ = MainRoad::main_title();
};

TEST_F(SettingsSections, AltSevenThenEachTabsKeysAnswerAndNoneRepeatsWithThePagesOwn) {
  program_ = std::make_unique<WindowProgram>(MainRoad::program_path());
  session_ = std::make_unique<AtspiSession>(*program_);
  ASSERT_TRUE(session_->ok()) << session_->error();
  ASSERT_TRUE(session_->wait_for_window(title_, 60s)) << session_->error() << "\n" << road_.error_log();

  // Alt+7: Settings, its Downloads tab shown first.
  ASSERT_TRUE(session_->press(title_, {"alt+7"})) << session_->error();
  ASSERT_TRUE(wait_shown("text", vt::_("settings_dl_folder")).has_value()) << vt::test::describe(nodes_);
  expect_shown_keys_unique();
  // The subfolder box's Alt key turns it over.
  const auto subfolder = wait_shown("check box", vt::_("settings_dl_create_subfolder"));
  ASSERT_TRUE(subfolder.has_value());
  EXPECT_TRUE(toggle_by_alt_key(vt::_("settings_dl_create_subfolder"), !subfolder->has_state("checked")))
      << road_.error_log();

  // From the folder field, Ctrl+Page Down three times: the Updates tab.
  const auto folder = wait_shown("text", vt::_("settings_dl_folder"));
  ASSERT_TRUE(folder.has_value());
  ASSERT_TRUE(session_->press(title_, {alt_key(*folder)})) << session_->error();
  ASSERT_TRUE(
      session_->wait_for_focus([](const AccessibleNode& n) { return n.name == vt::_("settings_dl_folder"); })
          .has_value());
  ASSERT_TRUE(session_->press(title_, {"ctrl+Page_Down", "ctrl+Page_Down", "ctrl+Page_Down"}))
      << session_->error();
  ASSERT_TRUE(wait_shown("push button", vt::_("settings_update_ytdlp")).has_value())
      << vt::test::describe(nodes_);
  expect_shown_keys_unique();
  const auto startup = wait_shown("check box", vt::_("settings_check_updates_startup"));
  ASSERT_TRUE(startup.has_value());
  EXPECT_TRUE(toggle_by_alt_key(vt::_("settings_check_updates_startup"), !startup->has_state("checked")))
      << road_.error_log();

  ASSERT_TRUE(session_->press(title_, {"alt+F4"})) << session_->error();
  const auto status = program_->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();

  // What the two boxes stored.
  const vt::RegistryConfig stored("Vellumtide");
  EXPECT_EQ(stored.ReadBool("DownloadCreateSubfolder", true), !subfolder->has_state("checked"));
  EXPECT_EQ(stored.ReadBool("CheckAppUpdatesOnStartup", true), !startup->has_state("checked"));
}

// Another process of the user holds the settings' lock: a second instance of the program that
// rewrites them, or any program that holds the lock for as long as it likes. Up on "Results per
// page" leaves the window answering its keys; the count is stored once the lock is let go, and
// one changed while it is held when the window closes is stored by the shutdown.
TEST_F(SettingsSections, AChangeWhileAnotherProcessHoldsTheSettingsLockLeavesTheWindowAnsweringAndIsStored) {
  ASSERT_NO_FATAL_FAILURE(start_on_the_results_count());
  const std::string count = results_count();

  const std::int64_t stored_before = vt::RegistryConfig("Vellumtide").ReadInt("NumResultsPerFetch", -1);
  auto held = std::make_unique<vt::test::HeldSettingsStore>();
  ASSERT_TRUE(held->ok()) << held->error();
  ASSERT_TRUE(session_->press(title_, {"Up"})) << session_->error();
  ASSERT_TRUE(held->wait_for_writer(program_->pid(), 30s)) << "the change never reached the settings store\n"
                                                           << road_.error_log();
  // Someone of the program waits for the lock, not the GUI thread: the window reads the count
  // and takes the next key.
  EXPECT_NE(gui_thread_wait(), "locks_lock_inode_wait") << "the GUI thread waits for the settings' lock";
  EXPECT_TRUE(wait_for_number(count, 26)) << vt::test::describe(nodes_);
  ASSERT_TRUE(session_->press(title_, {"Up"})) << session_->error();
  EXPECT_TRUE(wait_for_number(count, 27)) << vt::test::describe(nodes_);
  EXPECT_EQ(vt::RegistryConfig("Vellumtide").ReadInt("NumResultsPerFetch", -1), stored_before)
      << "stored while the lock is held";
  held->release();
  EXPECT_TRUE(wait_for_stored_count(27)) << "the count was not stored once the lock went\n"
                                         << road_.error_log();

  // Held again as the window closes: the shutdown stores the change once the lock goes.
  held = std::make_unique<vt::test::HeldSettingsStore>();
  ASSERT_TRUE(held->ok()) << held->error();
  ASSERT_TRUE(session_->press(title_, {"Up"})) << session_->error();
  ASSERT_TRUE(held->wait_for_writer(program_->pid(), 30s)) << road_.error_log();
  EXPECT_TRUE(wait_for_number(count, 28)) << vt::test::describe(nodes_);
  ASSERT_TRUE(session_->press(title_, {"alt+F4"})) << session_->error();
  held->release();
  const auto status = program_->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();
  EXPECT_EQ(vt::RegistryConfig("Vellumtide").ReadInt("NumResultsPerFetch", -1), 28) << road_.error_log();
}

// A lock that is never let go (a program hung while it held it): the window still closes and the
// program ends, and its log says that the change was not stored.
TEST_F(SettingsSections, AChangeWhoseLockIsNeverLetGoIsLoggedAsNotStoredAndTheProgramStillEnds) {
  ASSERT_NO_FATAL_FAILURE(start_on_the_results_count());
  const std::string count = results_count();

  const vt::test::HeldSettingsStore held;
  ASSERT_TRUE(held.ok()) << held.error();
  ASSERT_TRUE(session_->press(title_, {"Up"})) << session_->error();
  ASSERT_TRUE(held.wait_for_writer(program_->pid(), 30s)) << road_.error_log();
  ASSERT_TRUE(wait_for_number(count, 26)) << vt::test::describe(nodes_);
  ASSERT_TRUE(session_->press(title_, {"alt+F4"})) << session_->error();
  const auto status = program_->wait_for_exit(60s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();
  EXPECT_NE(road_.error_log().find("The settings still wait for another process to let go of"),
            std::string::npos)
      << road_.error_log();
}

}  // namespace
