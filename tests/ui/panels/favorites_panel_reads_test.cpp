// SPDX-License-Identifier: MIT
// The Favorites page's reads of the database, on real threads over a real database: each refill
// reads on a worker, never on the GUI thread, and the channel-id repair follows the rows it
// read; a refill asked while another is in flight wins, whatever the earlier read brings and
// whenever it comes; a page gone while its read runs is left alone; and a refill comes back on
// the user's favourite, or the nearest row, with the keyboard focus still in the list. Reads
// are held at a gate and posted calls wait in a queue until the test runs them.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <thread>

#include "base/dispatcher.h"
#include "core/translations.h"
#include "persistence/persistence_test_support.h"
#include "support/fake_list_page_host.h"
#include "support/gated_lists_store.h"
#include "support/gui_support.h"
#include "ui/panels/favorites_panel.h"
#include "utils/gui/modal.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
using vt::test::GatedListsStore;
using vt::ui::FavoritesPanel;

VT_TEST_ON_OWN_DISPLAY("FavoritesPanelReadsTest.ARefillComesBackOnTheUsersFavoriteWithTheFocusInTheList");

class FavoritesPanelReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added oldest first: each write is a second later on the test clock.
    for (const char* id : {"f1", "f2", "f3"}) add(id);
    frame = new wxFrame(nullptr, wxID_ANY, "Favorites reads test");
    panel = new FavoritesPanel(frame, host, store, dispatcher);
    page = panel;
    frame->Show();
  }
  void TearDown() override {
    // No read stays held past the test, whatever it left.
    for (int read = 0; read < 16; ++read) store->release(read);
    if (page) frame->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  void add(const std::string& id) {
    ASSERT_TRUE(db.data->add_favorite({{"id", id}, {"title", "Video " + id}}));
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
  bool settled() {
    return run_posted_until([&] { return !panel->is_filling(); });
  }
  /// The listed favourites' ids, top down.
  std::vector<std::string> ids() const {
    std::vector<std::string> texts;
    auto* list = panel->favorites_list_ctrl();
    for (long row = 0; row < list->GetItemCount(); ++row) texts.push_back(list->OnGetItemText(row, 4));
    return texts;
  }
  bool focused_on(long row) {
    auto* list = panel->favorites_list_ctrl();
    return vt::test::run_event_loop_until([&] { return list->GetFocusedItem() == row; });
  }

  vt::test::DatabaseFixture db;
  std::shared_ptr<vt::persistence::DataManager> data{db.data.get(), [](vt::persistence::DataManager*) {}};
  std::shared_ptr<GatedListsStore> store =
      std::make_shared<GatedListsStore>(data, std::this_thread::get_id());
  std::shared_ptr<vt::QueueDispatcher> dispatcher = std::make_shared<vt::QueueDispatcher>();
  vt::test::FakeListPageHost host;
  wxFrame* frame = nullptr;
  FavoritesPanel* panel = nullptr;
  wxWeakRef<FavoritesPanel> page;
};

TEST_F(FavoritesPanelReadsTest, EachRefillReadsOnAWorkerAndTheRepairFollowsItsRows) {
  store->hold({0});
  panel->PopulateList();
  ASSERT_TRUE(store->wait_for_reads(1));
  // The read is held and the GUI thread is free: the list is empty and says nothing yet.
  EXPECT_TRUE(panel->is_filling());
  EXPECT_EQ(panel->favorites_list_ctrl()->GetItemCount(), 0);
  vt::test::run_event_loop_for(5ms);
  EXPECT_TRUE(host.calls.empty());
  store->release(0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(ids(), (std::vector<std::string>{"f3", "f2", "f1"}));
  EXPECT_EQ(host.calls, std::vector<std::string>{"repair 3"});

  // A read that fails is said once, asks no repair and leaves the page settled; the next
  // refill lists the favourites again.
  host.calls.clear();
  store->fail(1);
  panel->PopulateList();
  ASSERT_TRUE(settled());
  EXPECT_EQ(host.calls, std::vector<std::string>{"spoken: " + _("fav_load_failed")});
  EXPECT_EQ(panel->favorites_list_ctrl()->GetItemCount(), 0);
  panel->PopulateList();
  ASSERT_TRUE(settled());
  EXPECT_EQ(ids(), (std::vector<std::string>{"f3", "f2", "f1"}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"spoken: " + _("fav_load_failed"), "repair 3"}));

  const std::vector<std::thread::id> threads = store->threads();
  ASSERT_EQ(threads.size(), 3u);
  for (const std::thread::id& thread : threads) {
    EXPECT_NE(thread, std::this_thread::get_id()) << "the favourites were read on the GUI thread";
  }
}

// Whichever read comes back first, the later ask's rows are the ones shown and repaired, and a
// stale read says nothing and asks nothing.
TEST_F(FavoritesPanelReadsTest, ARefillAskedWhileAnotherIsInFlightWins) {
  struct Case {
    const char* name;
    bool stale_fails;
    bool stale_comes_first;
  };
  const Case cases[] = {
      {"stale rows last", false, false},
      {"stale failure last", true, false},
      {"stale rows first", false, true},
      {"stale failure first", true, true},
  };
  int reads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel->PopulateList();
    ASSERT_TRUE(settled());
    ++reads;
    host.calls.clear();

    const int stale = reads;
    const int fresh = reads + 1;
    store->hold({stale, fresh});
    if (c.stale_fails) store->fail(stale);
    panel->PopulateList();
    ASSERT_TRUE(store->wait_for_reads(stale + 1));
    // Added after the earlier read read: only the later one has it.
    const std::string added = "new" + std::to_string(stale);
    add(added);
    panel->PopulateList();
    ASSERT_TRUE(store->wait_for_reads(fresh + 1));
    reads += 2;
    const auto later_rows_shown = [&] { return !ids().empty() && ids().front() == added; };

    if (c.stale_comes_first) {
      store->release(stale);
      ASSERT_TRUE(run_next_delivery());
      EXPECT_TRUE(panel->is_filling());
      EXPECT_EQ(panel->favorites_list_ctrl()->GetItemCount(), 0);
    }
    store->release(fresh);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(later_rows_shown()) << testing::PrintToString(ids());
    if (!c.stale_comes_first) {
      store->release(stale);
      ASSERT_TRUE(run_next_delivery());
    }
    EXPECT_FALSE(panel->is_filling());
    EXPECT_TRUE(later_rows_shown()) << testing::PrintToString(ids());
    EXPECT_EQ(host.calls, std::vector<std::string>{"repair " + std::to_string(ids().size())});
  }
}

