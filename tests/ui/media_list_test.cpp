// SPDX-License-Identifier: MIT
// The media lists in real windows: cell texts per row type, header sets, the content
// generation and its guarded first-row selection, appended pages, keys and the paging trigger.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <vector>

#include "support/gui_support.h"
#include "ui/lists/media_list_texts.h"
#include "ui/lists/video_list_ctrl.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::Record;
using namespace std::chrono_literals;

// Runs the real list control inside a frame against a fake owner that records what the list asks
// of it. Tests fill the list, send it key, selection or menu events, and then read the owner's log
// or the list's own state. Some of the list's work is posted to the event loop, so a test has to
// run the loop before it checks a selection or a page fetch. The text helpers need no window and
// are tested as plain functions.
struct FakeSearcher : vt::ui::PageTokenSource {
  std::optional<std::string> token = "NEXT";
  std::optional<std::string> next_page_token() const override { return token; }
};

// Logs requests as short strings such as "play v0 audio", so one comparison checks the action, the
// row and the order. The public fields are the answers the list gets when it asks about the view,
// the loading state or the next page.
struct FakeOwner : vt::ui::MediaListOwner {
  std::vector<std::string> calls;
  bool offers_back = true;
  std::string view = "search_results";
  bool loading = false;
  FakeSearcher searcher;
  int fetches = 0;

  bool on_back_button_click() override {
    // The return value tells the list whether Back was taken. With false the list passes the key
    // on, and nothing is logged.
    if (offers_back) calls.push_back("back");
    return offers_back;
  }
  void open_collection_item(const Record& item) override { calls.push_back("open " + item.value("id", "")); }
  void play_video_item(const Record& item, vt::ui::BaseMediaListCtrl*, std::string_view mode) override {
    calls.push_back("play " + item.value("id", "") + " " + std::string(mode));
  }
  void show_media_item_context_menu(const Record& item, vt::ui::BaseMediaListCtrl*) override {
    calls.push_back("menu " + item.value("id", ""));
  }
  std::string current_view_state() const override { return view; }
  bool is_loading_more_batch() const override { return loading; }
  const vt::ui::PageTokenSource* youtube_searcher() const override { return &searcher; }
  /// As the main window does: a fetch sets the loading flag, so posted repeats start nothing.
  void fetch_more_search_results_batch() override {
    if (loading) return;
    // Nothing in this class clears the flag again; a test that wants another fetch has to reset
    // it.
    loading = true;
    ++fetches;
  }
};

Record video(const std::string& id) {
  // The channel name is stored with an HTML entity, so a cell that shows "Chan & co" proves that
  // the text was decoded.
  return {{"id", id}, {"type", "video"}, {"title", "Title " + id}, {"channel", "Chan &amp; co"}, {"duration", "3:00"},
          {"view_count_formatted", "10 views"}, {"publish_time_formatted", "today"}};
}

std::vector<Record> videos(int n, int from = 0) {
  std::vector<Record> out;
  // Ids run from the start value up to, but not including, from + n: videos(3, 10) gives v10, v11
  // and v12.
  for (int i = from; i < from + n; ++i) out.push_back(video("v" + std::to_string(i)));
  return out;
}

class MediaListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Media list");
    list_ = new vt::ui::VideoListCtrl(frame_, wxID_ANY, owner_);
    frame_->Show();
  }
  void TearDown() override {
    // Destroy() on a frame is delayed until the event loop is idle, hence the short run after it.
    // The frame and its list must be gone before the fixture is, because the list calls into
    // owner_.
    frame_->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  std::string header(int column) const { return vt::from_wx(list_->GetColumn(column)->GetTitle()); }
  // Sends the key straight to the list's handlers, without real keyboard input or window focus. A
  // new event is not skipped, so false means that a handler called Skip() to pass the key on.
  bool key(int code, bool shift = false) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.SetShiftDown(shift);
    event.SetEventObject(list_);
    list_->GetEventHandler()->ProcessEvent(event);
    return !event.GetSkipped();  // consumed
  }
  void focus_row(long row) {
    list_->Select(row);
    list_->Focus(row);
    // The selection event is sent by hand and does not depend on Select() or Focus() raising one.
    // Focus has to be set first, because the event carries the current item.
    wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, list_, list_->GetCurrentItem());
    list_->GetEventHandler()->ProcessEvent(event);
  }
  FakeOwner owner_;
  // The frame and the list are raw pointers because wxWidgets owns them: destroying the frame also
  // deletes the list, its child.
  wxFrame* frame_ = nullptr;
  vt::ui::VideoListCtrl* list_ = nullptr;
};

