// SPDX-License-Identifier: MIT
// The sessions controller over a real temporary database and a real main window: saving the
// current playback and the queue under a name, restoring, deleting and clearing saved
// sessions, and the two backup files, with scripted dialogs.
#include "app/playback/session_controller.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <fstream>

#include "app/main_frame.h"
#include "app/playback/playback_state.h"
#include "app/playback/queue_controller.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "services/playback/playlist_navigation.h"
#include "support/gui_support.h"
#include "support/temp_env.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/panels/queue_panel.h"
#include "ui/panels/sessions_panel.h"
#include "utils/error_logger.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::_;
using vt::Record;
using vt::app::MainFrame;
using namespace std::chrono_literals;

/// The time of every dated name: 2025-03-01 14:05 local.
class FixedLocalClock final : public vt::Clock {
 public:
  // The time is built directly in local days, with no time zone conversion, so dated names come
  // out as "2025-03-01 14:05" on a machine in any zone.
  vt::LocalTime local_now() const override {
    return vt::LocalTime(std::chrono::local_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours(14) +
                         std::chrono::minutes(5));
  }
};

/// The main window's snapshot and restore, scripted.
struct ScriptedRecovery final : vt::app::LifecyclePort {
  // Empty stands for "nothing to save", the state in which a test starts; a test assigns a
  // snapshot before it asks for a save.
  std::optional<Record> snapshot;
  // What restore_playback reports back, so the failure sentence can be reached without a player
  // that really fails.
  bool restore_result = true;
  // The states handed on, in call order, kept even when the scripted result is false. An empty
  // list therefore means the controller refused before the call, not that the restore failed.
  std::vector<Record> restored;
  std::optional<Record> build_playback_state(vt::player::YoutubePlayerBase*) override { return snapshot; }
  void save_recovery(vt::player::YoutubePlayerBase*) override {}
  void clear_recovery() override {}
  bool restore_playback(const Record& state, bool) override {
    restored.push_back(state);
    return restore_result;
  }
};

// Builds a version 1 snapshot of one playing video with an empty queue. The title is a Record
// rather than a string so that a test can pass nullptr and get a null title.
Record snapshot_with_title(const Record& title) {
  return Record{{"version", 1},
                {"saved_at", "2025-03-01T14:00:00"},
                {"current", Record{{"id", "abcdefghijk"},
                                   {"source_url", ""},
                                   {"title", title},
                                   {"channel", "Band"},
                                   {"position", 42},
                                   {"media_mode", "video"},
                                   {"item_type", "video"}}},
                {"settings", Record{{"volume", 70}}},
                {"playlist", Record{{"queue", Record::array()}}},
                {"view", Record::object()}};
}

Record session_video(const std::string& id, const std::string& title) {
  return Record{{"id", id}, {"title", title}, {"channel", "Chan"}, {"duration", "1:00"}};
}

// Wires the controllers, the data manager and the main window together, with the dialogs replaced
// by hooks. A test sets the answers in the members below, calls the frame, then checks what was
// spoken, asked and stored.
class SessionControllerTest : public ::testing::Test {
 protected:
  // The order matters: the controllers go into the services the window is constructed with, and
  // they can be attached to that window only once it exists.
  void SetUp() override {
    // The logger's state is shared by the whole process, so it is reset before and after a test;
    // otherwise error_log() could find lines written by an earlier one.
    vt::ErrorLogger::reset_for_testing();
    data = std::make_shared<vt::persistence::DataManager>();
    vt::app::SessionControllerHooks hooks;
    // The hooks capture the fixture and read its members when they are called, so assigning
    // answer, yes or chosen between two calls changes the next reply.
    hooks.prompt_text = [this](wxWindow*, const std::string& message, const std::string& title,
                               const std::string& value) {
      // The proposed text is kept for a cancelled prompt too, so the size of this list is also the
      // number of prompts shown.
      prompts.push_back(value);
      EXPECT_EQ(message, _("sessions_name_prompt"));
      EXPECT_EQ(title, _("sessions_name_title"));
      return answer;
    };
    hooks.ask_yes_no = [this](wxWindow* parent, const std::string& title, const std::string& message,
                              vt::ui::MessageIcon icon) {
      // frame is still null when this hook is made; it is read when a question is asked, by which
      // time the window exists.
      EXPECT_EQ(parent, frame);
      // Title and message are joined so that one comparison checks both.
      questions.push_back(title + ": " + message);
      icons.push_back(icon);
      return yes ? wxID_YES : wxID_NO;
    };
    hooks.choose_file = [this](wxWindow*, const vt::ui::FileChoice& choice) {
      choices.push_back(choice);
      return chosen;
    };
    hooks.clock = std::make_shared<FixedLocalClock>();
    // Returning false makes that step fail. While failing_step is empty, the comparison with an
    // empty optional is true for any step, so writes go through.
    hooks.write_fault = [this](vt::platform::WriteStep step) { return step != failing_step; };
    sessions = std::make_shared<vt::app::SessionController>(data, hooks);
    queue = std::make_shared<vt::app::QueueController>();
    vt::app::MainServices services;
    services.speak = [this](const std::string& text) { spoken.push_back(text); };
    // The fixture keeps its own pointer to the script, so a test can change the snapshot or the
    // result after the window is built.
    services.recovery = recovery;
    services.sessions = sessions;
    services.queue = queue;
    frame = new MainFrame(services);
    sessions->attach(frame);
    queue->attach(frame);
    // Drops anything said while the window was being built, since several tests compare the whole
    // list of spoken texts.
    spoken.clear();
  }
  void TearDown() override {
    frame->Destroy();
    // Destroy() on a top-level window defers the deletion to the event loop, so the loop has to
    // run for the window to go before the data manager is shut down.
    vt::test::run_event_loop_for(10ms);
    data->shutdown();
    vt::ErrorLogger::reset_for_testing();
  }

