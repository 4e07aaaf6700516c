// SPDX-License-Identifier: MIT
// The History page's reads of the database, on real threads over a real database: each refill
// reads on a worker, never on the GUI thread; a refill asked while another is in flight wins,
// whatever the earlier read brings and whenever it comes; a page gone while its read runs is
// left alone; and a refill of the history listed comes back on the row the user was on. Reads
// are held at a gate and posted calls wait in a queue until the test runs them.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <thread>

#include "base/dispatcher.h"
#include "core/translations.h"
#include "persistence/persistence_test_support.h"
#include "support/fake_list_page_host.h"
#include "support/gated_lists_store.h"
#include "support/gui_support.h"
#include "ui/panels/history_panel.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
using vt::test::GatedListsStore;
using vt::ui::HistoryPanel;

class HistoryPanelReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.data->add_search_query("cats", "videos", false);
    db.data->add_search_query("lofi", "playlists", false);
    db.data->add_search_query("rain", "videos", false);
    db.data->add_playback_item("v1", "First", "Chan", 30, false);
    db.data->add_playback_item("v2", "Second", "Chan", 0, false);
    frame = new wxFrame(nullptr, wxID_ANY, "History reads test");
    panel = new HistoryPanel(frame, host, store, dispatcher);
    page = panel;
    frame->Show();
  }
  void TearDown() override {
    // No read stays held past the test, whatever it left.
    for (int read = 0; read < 8; ++read) store->release(read);
    if (page) frame->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  /// Runs posted calls and the event loop until `done` holds; false when it never did.
  bool run_posted_until(const std::function<bool()>& done) {
    return vt::test::run_event_loop_until([&] {
      dispatcher->run_pending();
      return done();
    });
  }
  /// Waits until a worker has posted its rows, and runs them.
  bool run_next_delivery() {
    if (!vt::test::run_event_loop_until([&] { return dispatcher->pending() > 0; })) return false;
    dispatcher->run_pending();
    vt::test::run_event_loop_for(5ms);
    return true;
  }
  void choose(int position) {
    wxChoice* choice = panel->history_type_choice();
    choice->SetSelection(position);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(event);
  }
  bool settled() {
    return run_posted_until([&] { return !panel->is_filling(); });
  }
  std::vector<std::string> column(int index) const {
    std::vector<std::string> texts;
    auto* list = panel->history_list_ctrl();
    for (long row = 0; row < list->GetItemCount(); ++row) texts.push_back(list->OnGetItemText(row, index));
    return texts;
  }
  std::vector<std::string> spoken() const { return host.spoken(); }

  vt::test::DatabaseFixture db;
  std::shared_ptr<vt::persistence::DataManager> data{db.data.get(), [](vt::persistence::DataManager*) {}};
  std::shared_ptr<GatedListsStore> store =
      std::make_shared<GatedListsStore>(data, std::this_thread::get_id());
  std::shared_ptr<vt::QueueDispatcher> dispatcher = std::make_shared<vt::QueueDispatcher>();
  vt::test::FakeListPageHost host;
  wxFrame* frame = nullptr;
  HistoryPanel* panel = nullptr;
  wxWeakRef<HistoryPanel> page;
};

