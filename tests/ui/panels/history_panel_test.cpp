// SPDX-License-Identifier: MIT
// The History page in a real window over a real database in a private folder: both histories
// listed newest first, the row commands, Delete, clearing after the question, a history type
// known by its position, and a failing database said instead of thrown. The page reads on a
// worker whose rows come through the event loop, so each refill is waited for.
#include "ui/panels/history_panel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <algorithm>

#include "core/translations.h"
#include "persistence/persistence_test_support.h"
#include "support/fake_list_page_host.h"
#include "support/gui_support.h"
#include "ui/panels/database_lists_store.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;

class HistoryPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written oldest first: each write is a second later on the test clock.
    db.data->add_search_query("cats", "videos", false);
    db.data->add_search_query("https://www.youtube.com/watch?v=abcDEF12345", "auto", false);
    db.data->add_search_query("lofi", "playlists", false);
    db.data->add_playback_item("v1", "First", "Chan", 30, false);
    db.data->add_playback_item("v2", "Second &amp; more", "Chan", 0, false);
    frame = new wxFrame(nullptr, wxID_ANY, "History test");
    panel = new vt::ui::HistoryPanel(frame, host, std::make_shared<vt::ui::DatabaseListsStore>(data));
    list = panel->history_list_ctrl();
    frame->Show();
  }
  void TearDown() override {
    frame->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  void choose(int position) {
    wxChoice* choice = panel->history_type_choice();
    choice->SetSelection(position);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(position);
    event.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(event);
    settle();
  }
  /// Waits until the rows of the last refill asked for are shown.
  void settle() {
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !panel->is_filling(); }));
  }
  void fill() {
    panel->PopulateList();
    settle();
  }
  std::vector<std::string> column(int index) const {
    std::vector<std::string> texts;
    for (long row = 0; row < list->GetItemCount(); ++row) texts.push_back(list->OnGetItemText(row, index));
    return texts;
  }
  std::string header(unsigned int index) const { return vt::from_wx(list->GetColumn(index)->GetTitle()); }
  void put_cursor(long row) {
    list->UnselectAll();
    list->Select(row);
    list->Focus(row);
  }
  std::vector<std::string> spoken() const { return host.spoken(); }

  vt::test::DatabaseFixture db;
  std::shared_ptr<vt::persistence::DataManager> data{db.data.get(), [](vt::persistence::DataManager*) {}};
  vt::test::FakeListPageHost host;
  wxFrame* frame = nullptr;
  vt::ui::HistoryPanel* panel = nullptr;
  vt::ui::GenericHistoryListCtrl* list = nullptr;
};