  // Brings the Sessions tab to the front, so that its page is built, and lets pending events run.
  // The result is null if the page is missing or of another type, so callers assert on it first.
  vt::ui::SessionsPanel* sessions_page() {
    frame->focus_tab("sessions");
    vt::test::run_event_loop_for(10ms);
    return dynamic_cast<vt::ui::SessionsPanel*>(frame->built_page("sessions"));
  }
  // Names in the order the data manager returns them, the latest save first; tests rely on that
  // order. A session without a name is listed as an empty text.
  std::vector<std::string> stored_names() {
    std::vector<std::string> names;
    for (const Record& session : data->get_playback_sessions()) names.push_back(session.value("name", ""));
    return names;
  }
  // Gives an empty text when nothing was said, so a failed expectation is reported instead of
  // back() being called on an empty vector.
  std::string last_spoken() const { return spoken.empty() ? std::string() : spoken.back(); }
  std::string error_log() const {
    const auto path = vt::ErrorLogger::active_log_path();
    return path ? vt::test::read_file(*path) : std::string();
  }
  // The window's own queue, the one the controller saves, exports and replaces, so a change made
  // through this reference is what the next call sees.
  vt::services::PlaylistManager& playlist() { return frame->playlist_manager(); }

  // Declared first and so destroyed last, after the data manager and the controllers.
  vt::test::TempAppData app;
  vt::test::TempDir files;
  std::shared_ptr<vt::persistence::DataManager> data;
  std::shared_ptr<ScriptedRecovery> recovery = std::make_shared<ScriptedRecovery>();
  std::shared_ptr<vt::app::SessionController> sessions;
  std::shared_ptr<vt::app::QueueController> queue;
  MainFrame* frame = nullptr;
  std::vector<std::string> spoken, prompts, questions;
  std::vector<vt::ui::MessageIcon> icons;
  std::vector<vt::ui::FileChoice> choices;
  // Reply to the name prompt. Empty means the prompt was cancelled, which differs from a text of
  // blanks: that one is answered with a request for a name.
  std::optional<std::string> answer;
  bool yes = false;
  // Path returned by the file dialog, for opening and saving alike; empty means the dialog was
  // cancelled.
  std::optional<std::string> chosen;
  // The write step that is to fail; empty lets exports succeed.
  std::optional<vt::platform::WriteStep> failing_step;
};

