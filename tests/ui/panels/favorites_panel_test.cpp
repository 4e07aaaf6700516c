// SPDX-License-Identifier: MIT
// The Favorites page in a real window over a real database in a private folder: favourites
// listed newest first with their columns, the channel-id repair asked after each refill, rows
// played, Delete after the question, and a failing database said instead of thrown. The page
// reads on a worker whose rows come through the event loop, so each refill is waited for.
#include "ui/panels/favorites_panel.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "core/translations.h"
#include "persistence/persistence_test_support.h"
#include "support/fake_list_page_host.h"
#include "support/gui_support.h"
#include "ui/panels/database_lists_store.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;

class FavoritesPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added oldest first: each write is a second later on the test clock.
    ASSERT_TRUE(db.data->add_favorite(
        {{"id", "f1"}, {"title", "Older &amp; wiser"}, {"channel", "Chan"}, {"duration", "PT4M13S"}}));
    ASSERT_TRUE(db.data->add_favorite({{"id", "f2"}, {"title", "Newer"}, {"channel_id", "UCabcdefghijkl"}}));
    frame = new wxFrame(nullptr, wxID_ANY, "Favorites test");
    panel = new vt::ui::FavoritesPanel(frame, host, std::make_shared<vt::ui::DatabaseListsStore>(data));
    list = panel->favorites_list_ctrl();
    frame->Show();
  }
  void TearDown() override {
    frame->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  std::vector<std::string> column(int index) const {
    std::vector<std::string> texts;
    for (long row = 0; row < list->GetItemCount(); ++row) texts.push_back(list->OnGetItemText(row, index));
    return texts;
  }
  /// Refills the page and waits until its rows show.
  void fill() {
    panel->PopulateList();
    settle();
  }
  void settle() {
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !panel->is_filling(); }));
  }
  void put_cursor(long row) {
    list->UnselectAll();
    list->Select(row);
    list->Focus(row);
  }

  vt::test::DatabaseFixture db;
  std::shared_ptr<vt::persistence::DataManager> data{db.data.get(), [](vt::persistence::DataManager*) {}};
  vt::test::FakeListPageHost host;
  wxFrame* frame = nullptr;
  vt::ui::FavoritesPanel* panel = nullptr;
  vt::ui::FavoritesListCtrlForPanel* list = nullptr;
};

TEST_F(FavoritesPanelTest, ListsFavoritesNewestFirstThenAsksForTheRepair) {
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(vt::from_wx(list->GetName()).rfind(_("accessible_favorites_list") + " Alt+", 0), 0u)
      << vt::from_wx(list->GetName());
  EXPECT_EQ(vt::from_wx(list->GetColumn(3)->GetTitle()), _("fav_column_added_at"));
  EXPECT_TRUE(list->GetColumn(4)->IsHidden());

  fill();
  EXPECT_EQ(column(0), (std::vector<std::string>{"Newer", "Older & wiser"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{_("not_applicable"), "Chan"}));
  EXPECT_EQ(column(2), (std::vector<std::string>{_("not_applicable"), "04:13"}));
  EXPECT_EQ(column(3).front().size(), 16u) << column(3).front();
  EXPECT_EQ(column(4), (std::vector<std::string>{"f2", "f1"}));
  // Every listed favourite is handed over: the controller chooses which lack a channel id.
  EXPECT_EQ(host.calls, std::vector<std::string>{"repair 2"});
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFirstSelected() == 0; }));

  // A favourite added meanwhile is there at the next refill.
  ASSERT_TRUE(db.data->add_favorite({{"id", "f3"}, {"title", "Newest"}}));
  fill();
  EXPECT_EQ(column(4), (std::vector<std::string>{"f3", "f2", "f1"}));
}

TEST_F(FavoritesPanelTest, RowsPlayAsVideoOrSoundAndOpenTheirMenu) {
  fill();
  host.calls.clear();
  put_cursor(1);
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN));
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN, true));
  wxContextMenuEvent menu_key(wxEVT_CONTEXT_MENU, list->GetId());
  list->GetEventHandler()->ProcessEvent(menu_key);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"play f1 video", "play f1 audio", "menu f1"}));
}

TEST_F(FavoritesPanelTest, DeleteRemovesAFavoriteOnlyAfterYes) {
  fill();
  host.calls.clear();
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
  put_cursor(1);
  EXPECT_TRUE(vt::test::send_key(list, WXK_DELETE));
  EXPECT_EQ(questions, std::vector<std::string>{_("fav_confirm_remove", {{"title", "Older & wiser"}})});
  // Enter alone keeps the favourite: No is the default answer.
  EXPECT_NE(style & wxNO_DEFAULT, 0);
  EXPECT_NE(style & wxICON_QUESTION, 0);
  EXPECT_TRUE(db.data->is_favorite("f1"));
  EXPECT_TRUE(host.calls.empty());

  answer = wxID_YES;
  put_cursor(1);
  EXPECT_TRUE(vt::test::send_key(list, WXK_DELETE));
  EXPECT_FALSE(db.data->is_favorite("f1"));
  settle();
  EXPECT_EQ(column(4), std::vector<std::string>{"f2"});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"spoken: " + _("fav_removed", {{"title", "Older & wiser"}}),
                                                  "repair 1"}));
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFirstSelected() == 0; }));

  // A favourite removed elsewhere meanwhile: Yes says it failed and stores nothing again.
  ASSERT_TRUE(db.data->remove_favorite("f2"));
  host.calls.clear();
  put_cursor(0);
  EXPECT_TRUE(vt::test::send_key(list, WXK_DELETE));
  EXPECT_FALSE(db.data->is_favorite("f2"));
  settle();
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.front(), "spoken: " + _("fav_remove_failed", {{"title", "Newer"}}));
  EXPECT_EQ(list->GetItemCount(), 0);
  // Delete on an empty list asks nothing and is kept.
  questions.clear();
  EXPECT_TRUE(vt::test::send_key(list, WXK_DELETE));
  EXPECT_TRUE(questions.empty());
}

TEST_F(FavoritesPanelTest, AFailingDatabaseIsSaidOnceAndAsksNoRepair) {
  fill();
  host.calls.clear();
  db.damage_file();
  EXPECT_NO_THROW(fill());
  EXPECT_EQ(host.calls, std::vector<std::string>{"spoken: " + _("fav_load_failed")});
  EXPECT_EQ(list->GetItemCount(), 0);
}

}  // namespace