TEST(MediaListTextsTest, CellsFollowEachRowsOwnType) {
  const Record channel{{"type", "channel"}, {"id", "UC1"}, {"title", "A &amp; B"}, {"subscriber_count_formatted", "5 subscribers"}};
  const Record playlist{{"type", "playlist"}, {"id", "PL1"}, {"title", "Mix"}, {"channel", "C"}, {"item_count_formatted", "12 videos"},
                        {"publish_time_formatted", "May"}};
  // A null title counts as missing, and a row without a type is laid out like a video, so all six
  // cells have a value to miss. A channel instead leaves columns 2 to 4 blank, since they do not
  // apply to it.
  const Record bare{{"title", nullptr}};
  const std::vector<std::pair<Record, std::vector<std::string>>> cases = {
      {channel, {"A & B", "5 subscribers", "", "", "", "UC1"}},
      {playlist, {"Mix", "C", "", "12 videos", "May", "PL1"}},
      {video("v1"), {"Title v1", "Chan & co", "3:00", "10 views", "today", "v1"}},
      {bare, {"Not available", "Not available", "Not available", "Not available", "Not available", "Not available"}},
      {Record{{"type", "channel"}}, {"Not available", "Not available", "", "", "", "Not available"}},
      {Record{{"title", ""}, {"type", "url"}}, {"", "Not available", "Not available", "Not available", "Not available", "Not available"}},
  };
  for (const auto& [item, texts] : cases) {
    for (int column = 0; column < 6; ++column) {
      EXPECT_EQ(vt::ui::result_cell_text(item, column), texts[static_cast<std::size_t>(column)])
          << item.dump() << " column " << column;
    }
    // Six is one past the last column and gives an empty text, not the "Not available" of a
    // missing value.
    EXPECT_EQ(vt::ui::result_cell_text(item, 6), "");
  }
  // The base list's own defaults.
  const Record local{{"title", "T"}, {"added_at_display", "added"}, {"last_pos_display", "1:00"}};
  EXPECT_EQ(vt::ui::base_cell_text(local, 3), "added");
  EXPECT_EQ(vt::ui::base_cell_text(local, 4), "1:00");
  // Column 3 takes the played time when there is no added time. With neither it stays empty, while
  // column 2 says "Not available".
  EXPECT_EQ(vt::ui::base_cell_text(Record{{"played_at_display", "p"}}, 3), "p");
  EXPECT_EQ(vt::ui::base_cell_text(Record::object(), 3), "");
  EXPECT_EQ(vt::ui::base_cell_text(Record::object(), 2), "Not available");
}

TEST(MediaListTextsTest, PagingTriggerCoversTheLastTwoRows) {
  // With 10 rows the trigger starts at row 10 - 2 = 8. A list of one or two rows is near its end
  // from row 0 on.
  EXPECT_FALSE(vt::ui::is_near_list_end(7, 10));
  EXPECT_TRUE(vt::ui::is_near_list_end(8, 10));
  EXPECT_TRUE(vt::ui::is_near_list_end(9, 10));
  EXPECT_TRUE(vt::ui::is_near_list_end(0, 1));
  EXPECT_TRUE(vt::ui::is_near_list_end(0, 2));
  // An empty list needs its own answer: row >= count - 2 alone would give 0 >= -2, which is true.
  EXPECT_FALSE(vt::ui::is_near_list_end(0, 0));
}