TEST_F(SessionControllerTest, SavesTheCurrentPlaybackAndTheQueueUnderTheNameGiven) {
  // Nothing to save: no dialog.
  frame->save_current_session_from_prompt();
  EXPECT_EQ(spoken, std::vector<std::string>{_("sessions_nothing_to_save")});
  EXPECT_TRUE(prompts.empty());

  // The title proposed, references decoded; the name saved and spoken without its blanks.
  vt::ui::SessionsPanel* page = sessions_page();
  // The page is opened before the save so that the list count further down shows a refill of an
  // existing page, not a first fill.
  ASSERT_NE(page, nullptr);
  recovery->snapshot = snapshot_with_title("Rock &amp; Roll");
  answer = "  Evening mix  ";
  frame->save_current_session_from_prompt();
  EXPECT_EQ(prompts.back(), "Rock & Roll");
  EXPECT_EQ(last_spoken(), _("sessions_saved", {{"name", "Evening mix"}}));
  EXPECT_EQ(stored_names(), std::vector<std::string>{"Evening mix"});
  EXPECT_EQ(data->get_playback_sessions()[0]["payload"]["current"]["id"], "abcdefghijk");
  EXPECT_EQ(page->sessions_list_ctrl->GetItemCount(), 1) << "the page is refilled";

  // No title: a dated name. Cancelled: nothing. Blank: a name is needed.
  recovery->snapshot = snapshot_with_title(nullptr);
  // The prompt is cancelled, yet its proposed value is still recorded, so the dated name can be
  // checked while nothing is stored.
  answer.reset();
  spoken.clear();
  frame->save_current_session_from_prompt();
  EXPECT_EQ(prompts.back(), _("sessions_default_name", {{"date", "2025-03-01 14:05"}}));
  EXPECT_TRUE(spoken.empty());
  answer = "   ";
  frame->save_current_session_from_prompt();
  // The cancelled save added nothing after the clear, so comparing the whole list shows that the
  // blank name produced this one sentence.
  EXPECT_EQ(spoken, std::vector<std::string>{_("sessions_name_required")});
  EXPECT_EQ(stored_names().size(), 1u);

  // The queue: refused while empty, even with a playing item; then a dated name, and the whole
  // snapshot is stored.
  recovery->snapshot = snapshot_with_title("Playing now");
  // Counted beforehand to show that the refusal comes before any prompt.
  const std::size_t asked = prompts.size();
  frame->save_queue_session_from_prompt();
  EXPECT_EQ(last_spoken(), _("queue_nothing_to_save"));
  EXPECT_EQ(prompts.size(), asked);
  // The scripted snapshot stays the same and its own queue is still empty; adding to the window's
  // queue is what turns the refusal into a save.
  ASSERT_TRUE(playlist().add_to_queue("qqqqqqqqqq1", "Queued"));
  answer = "Queue for later";
  frame->save_queue_session_from_prompt();
  // Saving the queue proposes a dated name although the snapshot has the title "Playing now",
  // which saving the current playback would propose.
  EXPECT_EQ(prompts.back(), _("queue_default_session_name", {{"date", "2025-03-01 14:05"}}));
  EXPECT_EQ(last_spoken(), _("sessions_saved", {{"name", "Queue for later"}}));
  EXPECT_EQ(data->get_playback_sessions()[0]["payload"]["current"]["title"], "Playing now");

  // A name saved again replaces that session, which comes first.
  answer = "Evening mix";
  frame->save_current_session_from_prompt();
  // The store held "Queue for later" then "Evening mix". Saving "Evening mix" again moves it to
  // the front, and the count stays at two.
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"Evening mix", "Queue for later"}));
}

// Twelve results listed and nothing played: the play queue holds no search results then (they
// reach it at a play), so nothing is saved, and the sentence says only what is so.
TEST_F(SessionControllerTest, NothingToSaveWithResultsListedSaysOnlyThatNothingPlaysAndTheQueueIsEmpty) {
  std::vector<Record> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(session_video("vid" + std::to_string(100000000 + i), "Song"));
  frame->set_media_items(rows);
  ASSERT_EQ(frame->results_list()->GetItemCount(), 12);
  // Uses the real function instead of a handwritten snapshot: with no player, an empty queue and a
  // search results view it returns no state at all.
  recovery->snapshot = vt::app::build_playback_state(nullptr, playlist().get_state(), vt::PlayerSettings{},
                                                     Record{{"state", "search_results"}});
  ASSERT_FALSE(recovery->snapshot) << "what is saved is unchanged: the results alone are nothing to save";
  frame->save_current_session_from_prompt();
  EXPECT_EQ(spoken, std::vector<std::string>{_("sessions_nothing_to_save")});
  // Compares with the literal sentence because a check through the key alone would pass whatever
  // the translation said.
  EXPECT_EQ(_("sessions_nothing_to_save"),
            "Nothing is playing and the queue is empty: there is nothing to save.");
  EXPECT_TRUE(prompts.empty());
}

