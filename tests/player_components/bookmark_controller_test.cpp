// SPDX-License-Identifier: MIT
// Bookmarks of the playing video over a headless player and a temporary database: the position
// rules, adding with a label (trimmed, or the default one; a cancel stores nothing; one bookmark
// per second), the decided fault of a track that changes while the label prompt is open (the
// bookmark stays with the video it was asked for), and the real modal list: its rows, Jump by
// key with the seek sent, a seek that fails kept open and said, and deleting rows by key.
#include "player_components/bookmark_controller.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>

#include <functional>

#include "core/translations.h"
#include "headless_player.h"
#include "persistence/data_manager.h"
#include "player_components/bookmarks_dialog.h"
#include "support/gui_support.h"
#include "support/temp_env.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
using vt::player::BookmarkController;
using vt::player::BookmarksDialog;

// One recorded call of the label prompt, filled in the order message, title, value by the braces
// in the prompt lambda.
struct Prompted {
  std::string message, title, value;
};

// A test calls make_player first, because player_ and data_ start out null, then play to set what
// is playing. It sets answer_ before an add and reads the outcome from prompted_, last_spoken or
// the database.
class BookmarkTest : public ::testing::Test {
 protected:
  ~BookmarkTest() override {
    // The database's writer first: the player's end waits for every spawned thread.
    if (data_) data_->shutdown();
    // Members are destroyed in reverse order of declaration, so without this reset prompted_,
    // answer_ and while_prompting_ would go before the player, whose controller holds a prompt
    // lambda that reaches them through this.
    player_.reset();
  }

  // The database is created before the player because the dependency lambda hands out data_.get().
  // With false, data_ stays null and the controller works without a store; helpers that read data_
  // need true.
  void make_player(bool with_database = true) {
    if (with_database) data_ = std::make_unique<vt::persistence::DataManager>();
    player_ = std::make_unique<vt::test::HeadlessPlayer>(
        vt::player::ControllerFactory{}, vt::player::ControllerFactory{}, nullptr,
        [this](vt::player::PlayerDependencies& deps, vt::player::ControllerFactories& factories) {
          deps.data_manager = data_.get();
          // The bookmark slot gets a factory that builds the real controller, with the prompt
          // replaced by a lambda that answers at once.
          factories[static_cast<std::size_t>(vt::player::ControllerSlot::BookmarkController)] =
              [this](vt::player::PlayerCore& player, const std::shared_ptr<vt::player::MpvLayer>&) {
                return std::make_unique<BookmarkController>(
                    player,
                    [this](wxWindow*, const std::string& message, const std::string& title,
                           const std::string& value) -> std::optional<std::string> {
                      prompted_.push_back({message, title, value});
                      // Runs after the request is recorded and before the answer is returned, so
                      // whatever it changes happens while the prompt counts as open.
                      if (while_prompting_) while_prompting_();
                      // An empty optional stands for a cancelled prompt, an empty or blank string
                      // for a confirmed one without a label.
                      return answer_;
                    });
              };
        });
  }
  // Puts the player in the state of a loaded video at the given second. Calling it again with the
  // same id only moves the position.
  void play(const std::string& video_id, const std::string& title, double position) {
    auto& state = player_->hub->state;
    state.is_loading = false;
    // An empty id becomes nullopt, which is how a test says that no video is loaded.
    state.current_video_id.set(video_id.empty() ? std::nullopt : std::optional<std::string>(video_id));
    state.current_title.set(title);
    // The core's properties map is guarded by this mutex, which the fake's get_property takes too.
    std::lock_guard lock(player_->core->mutex);
    player_->core->properties["time-pos"] = position;
  }
  BookmarkController& bookmarks() {
    return player_->hub->controller<BookmarkController>(vt::player::ControllerSlot::BookmarkController);
  }
  std::string last_spoken() {
    const auto all = player_->spoken_copy();
    return all.empty() ? std::string() : all.back();
  }
  // Gives each stored bookmark as "seconds label", for example "95 Verse". A missing position
  // would show as -1 instead of passing unnoticed.
  std::vector<std::string> stored_labels(const std::string& video_id) {
    std::vector<std::string> labels;
    for (const Record& row : data_->get_playback_bookmarks(video_id))
      labels.push_back(std::to_string(row.value("position_seconds", -1)) + " " + row.value("label", ""));
    return labels;
  }
  /// Opens the list and hands the modal dialog to `action` from inside its loop.
  void with_dialog(const std::function<void(BookmarksDialog&)>& action) {
    // Without this flag a show_dialog that returned early would skip the action, and the
    // expectations inside it would pass unchecked.
    bool ran = false;
    // Set up before show_dialog, since that call does not return until the modal loop has ended.
    vt::test::ModalDialogAnswer answer([&](wxDialog& dialog) {
      ran = true;
      auto* bookmarks_dialog = dynamic_cast<BookmarksDialog*>(&dialog);
      ASSERT_NE(bookmarks_dialog, nullptr);
      action(*bookmarks_dialog);
      if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);  // whatever the action left open
    });
    bookmarks().show_dialog();
    EXPECT_TRUE(ran) << "no dialog was shown";
  }
  static std::vector<std::string> rows(const BookmarksDialog& dialog) {
    std::vector<std::string> texts;
    for (unsigned int i = 0; i < dialog.list_box->GetCount(); ++i)
      texts.push_back(dialog.list_box->GetString(i).utf8_string());
    return texts;
  }

  // Declared first, so the temporary data folder is set up before the database and the player
  // exist and outlives both.
  vt::test::TempAppData app_;
  std::unique_ptr<vt::persistence::DataManager> data_;
  std::unique_ptr<vt::test::HeadlessPlayer> player_;
  std::vector<Prompted> prompted_;
  std::optional<std::string> answer_;
  std::function<void()> while_prompting_;
};