TEST_F(HistoryPanelTest, ListsEitherHistoryNewestFirstWithItsColumnsAndNames) {
  // Built, not filled: no rows, no cell text, the page's own label.
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(vt::strip_mnemonic_markers(vt::from_wx(panel->history_list_label()->GetLabel())),
            _("hist_panel_label"));
  EXPECT_EQ(panel->history_type_choice()->GetSelection(), vt::ui::HistoryPanel::SEARCH_HISTORY_CHOICE);

  fill();
  EXPECT_EQ(column(0), (std::vector<std::string>{"lofi", "Video link", "cats"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"Playlists", "Auto", "Videos"}));
  EXPECT_EQ(list->OnGetItemText(0, 2).size(), 16u) << list->OnGetItemText(0, 2);
  EXPECT_EQ(header(0), _("hist_column_query"));
  EXPECT_EQ(header(2), _("hist_column_date"));
  EXPECT_TRUE(list->GetColumn(3)->IsHidden());
  EXPECT_EQ(vt::from_wx(list->GetName()).rfind(_("accessible_search_history") + " Alt+", 0), 0u)
      << vt::from_wx(list->GetName());
  EXPECT_EQ(vt::strip_mnemonic_markers(vt::from_wx(panel->history_list_label()->GetLabel())),
            _("hist_recent_searches"));
  EXPECT_EQ(vt::strip_mnemonic_markers(vt::from_wx(panel->clear_button()->GetLabel())),
            _("hist_clear_search_button"));
  EXPECT_FALSE(panel->shows_playback_history());
  // After the event loop turns, the first row is selected.
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFirstSelected() == 0; }));

  choose(vt::ui::HistoryPanel::PLAYBACK_HISTORY_CHOICE);
  EXPECT_TRUE(panel->shows_playback_history());
  EXPECT_EQ(column(0), (std::vector<std::string>{"Second & more", "First"}));
  EXPECT_EQ(column(3), (std::vector<std::string>{_("position_start"), "00:30"}));
  EXPECT_EQ(column(4), (std::vector<std::string>{"v2", "v1"}));
  EXPECT_EQ(header(3), _("hist_column_last_pos"));
  EXPECT_FALSE(list->GetColumn(3)->IsHidden());
  EXPECT_TRUE(list->GetColumn(4)->IsHidden());
  EXPECT_EQ(vt::from_wx(list->GetName()).rfind(_("accessible_playback_history") + " Alt+", 0), 0u)
      << vt::from_wx(list->GetName());
  EXPECT_EQ(vt::strip_mnemonic_markers(vt::from_wx(panel->history_list_label()->GetLabel())),
            _("hist_recent_played"));

  // Each refill reads the database again: a search run since is at the top.
  db.data->add_search_query("new", "videos", false);
  choose(vt::ui::HistoryPanel::SEARCH_HISTORY_CHOICE);
  EXPECT_EQ(column(0).front(), "new");
  EXPECT_TRUE(spoken().empty());
}

TEST_F(HistoryPanelTest, EnterAndActivationReplayASearchOrPlayAVideo) {
  fill();
  put_cursor(2);
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN));
  EXPECT_TRUE(vt::test::send_key(list, WXK_NUMPAD_ENTER, true));  // Shift changes nothing here
  // Activation acts on the row it names, not on the cursor's.
  put_cursor(0);
  wxDataViewEvent activate(wxEVT_DATAVIEW_ITEM_ACTIVATED, list, wxDataViewItem());
  list->Focus(1);
  activate.SetItem(list->GetCurrentItem());
  list->Focus(0);
  list->GetEventHandler()->ProcessEvent(activate);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"replay cats videos", "replay cats videos",
                                      "replay https://www.youtube.com/watch?v=abcDEF12345 auto"}));

  host.calls.clear();
  choose(vt::ui::HistoryPanel::PLAYBACK_HISTORY_CHOICE);
  put_cursor(1);
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN));
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN, true));
  EXPECT_TRUE(vt::test::send_key(list, WXK_NUMPAD_ENTER));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"play v1 video", "play v1 audio", "play v1 video"}));

  // Other keys are passed on to the list; Enter on an empty list does nothing and is kept.
  wxKeyEvent down(wxEVT_CHAR_HOOK);
  down.m_keyCode = WXK_DOWN;
  down.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(down);
  EXPECT_TRUE(down.GetSkipped());
  db.data->clear_playback_history();
  fill();
  host.calls.clear();
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN));
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(HistoryPanelTest, DeleteRemovesTheRowsEntryAndKeepsThePlace) {
  fill();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFirstSelected() == 0; }));
  put_cursor(1);
  EXPECT_TRUE(vt::test::send_key(list, WXK_DELETE));
  settle();
  EXPECT_EQ(spoken(), std::vector<std::string>{_("hist_entry_removed", {{"title", "Video link"}})});
  EXPECT_EQ(column(0), (std::vector<std::string>{"lofi", "cats"}));
  EXPECT_EQ(db.data->get_search_history().size(), 2u);
  // The entry below takes the removed one's place under the cursor.
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFocusedItem() == 1; }));
  EXPECT_EQ(list->GetFirstSelected(), 1);

  choose(vt::ui::HistoryPanel::PLAYBACK_HISTORY_CHOICE);
  put_cursor(1);
  EXPECT_TRUE(vt::test::send_key(list, WXK_DELETE));
  settle();
  EXPECT_EQ(column(4), std::vector<std::string>{"v2"});
  EXPECT_EQ(db.data->get_playback_history().size(), 1u);
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFocusedItem() == 0; }));
  // The searches were left alone.
  EXPECT_EQ(db.data->get_search_history().size(), 2u);
}