TEST_F(SessionControllerTest, RestoresTheSelectedSessionThroughTheMainWindow) {
  frame->restore_selected_session();
  EXPECT_EQ(spoken, std::vector<std::string>{_("sessions_none_selected")}) << "no Sessions page yet";

  ASSERT_TRUE(data->save_playback_session("Older", snapshot_with_title("Old song")));
  // Saved last, so listed first: this is the row that the restore below takes as selected.
  ASSERT_TRUE(data->save_playback_session("Newer", snapshot_with_title("New song")));
  vt::ui::SessionsPanel* page = sessions_page();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->sessions_list_ctrl->GetItemCount(), 2);
  spoken.clear();
  frame->restore_selected_session();
  ASSERT_EQ(recovery->restored.size(), 1u);
  EXPECT_EQ(recovery->restored[0]["current"]["title"], "New song");
  EXPECT_EQ(last_spoken(), _("sessions_restored", {{"name", "Newer"}}));
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"Newer", "Older"})) << "a restore changes no session";

  // The session is still handed on here; the refusal comes from the main window, and only the
  // sentence changes.
  recovery->restore_result = false;
  frame->restore_selected_session();
  EXPECT_EQ(last_spoken(), _("sessions_restore_failed"));

  // A stored snapshot this program would never write is not handed on.
  Record hostile = snapshot_with_title("Hostile");
  // Without an id the source_url is all that names the video, so the check has to judge that
  // address.
  hostile["current"]["id"] = nullptr;
  hostile["current"]["source_url"] = "file:///etc/passwd";
  // The data manager stores this record, so the refusal tested here happens at the restore and not
  // at the save.
  ASSERT_TRUE(data->save_playback_session("Hostile", hostile));
  // The session was stored without going through the page, so the list is refilled to bring it in
  // as the selected row.
  frame->populate_sessions_list();
  vt::test::run_event_loop_for(10ms);
  // Two earlier restores are recorded; they are dropped so that an empty list can prove no new
  // call.
  recovery->restored.clear();
  frame->restore_selected_session();
  // This is the decisive check: restore_result is still false, so the failure sentence would be
  // spoken even if the state had been handed on.
  EXPECT_TRUE(recovery->restored.empty());
  EXPECT_EQ(last_spoken(), _("sessions_restore_failed"));
}

TEST_F(SessionControllerTest, DeleteAndDeleteAllAskFirst) {
  frame->clear_saved_sessions();
  EXPECT_EQ(spoken, std::vector<std::string>{_("sessions_no_saved")});
  EXPECT_TRUE(questions.empty());

  for (const char* name : {"A", "B", "C"})
    ASSERT_TRUE(data->save_playback_session(name, snapshot_with_title(name)));
  vt::ui::SessionsPanel* page = sessions_page();
  ASSERT_NE(page, nullptr);
  // Read from the store instead of assumed; it is the selected row's name, which the question and
  // the final sentence must both carry.
  const std::string first = stored_names().front();
  spoken.clear();
  yes = false;
  frame->delete_selected_session();
  EXPECT_EQ(questions.back(),
            _("sessions_delete_title") + ": " + _("sessions_delete_confirm", {{"name", first}}));
  EXPECT_EQ(icons.back(), vt::ui::MessageIcon::question);
  EXPECT_TRUE(spoken.empty());
  // Answering no leaves all three sessions in place and says nothing.
  EXPECT_EQ(stored_names().size(), 3u);
  yes = true;
  frame->delete_selected_session();
  EXPECT_EQ(last_spoken(), _("sessions_deleted", {{"name", first}}));
  EXPECT_EQ(stored_names().size(), 2u);
  EXPECT_EQ(page->sessions_list_ctrl->GetItemCount(), 2);

  yes = false;
  frame->clear_saved_sessions();
  // The count in the question is the number of sessions left: three were saved and one has been
  // deleted.
  EXPECT_EQ(questions.back(), _("sessions_clear_title") + ": " + _("sessions_clear_confirm", {{"count", 2}}));
  // Deleting every session is told apart by its warning icon.
  EXPECT_EQ(icons.back(), vt::ui::MessageIcon::warning);
  EXPECT_EQ(stored_names().size(), 2u);
  yes = true;
  frame->clear_saved_sessions();
  EXPECT_EQ(last_spoken(), _("sessions_cleared"));
  EXPECT_TRUE(stored_names().empty());
  EXPECT_EQ(page->sessions_list_ctrl->GetItemCount(), 0);
  EXPECT_EQ(vt::from_wx(page->info_label->GetLabel()), _("sessions_empty_hint"));
}

