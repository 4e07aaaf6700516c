// SPDX-License-Identifier: MIT
// What Debian's Orca says as each file and folder chooser of the program opens: its title, which
// says what the chooser is for (a save chooser's once), in English and in French: the Sessions and Queue
// pages' import and export, and the Settings page's download folder. An open chooser's list of files may
// reach Orca before the chooser's window does, where Orca alone would say only "Files". Each is opened by the
// Alt key of its button and left with Esc. On the way, the Queue and Sessions pages' lists are heard with the
// Alt key of their titles. The real program on a desktop of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "e2e/orca_road.h"
#include "persistence/data_manager.h"
#include "support/atspi_session.h"
#include "support/orca_session.h"
#include "utils/registry_config.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;
using vt::test::joined_lines;
using vt::test::MainRoad;

class ChooserOrca : public vt::test::OrcaRoadTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(texts_.load_language(GetParam()));
    vt::RegistryConfig stored("Vellumtide");
    ASSERT_TRUE(stored.Write("Language", GetParam()));
    stored.Flush();
    {
      // A session to export, stored before the program starts.
      vt::persistence::DataManager data;
      ASSERT_TRUE(
          data.save_playback_session("Evening", vt::Record{{"current", vt::Record{{"title", "Evening"}}}}));
      data.shutdown();
    }
    ASSERT_NO_FATAL_FAILURE(OrcaRoadTest::SetUp());
    program_ = std::make_unique<vt::test::WindowProgram>(desktop_, MainRoad::program_path());
    session_ = std::make_unique<vt::test::AtspiSession>(*program_);
    ASSERT_TRUE(session_->ok()) << session_->error();
    ASSERT_TRUE(session_->wait_for_window(title_, 60s)) << session_->error() << "\n" << road_.error_log();
    ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
    const std::string ready = text("app_ready", {{"app_name", "Vellumtide"}});
    ASSERT_TRUE(heard(ready, 0, 60s)) << spoken();
  }

  std::string text(std::string_view key, const vt::FormatArgs& values = {}) const {
    return texts_.get(key, values);
  }
  std::string spoken() const { return joined_lines(orca_->spoken()) + road_.error_log(); }
  bool heard(const std::string& said, std::size_t from, std::chrono::milliseconds timeout = 30s) {
    const std::string as_spoken = vt::test::as_spoken(said);
    return vt::test::any_line_contains(orca_->wait_for_speech(as_spoken, from, timeout), 0, as_spoken);
  }
  /// Presses `keys` in `window` once Orca is quiet; the number of lines spoken before.
  std::size_t press_when_quiet(const std::string& window, const std::vector<std::string>& keys) {
    const std::size_t mark = orca_->wait_until_quiet().size();
    EXPECT_TRUE(session_->press(window, keys)) << session_->error();
    return mark;
  }

  /// Shows the page of Alt+`digit`; its list is heard with the Alt key of the page's title.
  void show_page(int digit, std::string_view list_key) {
    const std::size_t mark = press_when_quiet(title_, {"alt+" + std::to_string(digit)});
    ASSERT_TRUE(session_->wait_for_page(title_, digit, 20s)) << session_->error();
    const AccessibleNode* list = nullptr;
    std::vector<AccessibleNode> nodes;
    for (int i = 0; i < 100 && list == nullptr; ++i) {
      nodes = session_->tree(title_);
      list = vt::test::find_node_with_key(nodes, "table", text(list_key));
      if (list == nullptr) std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(list, nullptr) << vt::test::describe(nodes);
    EXPECT_TRUE(heard(list->name, mark)) << spoken();
  }

  /// Opens the chooser of the page's button `button` by its Alt key: its title `title` is
  /// heard as it opens; Esc closes it. A save chooser, whose focus is its name field, Orca
  /// announces by itself (`orca_says_it`): it is heard once, the program adds nothing.
  void open_and_hear(std::string_view button, std::string_view title, bool orca_says_it) {
    const std::vector<AccessibleNode> nodes = session_->tree(title_);
    const AccessibleNode* pressed = vt::test::find_node(nodes, "push button", text(button));
    ASSERT_NE(pressed, nullptr) << vt::test::describe(nodes);
    ASSERT_EQ(pressed->key_binding.rfind("<Alt>", 0), 0u) << vt::test::describe(*pressed);
    const std::string chooser = text(title);
    const std::size_t mark = press_when_quiet(title_, {"alt+" + pressed->key_binding.substr(5)});
    ASSERT_TRUE(session_->wait_for_window(chooser, 20s)) << session_->error();
    EXPECT_TRUE(heard(chooser, mark)) << chooser << " not heard\n" << spoken();
    const std::vector<std::string> lines = orca_->wait_until_quiet();
    const std::string as_spoken = vt::test::as_spoken(chooser);
    if (orca_says_it)
      EXPECT_EQ(
          std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(),
                        [&](const std::string& line) { return line.find(as_spoken) != std::string::npos; }),
          1)
          << chooser << "\n"
          << spoken();
    press_when_quiet(chooser, {"Escape"});
    ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();
  }

  vt::Translator texts_{vt::Translator::default_layout()};
  std::unique_ptr<vt::test::WindowProgram> program_;
  std::unique_ptr<vt::test::AtspiSession> session_;
  const std::string title_ = MainRoad::main_title();
};

TEST_P(ChooserOrca, EveryChooserIsHeardByItsTitleAsItOpens) {
  ASSERT_NO_FATAL_FAILURE(show_page(5, "accessible_sessions_list"));
  ASSERT_NO_FATAL_FAILURE(open_and_hear("sessions_import", "sessions_import_dialog_title", false));
  ASSERT_NO_FATAL_FAILURE(open_and_hear("sessions_export", "sessions_export_dialog_title", true));
  // A row queued, for the queue's export.
  std::vector<std::string> keys{"alt+1", "ctrl+l"};
  for (const std::string& key : vt::test::keys_for(MainRoad::QUERY)) keys.push_back(key);
  keys.emplace_back("Return");
  press_when_quiet(title_, keys);
  const vt::Record results = vt::test::wait_for_table(
      *session_, text("accessible_search_results"),
      [](const vt::Record& t) { return t.value("rows", 0) > 0 && t.value("focused_row", -1) == 0; });
  ASSERT_GT(results.value("rows", 0), 0) << results.dump() << road_.error_log();
  press_when_quiet(title_, {"ctrl+q"});
  ASSERT_NO_FATAL_FAILURE(show_page(4, "accessible_queue_list"));
  ASSERT_NO_FATAL_FAILURE(open_and_hear("queue_import", "queue_import_dialog_title", false));
  ASSERT_NO_FATAL_FAILURE(open_and_hear("queue_export", "queue_export_dialog_title", true));
  // The folder chooser of the Settings page's download folder.
  press_when_quiet(title_, {"alt+7"});
  ASSERT_TRUE(session_->wait_for_page(title_, 7, 20s)) << session_->error();
  ASSERT_NO_FATAL_FAILURE(open_and_hear("settings_dl_browse", "settings_dl_choose_folder", false));

  press_when_quiet(title_, {"alt+F4"});
  const auto status = program_->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << road_.error_log();
  EXPECT_EQ(*status, 0) << road_.error_log();
}

INSTANTIATE_TEST_SUITE_P(Languages, ChooserOrca, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == "fr" ? std::string("French") : std::string("English");
                         });

}  // namespace