TEST_F(BookmarkTest, ThePositionIsTheCoresWholeSecondElseTheLastKnownOne) {
  make_player();
  play("vid1", "First", 12.9);
  EXPECT_EQ(bookmarks().current_position_seconds(), 12);
  // The expected 0 shows that a slightly negative time is not rounded down to -1.
  play("vid1", "First", -0.4);
  EXPECT_EQ(bookmarks().current_position_seconds(), 0);
  player_->hub->state.last_known_position = 95;
  {
    // The lock lives in its own block because the mutex is not recursive: a core read made while
    // it is held would deadlock.
    std::lock_guard lock(player_->core->mutex);
    player_->core->properties.erase("time-pos");  // nothing playing: the core has no position
  }
  EXPECT_EQ(bookmarks().current_position_seconds(), 95);
  // With no core at all the same fallback applies as with a core that has no position.
  player_->hub->state.mpv.set(nullptr);
  EXPECT_EQ(bookmarks().current_position_seconds(), 95);
}

TEST_F(BookmarkTest, AddingAsksForALabelAndStoresIt) {
  make_player();
  player_->hub->state.is_loading = true;
  bookmarks().add_current();
  EXPECT_EQ(last_spoken(), _("player_no_video_loaded"));
  EXPECT_TRUE(prompted_.empty());

  // 95.7 counts as second 95, which is 1 minute 35, hence "1:35" in the suggested label and the
  // spoken text.
  play("vid1", "First video", 95.7);
  answer_ = "  Chorus  ";
  bookmarks().add_current();
  ASSERT_EQ(prompted_.size(), 1u);
  EXPECT_EQ(prompted_[0].message, _("bookmark_label_prompt"));
  EXPECT_EQ(prompted_[0].title, _("bookmark_add_title"));
  EXPECT_EQ(prompted_[0].value, _("bookmark_default_label", {{"time", "1:35"}}));
  EXPECT_EQ(last_spoken(), _("bookmark_added", {{"time", "1:35"}}));

  // Cancelled: nothing stored or said. Blank: the default label. The same second: replaced.
  const std::size_t said = player_->spoken_copy().size();
  // The number of messages is compared, not the last text, because the last text would still be
  // the one from the first add.
  answer_.reset();
  bookmarks().add_current();
  EXPECT_EQ(player_->spoken_copy().size(), said);
  // 3725 is 3600 + 2 * 60 + 5, so the default label carries "1:02:05".
  play("vid1", "First video", 3725.2);
  answer_ = "   ";
  bookmarks().add_current();
  // 95.1 and the earlier 95.7 share second 95, so "Verse" takes the place of "Chorus". The rows
  // come back by position, not by the time they were added.
  play("vid1", "First video", 95.1);
  answer_ = "Verse";
  bookmarks().add_current();
  EXPECT_EQ(
      stored_labels("vid1"),
      (std::vector<std::string>{"95 Verse", "3725 " + _("bookmark_default_label", {{"time", "1:02:05"}})}));
  for (bool interrupt : player_->interrupts) EXPECT_FALSE(interrupt);
}

TEST_F(BookmarkTest, ATrackChangeWhileThePromptIsOpenKeepsTheBookmarkOnItsVideo) {
  make_player();
  play("vid1", "First video", 42);
  answer_ = "Here";
  // The id, title and position must be taken before the prompt opens. Read afterwards, they would
  // give vid2 at second 7 instead of vid1 at 42.
  while_prompting_ = [this] { play("vid2", "Second video", 7); };
  bookmarks().add_current();
  const auto stored = data_->get_playback_bookmarks("vid1");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].value("title", ""), "First video");
  EXPECT_EQ(stored[0].value("position_seconds", -1), 42);
  EXPECT_TRUE(data_->get_playback_bookmarks("vid2").empty());
  EXPECT_EQ(last_spoken(), _("bookmark_added", {{"time", "0:42"}}));
}

TEST_F(BookmarkTest, AStoreThatFailsSaysSo) {
  // No database is made, so the add gets as far as the prompt and its answer and then has nowhere
  // to store it.
  make_player(false);
  play("vid1", "First video", 10);
  answer_ = "Label";
  bookmarks().add_current();
  EXPECT_EQ(last_spoken(), _("bookmark_add_failed"));
}