TEST_F(SessionControllerTest, ExportThenImportBringsTheSessionsAndTheQueueBack) {
  // Nothing to export: no dialog.
  frame->export_saved_sessions();
  frame->export_queue();
  // One sentence from each call, in call order, which also shows that the sessions and the queue
  // are judged empty separately.
  EXPECT_EQ(spoken, (std::vector<std::string>{_("sessions_no_saved"), _("queue_nothing_to_save")}));
  EXPECT_TRUE(choices.empty());

  ASSERT_TRUE(data->save_playback_session("Ünïcode", snapshot_with_title("Café")));
  ASSERT_TRUE(data->save_playback_session("Plain", snapshot_with_title("Song")));
  const auto sessions_file = files.path() / "sessions.json";
  chosen = sessions_file.string();
  frame->export_saved_sessions();
  EXPECT_EQ(last_spoken(), _("sessions_exported", {{"count", 2}}));
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(choices[0].title, _("sessions_export_dialog_title"));
  EXPECT_EQ(choices[0].wildcard, _("sessions_backup_filter"));
  EXPECT_TRUE(choices[0].save);
  EXPECT_EQ(choices[0].default_file, "Vellumtide sessions.json");
  const std::string text = vt::test::read_file(sessions_file);
  // The 14 characters are the brace, the line break, two spaces, the quoted key of eight, the
  // colon and a space. This also fixes "format" as the first key.
  EXPECT_EQ(text.substr(0, 14), "{\n  \"format\": ") << "indented by two spaces";
  EXPECT_NE(text.find("Ünïcode"), std::string::npos) << "non-ASCII written as itself";
  EXPECT_EQ(text.back(), '}') << "no line break after the last bracket";

  (void)data->clear_playback_sessions();
  vt::ui::SessionsPanel* page = sessions_page();
  frame->import_saved_sessions();
  EXPECT_EQ(last_spoken(), _("sessions_imported", {{"count", 2}}));
  EXPECT_FALSE(choices.back().save);
  // A dialog that opens a file proposes no name, unlike the export dialog.
  EXPECT_EQ(choices.back().default_file, "");
  EXPECT_EQ(stored_names().size(), 2u);
  EXPECT_EQ(page->sessions_list_ctrl->GetItemCount(), 2);

  // The queue, videos only, in order; an import replaces the queue whole.
  for (const char* id : {"aaaaaaaaaa1", "aaaaaaaaaa2", "aaaaaaaaaa3"})
    ASSERT_TRUE(playlist().add_to_queue(id, std::string("Title ") + id));
  const auto queue_file = files.path() / "queue.json";
  chosen = queue_file.string();
  frame->export_queue();
  EXPECT_EQ(last_spoken(), _("queue_exported", {{"count", 3}}));
  EXPECT_EQ(choices.back().default_file, "Vellumtide queue.json");
  EXPECT_EQ(choices.back().wildcard, _("queue_backup_filter"));
  playlist().clear_queue();
  // An entry that is not in the file: a merge would give four items, a replacement gives three.
  ASSERT_TRUE(playlist().add_to_queue("zzzzzzzzzzz", "Old entry"));
  // Builds the Queue page before the import, so the row count below checks that a page already
  // open is refilled.
  frame->focus_tab("queue");
  frame->import_queue();
  EXPECT_EQ(last_spoken(), _("queue_imported", {{"count", 3}}));
  const auto restored = playlist().get_queue();
  ASSERT_EQ(restored.size(), 3u);
  EXPECT_EQ(restored[0]["id"], "aaaaaaaaaa1");
  EXPECT_EQ(restored[2]["title"], "Title aaaaaaaaaa3");
  // The third status bar field shows the queue length and has to follow an import as well.
  EXPECT_EQ(vt::from_wx(frame->GetStatusBar()->GetStatusText(2)), _("status_queue", {{"count", 3}}));
  auto* queue_page = dynamic_cast<vt::ui::QueuePanel*>(frame->built_page("queue"));
  ASSERT_NE(queue_page, nullptr);
  EXPECT_EQ(queue_page->queue_list_ctrl->GetItemCount(), 3);

  // A cancelled dialog changes and says nothing.
  chosen.reset();
  spoken.clear();
  frame->import_queue();
  frame->export_queue();
  frame->import_saved_sessions();
  frame->export_saved_sessions();
  EXPECT_TRUE(spoken.empty());
  EXPECT_EQ(playlist().get_queue_length(), 3u);
}