TEST_F(HistoryPanelTest, ClearingAsksFirstAndClearsOnlyTheHistoryShown) {
  fill();
  std::vector<std::string> questions;
  long style = 0;
  int answer = wxID_NO;
  vt::ScopedModalAnswerer answerer([&](wxDialog& dialog) {
    // A question is the toolkit's own message box.
    if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog)) {
      questions.push_back(vt::from_wx(box->GetMessage()));
      style = box->GetMessageDialogStyle();
    }
    return answer;
  });
  vt::test::press_button(panel->clear_button());
  EXPECT_EQ(questions, std::vector<std::string>{_("hist_clear_search_confirm")});
  // The whole history would go: a warning whose default, No, keeps it.
  EXPECT_NE(style & wxNO_DEFAULT, 0);
  EXPECT_NE(style & wxICON_WARNING, 0);
  EXPECT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(db.data->get_search_history().size(), 3u);
  EXPECT_TRUE(spoken().empty());

  answer = wxID_YES;
  vt::test::press_button(panel->clear_button());
  settle();
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_TRUE(db.data->get_search_history().empty());
  EXPECT_EQ(db.data->get_playback_history().size(), 2u);
  EXPECT_EQ(spoken(), std::vector<std::string>{_("hist_search_cleared")});

  choose(vt::ui::HistoryPanel::PLAYBACK_HISTORY_CHOICE);
  EXPECT_EQ(vt::strip_mnemonic_markers(vt::from_wx(panel->clear_button()->GetLabel())),
            _("hist_clear_playback_button"));
  vt::test::press_button(panel->clear_button());
  settle();
  EXPECT_EQ(questions.back(), _("hist_clear_playback_confirm"));
  EXPECT_TRUE(db.data->get_playback_history().empty());
  EXPECT_EQ(list->GetItemCount(), 0);
}

// The choice keeps the texts of the language it was built in; the history shown is known by
// the position chosen, so a switch of language during the run changes nothing.
TEST_F(HistoryPanelTest, TheHistoryShownIsKnownByThePositionChosenNotItsText) {
  wxChoice* choice = panel->history_type_choice();
  choice->SetString(0, "Suchverlauf");
  choice->SetString(1, "Wiedergabeverlauf");
  choose(vt::ui::HistoryPanel::PLAYBACK_HISTORY_CHOICE);
  EXPECT_TRUE(panel->shows_playback_history());
  EXPECT_EQ(list->GetItemCount(), 2);
  put_cursor(0);
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN));
  EXPECT_EQ(host.calls, std::vector<std::string>{"play v2 video"});
}

TEST_F(HistoryPanelTest, AFailingDatabaseIsSaidAndNothingIsThrown) {
  fill();
  db.damage_file();
  put_cursor(0);
  EXPECT_NO_THROW(vt::test::send_key(list, WXK_DELETE));
  EXPECT_EQ(spoken().back(), _("hist_entry_remove_failed", {{"title", "lofi"}}));
  EXPECT_EQ(list->GetItemCount(), 3);  // nothing was removed, nothing refilled

  EXPECT_NO_THROW(choose(vt::ui::HistoryPanel::PLAYBACK_HISTORY_CHOICE));
  EXPECT_EQ(spoken().back(), _("hist_load_failed"));
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(header(0), _("list_title"));

  vt::ScopedModalAnswerer yes([](wxDialog&) { return wxID_YES; });
  EXPECT_NO_THROW(vt::test::press_button(panel->clear_button()));
  EXPECT_EQ(spoken().back(), _("hist_clear_failed"));
}

}  // namespace