TEST_F(BookmarkTest, TheListShowsTheRowsAndJumpsByKey) {
  make_player();
  play("", "", 0);
  bookmarks().show_dialog();
  EXPECT_EQ(last_spoken(), _("player_no_video_loaded"));
  play("vid1", "First video", 10);
  // A video without bookmarks gets a spoken message instead of an empty list, so no dialog answer
  // is prepared here.
  bookmarks().show_dialog();
  EXPECT_EQ(last_spoken(), _("bookmarks_none"));

  // Added out of order and with one empty label, to show that the list sorts by position and
  // displays the default label for the blank one.
  ASSERT_TRUE(data_->add_playback_bookmark("vid1", "First video", 3725, "Chorus"));
  ASSERT_TRUE(data_->add_playback_bookmark("vid1", "First video", 0, ""));
  player_->hub->state.is_loading = true;  // the list opens while loading too
  with_dialog([&](BookmarksDialog& dialog) {
    EXPECT_EQ(dialog.GetTitle().utf8_string(), _("bookmarks_dialog_title"));
    EXPECT_EQ(rows(dialog),
              (std::vector<std::string>{"0:00 - " + _("bookmark_default_label", {{"time", "0:00"}}),
                                        "1:02:05 - Chorus"}));
    EXPECT_EQ(dialog.list_box->GetSelection(), 0);
    dialog.list_box->SetSelection(1);
    vt::test::send_key(dialog.list_box, WXK_RETURN);
  });
  // The selected row's stored second is sent as an absolute seek, so the position of 10 set
  // earlier plays no part.
  EXPECT_EQ(player_->commands().back(), "('seek', 3725, 'absolute')");
  EXPECT_EQ(last_spoken(), _("bookmark_jumped", {{"time", "1:02:05"}}));
}

TEST_F(BookmarkTest, AJumpThatCannotSeekSaysSoAndKeepsTheList) {
  make_player();
  play("vid1", "First video", 10);
  ASSERT_TRUE(data_->add_playback_bookmark("vid1", "First video", 30, "Intro"));
  // From here the fake core records each command and then throws, which is how the seek fails.
  player_->core->command_failure = "core not ready";
  // Starts at a value that differs from wxID_CANCEL, so the final check proves that Escape ended
  // the dialog. It is read inside the action, before with_dialog could close the dialog itself.
  int ended = -1;
  with_dialog([&](BookmarksDialog& dialog) {
    vt::test::press_button(dialog.jump_button);
    EXPECT_EQ(last_spoken(), _("bookmark_jump_failed", {{"time", "0:30"}}));
    EXPECT_TRUE(dialog.IsModal()) << "still open";
    dialog.list_box->SetSelection(wxNOT_FOUND);
    vt::test::press_button(dialog.jump_button);
    EXPECT_EQ(last_spoken(), _("not_item_selected"));
    vt::test::send_key(dialog.list_box, WXK_ESCAPE);
    ended = dialog.ended_with();
  });
  EXPECT_EQ(ended, wxID_CANCEL);
}

TEST_F(BookmarkTest, DeletingRowsByKeyKeepsTheListUntilTheLastOne) {
  make_player();
  play("vid1", "First video", 10);
  for (int position : {10, 20, 30})
    ASSERT_TRUE(data_->add_playback_bookmark("vid1", "First video", position, "At"));
  with_dialog([&](BookmarksDialog& dialog) {
    dialog.list_box->SetSelection(1);
    vt::test::send_key(dialog.list_box, WXK_DELETE);
    EXPECT_EQ(last_spoken(), _("bookmark_deleted"));
    EXPECT_EQ(rows(dialog), (std::vector<std::string>{"0:10 - At", "0:30 - At"}));
    // The selection keeps its index: with 0:20 gone, index 1 is now 0:30.
    EXPECT_EQ(dialog.list_box->GetSelection(), 1) << "the former third row";
    // Deleting index 1 again leaves only 0:10, so the selection has to fall back to index 0.
    vt::test::send_key(dialog.list_box, WXK_DELETE);
    EXPECT_EQ(dialog.list_box->GetSelection(), 0) << "the new last row";

    // Deleted behind the dialog's back: the delete removes nothing and the row stays.
    ASSERT_TRUE(data_->delete_playback_bookmark(data_->get_playback_bookmarks("vid1").at(0).value("id", 0)));
    vt::test::send_key(dialog.list_box, WXK_DELETE);
    EXPECT_EQ(last_spoken(), _("bookmark_delete_failed"));
    EXPECT_EQ(dialog.list_box->GetCount(), 1u);
  });
  // The earlier deletions emptied the store, so this is the only row and its deletion ends the
  // dialog with wxID_OK, not the wxID_CANCEL that with_dialog would use.
  ASSERT_TRUE(data_->add_playback_bookmark("vid1", "First video", 40, "Only"));
  int ended = -1;
  with_dialog([&](BookmarksDialog& dialog) {
    vt::test::press_button(dialog.delete_button);
    ended = dialog.ended_with();
  });
  EXPECT_EQ(ended, wxID_OK) << "the last row gone closes the list";
  EXPECT_TRUE(data_->get_playback_bookmarks("vid1").empty());
}

}  // namespace