// An imported video without a title or a channel keeps them missing: the queue shows
// "not_applicable" for them, and its removal names it "unknown_video", never an empty text.
TEST_F(SessionControllerTest, AnImportedVideoWithoutTitleOrChannelIsShownAndNamedAsUnknown) {
  // The first item has no title; the second has a number as its title, which is treated as missing
  // and does not make the item unusable, so both count as imported.
  const auto queue_file = files.write_file(
      "queue.json",
      R"({"format": "vellumtide.queue", "queue": [{"id": "aaaaaaaaaa1"}, {"id": "aaaaaaaaaa2", "title": 5}]})");
  chosen = queue_file.string();
  frame->focus_tab("queue");
  frame->import_queue();
  ASSERT_EQ(last_spoken(), _("queue_imported", {{"count", 2}}));
  auto* queue_page = dynamic_cast<vt::ui::QueuePanel*>(frame->built_page("queue"));
  ASSERT_NE(queue_page, nullptr);
  ASSERT_EQ(queue_page->queue_list_ctrl->GetItemCount(), 2);
  // Column 1 is the title and column 2 the channel.
  for (long row : {0L, 1L}) {
    EXPECT_EQ(queue_page->queue_list_ctrl->OnGetItemText(row, 1), _("not_applicable")) << row;
    EXPECT_EQ(queue_page->queue_list_ctrl->OnGetItemText(row, 2), _("not_applicable")) << row;
  }
  // Removed through the controller, because the sentence it speaks is what is checked.
  ASSERT_TRUE(queue->remove(0));
  EXPECT_EQ(last_spoken(), _("queue_removed", {{"title", _("unknown_video")}}));
}

// A file is replaced only once the new one is whole: a failure at any step leaves the old one.
TEST_F(SessionControllerTest, AnExportThatFailsHalfWayLeavesTheOldFile) {
  // Both exports need something to write; with nothing stored or queued they would stop before the
  // file dialog and reach no write step.
  ASSERT_TRUE(data->save_playback_session("A", snapshot_with_title("A")));
  ASSERT_TRUE(playlist().add_to_queue("aaaaaaaaaa1", "A"));
  const auto path = files.write_file("backup.json", "the old backup");
  chosen = path.string();
  for (const auto step : {vt::platform::WriteStep::WriteData, vt::platform::WriteStep::SyncFile,
                          vt::platform::WriteStep::Rename}) {
    // The hook reads this on each write, so both exports of a round fail at the same step while
    // aiming at the same existing file.
    failing_step = step;
    frame->export_saved_sessions();
    EXPECT_EQ(last_spoken(), _("sessions_export_failed"));
    frame->export_queue();
    EXPECT_EQ(last_spoken(), _("queue_export_failed"));
    EXPECT_EQ(vt::test::read_file(path), "the old backup");
  }
  // Each regular file in the folder adds one, so 1 means that backup.json is alone there.
  std::size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(files.path())) left += entry.is_regular_file();
  EXPECT_EQ(left, 1u) << "no temporary file is left behind";
  EXPECT_NE(error_log().find("Failed to export playback sessions"), std::string::npos) << error_log();
  EXPECT_NE(error_log().find("Failed to export queue"), std::string::npos) << error_log();
}