TEST_F(MediaListTest, StartsEmptyWithTheVideoHeadersAndItsName) {
  EXPECT_EQ(list_->content_generation(), 0u);
  EXPECT_EQ(list_->GetItemCount(), 0);
  EXPECT_EQ(list_->GetColumnCount(), 6u);
  EXPECT_EQ(vt::from_wx(list_->GetName()), "Search results");
  EXPECT_EQ(header(3), "Views");
  EXPECT_TRUE(list_->GetColumn(5)->IsHidden());
  EXPECT_TRUE(list_->get_selected_item_data().is_null());
}

TEST_F(MediaListTest, HeaderSetsFollowTheItemsShown) {
  list_->set_media_items({{{"type", "channel"}, {"id", "UC1"}}, {{"type", "channel"}, {"id", "UC2"}}});
  EXPECT_EQ(header(1), "Subscribers");
  for (int c = 2; c <= 4; ++c) EXPECT_TRUE(list_->GetColumn(c)->IsHidden()) << c;
  list_->set_media_items({});  // keeps the set
  EXPECT_EQ(header(1), "Subscribers");
  list_->set_media_items({{{"type", "playlist"}, {"id", "P"}}});
  EXPECT_EQ(header(3), "Videos");
  EXPECT_TRUE(list_->GetColumn(2)->IsHidden());
  list_->set_media_items({{{"type", "playlist"}, {"id", "P"}}, video("v")});  // mixed: video set
  EXPECT_EQ(header(1), "Channel");
  EXPECT_EQ(header(2), "Duration");
  // Column 2 was hidden for the playlist just before, so changing sets has to show columns again
  // as well as hide them.
  EXPECT_FALSE(list_->GetColumn(2)->IsHidden());
}

TEST_F(MediaListTest, FirstRowSelectionActsOnlyForTheCurrentGeneration) {
  // Both updates run before the event loop does, so the selection posted by the first is overtaken
  // by the second. The selected row must then be v10, from the second batch.
  list_->update_items(videos(5));
  list_->update_items(videos(3, 10));
  EXPECT_EQ(list_->content_generation(), 2u);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return list_->GetFirstSelected() == 0; }));
  EXPECT_EQ(list_->GetFocusedItem(), 0);
  EXPECT_EQ(list_->get_selected_item_data().value("id", ""), "v10");

  // This update is generation 3 and the clearing is generation 4, so a selection still waiting for
  // generation 3 must do nothing.
  list_->update_items(videos(4));
  list_->clear_all_items();
  vt::test::run_event_loop_for(30ms);
  EXPECT_EQ(list_->content_generation(), 4u);
  EXPECT_EQ(list_->GetItemCount(), 0);
  EXPECT_EQ(list_->GetFirstSelected(), -1);

  // An update with no rows still counts as new content and raises the number.
  list_->update_items({});
  EXPECT_EQ(list_->content_generation(), 5u);
}

TEST_F(MediaListTest, AppendedPagesSkipRowsAlreadyShownAndKeepTheRest) {
  list_->set_media_items(videos(3));
  // The posted first-row selection has to finish before the test moves to row 1; arriving later,
  // it would pull the focus back to row 0.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return list_->GetFirstSelected() == 0; }));
  list_->Select(1);
  list_->Focus(1);
  const auto generation = list_->content_generation();
  // Rows v1 and v2 are already listed and v7 comes twice, so only v7 and v8 are added: 3 + 2 = 5
  // rows.
  std::vector<Record> page = {video("v1"), video("v2"), video("v7"), video("v7"), video("v8")};
  EXPECT_TRUE(list_->append_media_items(page));
  EXPECT_EQ(list_->GetItemCount(), 5);
  EXPECT_EQ(list_->media_items()[3].value("id", ""), "v7");
  EXPECT_EQ(list_->media_items()[4].value("id", ""), "v8");
  EXPECT_EQ(list_->content_generation(), generation);
  EXPECT_EQ(list_->GetFocusedItem(), 1);
  // The same page again holds nothing new, and the result is false, just as for an empty page.
  EXPECT_FALSE(list_->append_media_items(page));
  EXPECT_FALSE(list_->append_media_items({}));
  // A page of channels under the video set keeps the set; the rows show their own cells.
  EXPECT_TRUE(list_->append_media_items({{{"type", "channel"}, {"id", "UC9"}, {"subscriber_count_formatted", "9"}}}));
  EXPECT_EQ(header(1), "Channel");
  EXPECT_EQ(list_->OnGetItemText(5, 1), "9");
}