TEST_F(HistoryPanelReadsTest, EachRefillReadsOnAWorkerAndShowsItsRowsOnTheGuiThread) {
  panel->PopulateList();
  // Asked, not shown yet: the columns and labels are the history's, the rows are coming.
  EXPECT_EQ(panel->history_list_ctrl()->GetItemCount(), 0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(column(0), (std::vector<std::string>{"rain", "lofi", "cats"}));
  choose(HistoryPanel::PLAYBACK_HISTORY_CHOICE);
  ASSERT_TRUE(settled());
  EXPECT_EQ(column(4), (std::vector<std::string>{"v2", "v1"}));

  const std::vector<std::thread::id> threads = store->threads();
  ASSERT_EQ(threads.size(), 2u);
  for (const std::thread::id& thread : threads) {
    EXPECT_NE(thread, std::this_thread::get_id()) << "a history was read on the GUI thread";
  }
  EXPECT_TRUE(spoken().empty());
}

// Whichever read comes back first, the later ask's rows are the ones shown, and a stale read
// that failed says nothing.
TEST_F(HistoryPanelReadsTest, ARefillAskedWhileAnotherIsInFlightWins) {
  struct Case {
    const char* name;
    bool switch_history;  ///< the later ask shows the other history, else the same one again
    bool stale_fails;
    bool stale_comes_first;
  };
  const Case cases[] = {
      {"other history, stale rows last", true, false, false},
      {"other history, stale failure last", true, true, false},
      {"same history again, stale rows last", false, false, false},
      {"same history again, stale rows first", false, false, true},
  };
  int reads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    choose(HistoryPanel::SEARCH_HISTORY_CHOICE);
    ASSERT_TRUE(settled());
    ++reads;
    host.calls.clear();

    const int stale = reads;
    const int fresh = reads + 1;
    store->hold({stale, fresh});
    if (c.stale_fails) store->fail(stale);
    panel->PopulateList();
    ASSERT_TRUE(store->wait_for_reads(stale + 1));
    // Written after the earlier read read: only the later one has it.
    db.data->add_search_query("new " + std::to_string(stale), "videos", false);
    if (c.switch_history) {
      choose(HistoryPanel::PLAYBACK_HISTORY_CHOICE);
    } else {
      panel->PopulateList();
    }
    ASSERT_TRUE(store->wait_for_reads(fresh + 1));
    reads += 2;

    // The later ask's rows: the playback history, or the searches with the one written between.
    const auto later_rows_shown = [&] {
      return c.switch_history ? column(4) == std::vector<std::string>{"v2", "v1"}
                              : !column(0).empty() && column(0).front() == "new " + std::to_string(stale);
    };
    if (c.stale_comes_first) {
      store->release(stale);
      ASSERT_TRUE(run_next_delivery());
      EXPECT_TRUE(panel->is_filling());
      EXPECT_EQ(panel->history_list_ctrl()->GetItemCount(), 0);
    }
    store->release(fresh);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(later_rows_shown()) << testing::PrintToString(column(0));
    if (!c.stale_comes_first) {
      store->release(stale);
      ASSERT_TRUE(run_next_delivery());
    }
    EXPECT_FALSE(panel->is_filling());
    EXPECT_TRUE(later_rows_shown()) << testing::PrintToString(column(0));
    EXPECT_TRUE(spoken().empty()) << testing::PrintToString(spoken());
  }
}

TEST_F(HistoryPanelReadsTest, APageGoneWhileItsReadRunsIsLeftAlone) {
  // A page that lived would say the failure: the page gone says nothing.
  store->hold({0});
  store->fail(0);
  panel->PopulateList();
  ASSERT_TRUE(store->wait_for_reads(1));
  frame->Destroy();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !page; }));
  store->release(0);
  ASSERT_TRUE(run_next_delivery());
  EXPECT_EQ(dispatcher->pending(), 0u);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(HistoryPanelReadsTest, ARefillOfTheHistoryListedComesBackOnTheUsersRow) {
  auto* list = panel->history_list_ctrl();
  panel->PopulateList();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFocusedItem() == 0; }));
  list->move_cursor_to(1);  // "lofi"

  // A search run meanwhile moves the entry down a row; the cursor follows it.
  db.data->add_search_query("snow", "videos", false);
  panel->PopulateList();
  ASSERT_TRUE(settled());
  EXPECT_EQ(column(0), (std::vector<std::string>{"snow", "rain", "lofi", "cats"}));
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFocusedItem() == 2; }));

  // A second refill asked while the first is in flight keeps the same place.
  store->hold({2});
  panel->PopulateList();
  ASSERT_TRUE(store->wait_for_reads(3));
  panel->PopulateList();
  store->release(2);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFocusedItem() == 2; }));
  EXPECT_EQ(list->GetFirstSelected(), 2);

  // The entry gone: its neighbour below takes the place.
  ASSERT_TRUE(db.data->delete_search_history_entry("lofi", "playlists"));
  panel->PopulateList();
  ASSERT_TRUE(settled());
  EXPECT_EQ(column(0), (std::vector<std::string>{"snow", "rain", "cats"}));
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFocusedItem() == 2; }));

  // The other history starts at its first row.
  choose(HistoryPanel::PLAYBACK_HISTORY_CHOICE);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return list->GetFocusedItem() == 0; }));
  EXPECT_EQ(list->GetFirstSelected(), 0);
}

}  // namespace