TEST_F(SessionControllerTest, FilesThatAreNoBackupAreRefusedAndChangeNothing) {
  ASSERT_TRUE(playlist().add_to_queue("aaaaaaaaaa1", "Kept"));
  // Each text goes through both imports, so a row names two sentences. Text that does not parse,
  // the byte-order mark included, is "invalid" for the queue but "failed" for the sessions; a
  // document that parses with the wrong format is "invalid" for both.
  const struct {
    const char* name;
    std::string text;
    const char* queue_key;
    const char* sessions_key;
  } cases[] = {
      {"not JSON", "not json", "queue_import_invalid", "sessions_import_failed"},
      {"a byte-order mark", "\xEF\xBB\xBF{\"format\": \"vellumtide.queue\", \"queue\": []}",
       "queue_import_invalid", "sessions_import_failed"},
      {"another document", R"({"format": "something.else", "queue": [], "sessions": []})",
       "queue_import_invalid", "sessions_import_invalid"},
      {"no usable item",
       R"({"format": "vellumtide.queue", "queue": [{"id": "x"}, {"id": "PL1", "type": "playlist"}]})",
       "queue_import_invalid", "sessions_import_invalid"},
  };
  for (const auto& c : cases) {
    // Puts the row's name into the message of a failed expectation.
    SCOPED_TRACE(c.name);
    chosen = files.write_file("file.json", c.text).string();
    frame->import_queue();
    EXPECT_EQ(last_spoken(), _(c.queue_key));
    frame->import_saved_sessions();
    EXPECT_EQ(last_spoken(), _(c.sessions_key));
  }
  // The one item queued at the start is still there after the refused imports.
  EXPECT_EQ(playlist().get_queue_length(), 1u);
  EXPECT_TRUE(stored_names().empty());

  // A file that cannot be read is a failure, logged.
  chosen = (files.path() / "missing.json").string();
  frame->import_queue();
  EXPECT_EQ(last_spoken(), _("queue_import_failed"));
  EXPECT_NE(error_log().find("Failed to import queue"), std::string::npos) << error_log();
  EXPECT_EQ(playlist().get_queue_length(), 1u);
}