TEST_F(MediaListTest, KeysOpenPlayGoBackOrPassOn) {
  EXPECT_FALSE(key(WXK_RETURN));  // empty list: passed on
  EXPECT_TRUE(owner_.calls.empty());
  list_->update_items({video("v0"), {{"type", "channel"}, {"id", "UC1"}}});
  list_->Select(0);
  EXPECT_TRUE(key(WXK_RETURN));
  EXPECT_TRUE(key(WXK_NUMPAD_ENTER, true));
  // Drops the video row first, so that the channel is the one row selected when the next keys
  // arrive.
  list_->UnselectAll();
  list_->Select(1);
  list_->Focus(1);
  EXPECT_TRUE(key(WXK_RETURN, true));  // Shift on a channel: consumed, nothing opened
  EXPECT_TRUE(key(WXK_RETURN));
  EXPECT_TRUE(key(WXK_BACK));
  // Five keys were consumed but four calls logged, because Shift+Enter on the channel reaches no
  // owner method.
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"play v0 video", "play v0 audio", "open UC1", "back"}));
  owner_.offers_back = false;
  EXPECT_FALSE(key(WXK_BACK));
  EXPECT_FALSE(key(WXK_DOWN));
}

TEST_F(MediaListTest, ContextMenuSelectsTheRowAndAsksTheOwner) {
  list_->update_items(videos(6));
  list_->Select(2);
  // A right click on row 5 while row 2 is selected.
  list_->Focus(5);
  wxDataViewEvent click(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, list_, list_->GetCurrentItem());
  list_->GetEventHandler()->ProcessEvent(click);
  // The clicked row replaces the old selection, so the menu and the selection speak of the same
  // row.
  EXPECT_EQ(list_->GetFirstSelected(), 5);
  ASSERT_FALSE(owner_.calls.empty());
  EXPECT_EQ(owner_.calls.back(), "menu v5");
  // The context-menu key on the focused row.
  wxContextMenuEvent menu_key(wxEVT_CONTEXT_MENU, list_->GetId());
  // This event carries no row and no position, so the list has to find the row itself; the second
  // "menu v5" shows that it did.
  list_->GetEventHandler()->ProcessEvent(menu_key);
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"menu v5", "menu v5"}));
}

TEST_F(MediaListTest, FocusNearTheEndAsksForOneMorePageUnderTheRightConditions) {
  list_->set_media_items(videos(10));
  // Lets the posted first-row selection finish, so that it cannot disturb the focus changes below.
  vt::test::run_event_loop_for(20ms);
  focus_row(7);
  vt::test::run_event_loop_for(20ms);
  EXPECT_EQ(owner_.fetches, 0);
  focus_row(8);
  vt::test::run_event_loop_for(20ms);
  EXPECT_EQ(owner_.fetches, 1);

  // The view, the loading flag and the page token decide together. The liked videos page like
  // search results do, a collection does not, and an empty token counts the same as none.
  struct Case {
    std::string view;
    bool loading;
    std::optional<std::string> token;
    int expected;
  };
  const Case cases[] = {{"library_liked_videos", false, "T", 1}, {"collection", false, "T", 0},
                        {"search_results", true, "T", 0},        {"search_results", false, std::nullopt, 0},
                        {"search_results", false, "", 0}};
  for (const Case& c : cases) {
    owner_.fetches = 0;
    owner_.view = c.view;
    // Also undoes the flag left set by an earlier fetch, which would otherwise block the first
    // case.
    owner_.loading = c.loading;
    owner_.searcher.token = c.token;
    focus_row(9);
    vt::test::run_event_loop_for(20ms);
    EXPECT_EQ(owner_.fetches, c.expected) << c.view << " " << c.loading;
  }
}

}  // namespace