TEST_F(FavoritesPanelReadsTest, APageGoneWhileItsReadRunsIsLeftAlone) {
  // A page that lived would show the rows and ask for their repair: the page gone does neither.
  store->hold({0});
  panel->PopulateList();
  ASSERT_TRUE(store->wait_for_reads(1));
  frame->Destroy();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !page; }));
  store->release(0);
  ASSERT_TRUE(run_next_delivery());
  EXPECT_EQ(dispatcher->pending(), 0u);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(FavoritesPanelReadsTest, ARefillComesBackOnTheUsersFavoriteWithTheFocusInTheList) {
  auto* list = panel->favorites_list_ctrl();
  panel->PopulateList();
  ASSERT_TRUE(settled());
  list->SetFocus();
  ASSERT_TRUE(focused_on(0));
  list->move_cursor_to(1);  // f2

  // A favourite added meanwhile moves f2 down a row; the cursor follows it.
  add("f4");
  panel->PopulateList();
  ASSERT_TRUE(settled());
  EXPECT_EQ(ids(), (std::vector<std::string>{"f4", "f3", "f2", "f1"}));
  EXPECT_TRUE(focused_on(2));

  // A second refill asked while the first is in flight keeps the same place.
  store->hold({2});
  panel->PopulateList();
  ASSERT_TRUE(store->wait_for_reads(3));
  panel->PopulateList();
  store->release(2);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(focused_on(2));
  EXPECT_EQ(list->GetFirstSelected(), 2);

  // Removed elsewhere: the favourite below takes the place; the last one gone, the one above.
  struct Gone {
    const char* id;
    std::vector<std::string> left;
    long row;
  };
  const Gone removals[] = {{"f2", {"f4", "f3", "f1"}, 2}, {"f1", {"f4", "f3"}, 1}};
  for (const Gone& gone : removals) {
    SCOPED_TRACE(gone.id);
    ASSERT_TRUE(db.data->remove_favorite(gone.id));
    panel->PopulateList();
    ASSERT_TRUE(settled());
    EXPECT_EQ(ids(), gone.left);
    EXPECT_TRUE(focused_on(gone.row));
    EXPECT_EQ(list->GetFirstSelected(), gone.row);
  }

  // Removed here with Delete and Yes: said once, and the neighbour takes the place.
  host.calls.clear();
  vt::ScopedModalAnswerer yes([](wxDialog&) { return static_cast<int>(wxID_YES); });
  list->move_cursor_to(0);
  EXPECT_TRUE(vt::test::send_key(list, WXK_DELETE));
  ASSERT_TRUE(settled());
  EXPECT_EQ(ids(), std::vector<std::string>{"f3"});
  EXPECT_TRUE(focused_on(0));
  EXPECT_EQ(host.spoken(), std::vector<std::string>{_("fav_removed", {{"title", "Video f4"}})});
  // Through every refill the keyboard focus stayed in the list.
  EXPECT_TRUE(vt::test::run_event_loop_until([&] { return wxWindow::FindFocus() == list; }));
}

}  // namespace