// An import into a full sessions list replaces none of the user's sessions, and says so, with
// one session left out told in the singular.
TEST_F(SessionControllerTest, AnImportIntoAFullListSaysWhyNothingWasImported) {
  // The names are numbered because saving under a name already stored replaces that session, and
  // the list would not fill up.
  for (int i = 0; i < vt::config::MAX_PLAYBACK_SESSIONS; ++i)
    ASSERT_TRUE(data->save_playback_session("Mine " + std::to_string(i), snapshot_with_title("Mine")));
  struct Case {
    std::vector<std::string> names;  ///< the sessions of the backup
    std::string left_out_said;
  };
  // One and two sessions left out use different translation keys, so both are needed to cover the
  // singular and the plural.
  const Case cases[] = {
      {{"New one"}, _("sessions_import_list_full_one", {{"left_out", 1}})},
      {{"New one", "New two"}, _("sessions_import_list_full", {{"left_out", 2}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.size());
    Record sessions = Record::array();
    for (const std::string& name : c.names)
      sessions.push_back(Record{{"name", name}, {"payload", snapshot_with_title(name)}});
    const Record backup{{"format", "vellumtide.playback_sessions"}, {"sessions", sessions}};
    chosen = files.write_file("sessions.json", backup.dump()).string();
    frame->import_saved_sessions();
    // The usual count comes first, here 0, followed by a space and the reason. The backup has no
    // format_version, and that alone does not get it refused.
    EXPECT_EQ(last_spoken(), _("sessions_imported", {{"count", 0}}) + " " + c.left_out_said);
    const auto names = stored_names();
    // The list is as full as before, which the second case depends on too.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(vt::config::MAX_PLAYBACK_SESSIONS));
    EXPECT_EQ(std::count(names.begin(), names.end(), "New one"), 0);
  }
}

// A session of a backup whose snapshot this program could not have written is skipped and
// counted; the others are stored as checked.
TEST_F(SessionControllerTest, HostileSessionsAreSkippedAndCounted) {
  Record local_file = snapshot_with_title("Local file");
  local_file["current"]["id"] = nullptr;
  local_file["current"]["source_url"] = "file:///etc/passwd";
  Record later = snapshot_with_title("Later version");
  // Everything else in this snapshot is valid, so the version number alone causes the skip.
  later["version"] = 2;
  Record good = snapshot_with_title("Good");
  // An out-of-range volume does not cost the session: it is stored with the volume lowered to the
  // maximum, and the unknown field set below is left out.
  good["settings"]["volume"] = 5000;
  good["current"]["extra"] = "dropped";
  // Of five entries "Good" is stored. The local address, version 2, the empty name and the entry
  // that is not an object are skipped, giving a count of 1 and 4 skipped.
  const Record backup{
      {"format", "vellumtide.playback_sessions"},
      {"format_version", 1},
      {"sessions", Record::array({Record{{"name", "Good"}, {"payload", good}},
                                  Record{{"name", "Local"}, {"payload", local_file}},
                                  Record{{"name", "Later"}, {"payload", later}},
                                  Record{{"name", ""}, {"payload", good}}, "not a session"})}};
  chosen = files.write_file("sessions.json", backup.dump()).string();
  frame->import_saved_sessions();
  EXPECT_EQ(last_spoken(), _("sessions_imported_skipped", {{"count", 1}, {"skipped", 4}}));
  const auto stored = data->get_playback_sessions();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["name"], "Good");
  EXPECT_EQ(stored[0]["payload"]["settings"]["volume"], vt::config::MAX_PLAYER_VOLUME);
  EXPECT_FALSE(stored[0]["payload"]["current"].contains("extra"));

  // Nothing usable at all: refused as no sessions backup.
  const Record bad{{"format", "vellumtide.playback_sessions"},
                   {"sessions", Record::array({Record{{"name", "Local"}, {"payload", local_file}}})}};
  chosen = files.write_file("bad.json", bad.dump()).string();
  frame->import_saved_sessions();
  EXPECT_EQ(last_spoken(), _("sessions_import_invalid"));
  // The refused file leaves the "Good" session from the first import in place.
  EXPECT_EQ(data->get_playback_sessions().size(), 1u);

  // One session left out is said in the singular.
  const Record one_bad{{"format", "vellumtide.playback_sessions"},
                       {"format_version", 1},
                       {"sessions", Record::array({Record{{"name", "Good too"}, {"payload", good}},
                                                   Record{{"name", "Later"}, {"payload", later}}})}};
  chosen = files.write_file("one-bad.json", one_bad.dump()).string();
  frame->import_saved_sessions();
  EXPECT_EQ(last_spoken(), _("sessions_imported_skipped_one", {{"count", 1}, {"skipped", 1}}));
}

// What a queue file or a sessions backup names comes in as one line of plain text: no bell, no
// screen clear, no direction mark and no line feed reaches the lists; a title of nothing else
// is no title.
TEST_F(SessionControllerTest, ImportedTitlesAndNamesLoseTheirHiddenCharacters) {
  // An escape sequence is removed whole, not just its first character, and a line break becomes a
  // space. "First", line feed, "line", bell, space, the sequence, the direction mark and "end"
  // give "First line end"; a carriage return with its line feed gives one space, as in "Chan nel".
  const Record queue_backup{
      {"format", "vellumtide.queue"},
      {"queue", Record::array({Record{{"id", "aaaaaaaaaa1"},
                                      {"title", "First\nline\x07 \x1b[2J\u202Eend"},
                                      {"channel", "Chan\r\nnel"}},
                               Record{{"id", "aaaaaaaaaa2"}, {"title", " \u202E\x07\x1b[31m\n\u2066 "}}})}};
  chosen = files.write_file("queue.json", queue_backup.dump()).string();
  frame->focus_tab("queue");
  frame->import_queue();
  ASSERT_EQ(last_spoken(), _("queue_imported", {{"count", 2}}));
  auto* queue_page = dynamic_cast<vt::ui::QueuePanel*>(frame->built_page("queue"));
  ASSERT_NE(queue_page, nullptr);
  // The second item loses its whole title and still comes in, because its id is usable.
  ASSERT_EQ(queue_page->queue_list_ctrl->GetItemCount(), 2);
  EXPECT_EQ(queue_page->queue_list_ctrl->OnGetItemText(0, 1), "First line end");
  EXPECT_EQ(queue_page->queue_list_ctrl->OnGetItemText(0, 2), "Chan nel");
  EXPECT_EQ(queue_page->queue_list_ctrl->OnGetItemText(1, 1), _("not_applicable"));

  Record sessions = Record::array();
  // The fourth name consists of hidden characters alone, so nothing is left of it and its session
  // is not stored: four go in and three come out.
  for (const std::string name : {"Bell\a and \x1b[2Jclear", "\u202Eesrever", "Two\nlines", "\a\u202E\n"})
    sessions.push_back(Record{{"name", name}, {"payload", snapshot_with_title("T")}});
  chosen = files
               .write_file("sessions.json", Record{{"format", "vellumtide.playback_sessions"},
                                                   {"format_version", 1},
                                                   {"sessions", sessions}}
                                                .dump())
               .string();
  frame->import_saved_sessions();
  std::vector<std::string> names;
  for (const Record& stored : data->get_playback_sessions()) names.push_back(stored["name"]);
  // Sorted so that the check does not depend on the stored order. Capitals sort before small
  // letters, which puts "esrever" last.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Bell and clear", "Two lines", "esrever"}));
}

}  // namespace
