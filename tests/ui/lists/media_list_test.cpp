// SPDX-License-Identifier: MIT
// The media lists in real windows: cell texts per row type, header sets, the content
// generation and its guarded first-row selection, appended pages, keys and the paging trigger.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>

#include <functional>
#include <vector>

#include "base/errors.h"
#include "core/translations.h"
#include "services/playback/playlist_navigation.h"
#include "services/youtube/formatting.h"
#include "support/fake_media_list_owner.h"
#include "support/gui_support.h"
#include "ui/lists/media_list_texts.h"
#include "ui/lists/type_ahead.h"
#include "ui/lists/video_list_ctrl.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::Record;
using namespace std::chrono_literals;

Record video(const std::string& id) {
  return {{"id", id},
          {"type", "video"},
          {"title", "Title " + id},
          {"channel", "Chan &amp; co"},
          {"duration", "3:00"},
          {"view_count_formatted", "10 views"},
          {"publish_time_formatted", "today"}};
}

std::vector<Record> videos(int n, int from = 0) {
  std::vector<Record> out;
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
    frame_->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  std::string header(int column) const { return vt::from_wx(list_->GetColumn(column)->GetTitle()); }
  bool key(int code, bool shift = false, long timestamp = 0) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.m_uniChar = code < WXK_START ? static_cast<wxChar>(code) : WXK_NONE;
    event.SetTimestamp(timestamp);
    event.SetShiftDown(shift);
    event.SetEventObject(list_);
    list_->GetEventHandler()->ProcessEvent(event);
    return !event.GetSkipped();  // consumed
  }
  void focus_row(long row) {
    list_->Select(row);
    list_->Focus(row);
    wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, list_, list_->GetCurrentItem());
    list_->GetEventHandler()->ProcessEvent(event);
  }
  vt::test::FakeMediaListOwner owner_;
  wxFrame* frame_ = nullptr;
  vt::ui::VideoListCtrl* list_ = nullptr;
};

TEST(MediaListTextsTest, CellsFollowEachRowsOwnType) {
  const Record channel{{"type", "channel"},
                       {"id", "UC1"},
                       {"title", "A &amp; B"},
                       {"subscriber_count_formatted", "5 subscribers"}};
  const Record playlist{{"type", "playlist"},
                        {"id", "PL1"},
                        {"title", "Mix"},
                        {"channel", "C"},
                        {"item_count_formatted", "12 videos"},
                        {"publish_time_formatted", "May"}};
  const Record bare{{"title", nullptr}};
  // A playlist's bare count says what it counts, one video in the singular.
  Record counted = playlist;
  counted["item_count_formatted"] = "130";
  Record single = playlist;
  single["item_count_formatted"] = "1";
  const std::vector<std::pair<Record, std::vector<std::string>>> cases = {
      {channel, {"A & B", "5 subscribers", "", "", "", "UC1"}},
      {playlist, {"Mix", "C", "", "12 videos", "May", "PL1"}},
      {counted, {"Mix", "C", "", "130 videos", "May", "PL1"}},
      {single, {"Mix", "C", "", "1 video", "May", "PL1"}},
      {video("v1"), {"Title v1", "Chan & co", "3:00", "10 views", "today", "v1"}},
      {bare,
       {"Not available", "Not available", "Not available", "Not available", "Not available",
        "Not available"}},
      {Record{{"type", "channel"}}, {"Not available", "Not available", "", "", "", "Not available"}},
      {Record{{"title", ""}, {"type", "url"}},
       {"", "Not available", "Not available", "Not available", "Not available", "Not available"}},
  };
  for (const auto& [item, texts] : cases) {
    for (int column = 0; column < 6; ++column) {
      EXPECT_EQ(vt::ui::result_cell_text(item, column), texts[static_cast<std::size_t>(column)])
          << item.dump() << " column " << column;
    }
    EXPECT_EQ(vt::ui::result_cell_text(item, 6), "");
  }
  // The base list's own defaults.
  const Record local{{"title", "T"}, {"added_at_display", "added"}, {"last_pos_display", "1:00"}};
  EXPECT_EQ(vt::ui::base_cell_text(local, 3), "added");
  EXPECT_EQ(vt::ui::base_cell_text(local, 4), "1:00");
  EXPECT_EQ(vt::ui::base_cell_text(Record{{"played_at_display", "p"}}, 3), "p");
  EXPECT_EQ(vt::ui::base_cell_text(Record::object(), 3), "");
  EXPECT_EQ(vt::ui::base_cell_text(Record::object(), 2), "Not available");
}

TEST(MediaListTextsTest, PagingTriggerCoversTheLastTwoRows) {
  EXPECT_FALSE(vt::ui::is_near_list_end(7, 10));
  EXPECT_TRUE(vt::ui::is_near_list_end(8, 10));
  EXPECT_TRUE(vt::ui::is_near_list_end(9, 10));
  EXPECT_TRUE(vt::ui::is_near_list_end(0, 1));
  EXPECT_TRUE(vt::ui::is_near_list_end(0, 2));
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

// Children-changed signals of one widget's accessible object, counted by an emission hook
// (which makes no accessible object itself).
class ChildrenChangedCounter {
 public:
  explicit ChildrenChangedCounter(GtkWidget* widget) {
    widget_ = widget;
    count_ = 0;
    g_type_class_unref(g_type_class_ref(ATK_TYPE_OBJECT));
    signal_ = g_signal_lookup("children-changed", ATK_TYPE_OBJECT);
    hook_ = g_signal_add_emission_hook(signal_, 0, &ChildrenChangedCounter::on_emission, nullptr, nullptr);
  }
  ~ChildrenChangedCounter() { g_signal_remove_emission_hook(signal_, hook_); }
  ChildrenChangedCounter(const ChildrenChangedCounter&) = delete;
  ChildrenChangedCounter& operator=(const ChildrenChangedCounter&) = delete;
  [[nodiscard]] long count() const { return count_; }

 private:
  static gboolean on_emission(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* instance = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_ACCESSIBLE(instance) && gtk_accessible_get_widget(GTK_ACCESSIBLE(instance)) == widget_)
      ++count_;
    return TRUE;
  }
  static inline GtkWidget* widget_ = nullptr;
  static inline long count_ = 0;
  guint signal_ = 0;
  gulong hook_ = 0;
};

// Filling a list whose accessible object nobody has asked for costs GTK no accessibility signal
// per row. Once a screen reader (or the first focus) makes the object, it carries the list's
// name and follows every refill.
TEST_F(MediaListTest, TheAccessibleObjectIsMadeOnDemandWithTheListsName) {
  GtkWidget* view = list_->GtkGetTreeView();
  ChildrenChangedCounter signals(view);
  list_->set_media_items(videos(500));
  vt::test::run_event_loop_for(50ms);
  list_->set_media_items(videos(400, 1000));
  vt::test::run_event_loop_for(50ms);
  EXPECT_EQ(signals.count(), 0);

  AtkObject* accessible = gtk_widget_get_accessible(view);
  EXPECT_STREQ(atk_object_get_name(accessible), "Search results");
  list_->set_media_items(videos(300, 2000));
  vt::test::run_event_loop_for(50ms);
  EXPECT_GT(signals.count(), 0);
  // The header row and the rows, in the five shown columns.
  EXPECT_EQ(atk_object_get_n_accessible_children(accessible), (300 + 1) * 5);
  AtkObject* cell = atk_object_ref_accessible_child(accessible, 5);  // row 0, column 0
  ASSERT_NE(cell, nullptr);
  EXPECT_STREQ(atk_object_get_name(cell), "Title v2000");
  // What a screen reader asks of each cell it reads: the column's header cell, and a list (empty:
  // a row has no header) for the row's, never none, which the accessibility bridge would free.
  ASSERT_TRUE(ATK_IS_TABLE_CELL(cell));
  for (GPtrArray* headers : {atk_table_cell_get_column_header_cells(ATK_TABLE_CELL(cell)),
                             atk_table_cell_get_row_header_cells(ATK_TABLE_CELL(cell))}) {
    ASSERT_NE(headers, nullptr);
    g_ptr_array_unref(headers);
  }
  g_object_unref(cell);

  // A later name goes straight onto the object.
  vt::set_accessible_name(list_, "Renamed results");
  EXPECT_STREQ(atk_object_get_name(accessible), "Renamed results");
}

TEST_F(MediaListTest, HeaderSetsFollowTheItemsShown) {
  list_->set_media_items({{{"type", "channel"}, {"id", "UC1"}}, {{"type", "channel"}, {"id", "UC2"}}});
  EXPECT_EQ(header(1), "Subscribers");
  for (int c = 2; c <= 4; ++c) EXPECT_TRUE(list_->GetColumn(c)->IsHidden()) << c;
  list_->set_media_items(std::vector<Record>{});  // keeps the set
  EXPECT_EQ(header(1), "Subscribers");
  list_->set_media_items({{{"type", "playlist"}, {"id", "P"}}});
  EXPECT_EQ(header(3), "Videos");
  EXPECT_TRUE(list_->GetColumn(2)->IsHidden());
  list_->set_media_items({{{"type", "playlist"}, {"id", "P"}}, video("v")});  // mixed: video set
  EXPECT_EQ(header(1), "Channel");
  EXPECT_EQ(header(2), "Duration");
  EXPECT_FALSE(list_->GetColumn(2)->IsHidden());

  // Rows made ready elsewhere bring their set with them.
  list_->set_media_items(vt::ui::PreparedMediaItems::cleaned_already({{{"type", "channel"}, {"id", "UC1"}}}));
  EXPECT_EQ(header(1), "Subscribers");
  list_->set_media_items(vt::ui::PreparedMediaItems::clean({{{"type", "playlist"}, {"id", "P"}}}));
  EXPECT_EQ(header(3), "Videos");
  list_->set_media_items(vt::ui::PreparedMediaItems{});  // keeps the set
  EXPECT_EQ(header(3), "Videos");
}

/// The label a column's header shows.
GtkWidget* header_label(GtkWidget* widget) {
  if (widget == nullptr || GTK_IS_LABEL(widget)) return widget;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
      found = header_label(GTK_WIDGET(child->data));
    g_list_free(children);
  }
  return found;
}

TEST(MediaListColumns, EveryHeaderAndEveryDurationCountAndAgeIsDrawnWhole) {
  // Sized for English, "Visualizaciones" was drawn "Visualizacione", and an Arabic live
  // stream's duration and viewers lost their first words.
  struct English {
    ~English() { (void)vt::set_language("en"); }
  } back_to_english;
  vt::test::FakeMediaListOwner owner;
  for (const char* language : {"es", "ar", "fr", "tr", "en"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(vt::set_language(language));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Columns", wxDefaultPosition, wxSize(1200, 400));
    auto* list = new vt::ui::VideoListCtrl(frame, wxID_ANY, owner);
    frame->Show();
    Record live = video("live");
    live["duration"] = vt::_("live_now");
    live["view_count_formatted"] = vt::services::format_live_viewers(Record("12345"));
    Record watched = video("watched");
    watched["view_count_formatted"] = vt::services::format_view_count(Record("1234567"));
    watched["publish_time_formatted"] = vt::counted(vt::tr_key("years_ago"), vt::tr_key("years_ago_one"), 2);
    list->set_media_items({live, watched});
    GtkTreeView* view = GTK_TREE_VIEW(list->GtkGetTreeView());
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); }));
    vt::test::run_event_loop_for(100ms);
    // Every column keeps a fixed width, so rows are not measured one by one: a list of many rows
    // fills in moments only so.
    EXPECT_TRUE(gtk_tree_view_get_fixed_height_mode(view));
    int separator = 0;
    gtk_widget_style_get(GTK_WIDGET(view), "horizontal-separator", &separator, nullptr);
    // What is drawn cut: the widths come once the queued fit and the toolkit's layout have run,
    // which a loaded machine may take a while to reach.
    const auto cut = [&] {
      std::vector<std::string> found;
      for (unsigned int c = 0; c < list->GetColumnCount(); ++c) {
        wxDataViewColumn* column = list->GetColumn(c);
        if (column->IsHidden()) continue;
        auto* native = GTK_TREE_VIEW_COLUMN(column->GetGtkHandle());
        const int drawn = gtk_tree_view_column_get_width(native);
        const std::string title = vt::from_wx(column->GetTitle());
        // The header's button, its label and padding, is given all the width it asks for.
        GtkWidget* button = gtk_tree_view_column_get_button(native);
        if (header_label(button) == nullptr) found.push_back(title + ": no header label");
        int natural = 0;
        gtk_widget_get_preferred_width(button, nullptr, &natural);
        if (drawn < natural)
          found.push_back(title + ": " + std::to_string(drawn) + " < header " + std::to_string(natural));
        // The texts the program writes fit their cells; titles and channels may be cut.
        if (c < 2) continue;
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(native));
        if (cells == nullptr) {
          found.push_back(title + ": no cell");
          continue;
        }
        int padding = 0;
        gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(cells->data), &padding, nullptr);
        g_list_free(cells);
        for (long row = 0; row < list->GetItemCount(); ++row) {
          const std::string text = list->OnGetItemText(row, c);
          PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(view), text.c_str());
          int width = 0;
          pango_layout_get_pixel_size(layout, &width, nullptr);
          g_object_unref(layout);
          if (drawn < width + 2 * padding + separator)
            found.push_back(title + ": " + std::to_string(drawn) + " < " +
                            std::to_string(width + 2 * padding + separator) + " for " + text);
        }
      }
      return found;
    };
    (void)vt::test::run_event_loop_until([&] { return cut().empty(); }, 10s);
    EXPECT_EQ(cut(), std::vector<std::string>{});
    frame->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
}

// Every way in decodes a record's references once, and the title cell once more: a record
// cleaned twice on the way in would show "A & B" as its stored title.
TEST_F(MediaListTest, RecordsAreCleanedOnceOnEveryWayIn) {
  auto twice_encoded = [](const std::string& id) {
    Record item = video(id);
    item["title"] = "A &amp;amp; B";
    return item;
  };
  // Rows made ready where they were read (a worker, or the rows a list showed before) are
  // shown as they come.
  Record shown_before = video("c");
  shown_before["title"] = "A &amp; B";
  shown_before["channel"] = "Chan & co";
  const std::vector<std::function<void()>> ways_in = {
      [&] { list_->set_media_items({twice_encoded("s")}); },
      [&] { list_->update_items({twice_encoded("u")}); },
      [&] { list_->set_media_items(vt::ui::PreparedMediaItems::clean({twice_encoded("p")})); },
      [&] { list_->update_items(vt::ui::PreparedMediaItems::clean({twice_encoded("q")})); },
      [&] { list_->set_media_items(vt::ui::PreparedMediaItems::cleaned_already({shown_before})); },
      [&] { list_->update_items(vt::ui::PreparedMediaItems::cleaned_already({shown_before})); },
  };
  for (std::size_t way = 0; way < ways_in.size(); ++way) {
    ways_in[way]();
    list_->append_media_items({twice_encoded("a")});
    ASSERT_EQ(list_->GetItemCount(), 2) << way;
    for (long row = 0; row < 2; ++row) {
      const Record& item = list_->media_items()[static_cast<std::size_t>(row)];
      EXPECT_EQ(item.value("title", ""), "A &amp; B") << "way " << way << ", row " << row;
      EXPECT_EQ(item.value("channel", ""), "Chan & co") << "way " << way << ", row " << row;
      EXPECT_EQ(list_->OnGetItemText(row, 0), "A & B") << "way " << way << ", row " << row;
    }
  }
}

TEST_F(MediaListTest, FirstRowSelectionActsOnlyForTheCurrentGeneration) {
  list_->update_items(videos(5));
  list_->update_items(videos(3, 10));
  EXPECT_EQ(list_->content_generation(), 2u);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return list_->GetFirstSelected() == 0; }));
  EXPECT_EQ(list_->GetFocusedItem(), 0);
  EXPECT_EQ(list_->get_selected_item_data().value("id", ""), "v10");

  list_->update_items(videos(4));
  list_->clear_all_items();
  vt::test::run_event_loop_for(30ms);
  EXPECT_EQ(list_->content_generation(), 4u);
  EXPECT_EQ(list_->GetItemCount(), 0);
  EXPECT_EQ(list_->GetFirstSelected(), -1);

  list_->update_items(std::vector<Record>{});
  EXPECT_EQ(list_->content_generation(), 5u);
}

TEST_F(MediaListTest, AppendedPagesSkipRowsAlreadyShownAndKeepTheRest) {
  list_->set_media_items(videos(3));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return list_->GetFirstSelected() == 0; }));
  list_->Select(1);
  list_->Focus(1);
  const auto generation = list_->content_generation();
  std::vector<Record> page = {video("v1"), video("v2"), video("v7"), video("v7"), video("v8")};
  EXPECT_TRUE(list_->append_media_items(page));
  EXPECT_EQ(list_->GetItemCount(), 5);
  EXPECT_EQ(list_->media_items()[3].value("id", ""), "v7");
  EXPECT_EQ(list_->media_items()[4].value("id", ""), "v8");
  EXPECT_EQ(list_->content_generation(), generation);
  EXPECT_EQ(list_->GetFocusedItem(), 1);
  EXPECT_FALSE(list_->append_media_items(page));
  EXPECT_FALSE(list_->append_media_items({}));
  // A page of channels under the video set keeps the set; the rows show their own cells.
  EXPECT_TRUE(
      list_->append_media_items({{{"type", "channel"}, {"id", "UC9"}, {"subscriber_count_formatted", "9"}}}));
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
  list_->UnselectAll();
  list_->Select(1);
  list_->Focus(1);
  EXPECT_TRUE(key(WXK_RETURN, true));  // Shift on a channel: consumed, nothing opened
  EXPECT_TRUE(key(WXK_RETURN));
  EXPECT_TRUE(key(WXK_BACK));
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
  EXPECT_EQ(list_->GetFirstSelected(), 5);
  ASSERT_FALSE(owner_.calls.empty());
  EXPECT_EQ(owner_.calls.back(), "menu v5");
  // The context-menu key on the focused row.
  wxContextMenuEvent menu_key(wxEVT_CONTEXT_MENU, list_->GetId());
  list_->GetEventHandler()->ProcessEvent(menu_key);
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"menu v5", "menu v5"}));
}

TEST_F(MediaListTest, FocusNearTheEndAsksForOneMorePageUnderTheRightConditions) {
  list_->set_media_items(videos(10));
  vt::test::run_event_loop_for(20ms);
  focus_row(7);
  vt::test::run_event_loop_for(20ms);
  EXPECT_EQ(owner_.fetches, 0);
  focus_row(8);
  vt::test::run_event_loop_for(20ms);
  EXPECT_EQ(owner_.fetches, 1);

  struct Case {
    std::string view;
    bool loading;
    std::optional<std::string> token;
    int expected;
  };
  const Case cases[] = {{"library_liked_videos", false, "T", 1},
                        {"collection", false, "T", 0},
                        {"search_results", true, "T", 0},
                        {"search_results", false, std::nullopt, 0},
                        {"search_results", false, "", 0}};
  for (const Case& c : cases) {
    owner_.fetches = 0;
    owner_.view = c.view;
    owner_.loading = c.loading;
    owner_.searcher.token = c.token;
    focus_row(9);
    vt::test::run_event_loop_for(20ms);
    EXPECT_EQ(owner_.fetches, c.expected) << c.view << " " << c.loading;
  }
}

TEST(TypeAheadSearchTest, TypedTextJumpsToTheNextRowStartingWithItAsANativeListDoes) {
  const std::vector<std::string> titles = {"Alpha",   "beta",  "Bravo", " Bravo two",
                                           "Charlie", "Ébène", "bravo"};
  const auto title = [&](long row) { return titles[static_cast<std::size_t>(row)]; };
  const long count = static_cast<long>(titles.size());
  struct Case {
    const char* what;
    long current;
    std::u32string keys;  // typed 100 ms apart
    std::optional<long> expected;
  };
  const Case cases[] = {
      {"one letter: the next row after the cursor, in any case", 0, U"B", 1},
      {"the same letter again steps on", 0, U"bbb", 3},
      {"it wraps round past the end", 6, U"b", 1},
      {"no cursor yet: from the first row", -1, U"a", 0},
      {"a longer text keeps the row it reached while that matches", 1, U"br", 2},
      {"and goes on to the next row that matches", 0, U"br", 2},
      {"spaces belong to the text; leading blanks of a title do not count", 2, U"bravo t", 3},
      {"letters beyond ASCII fold too", 0, U"éb", 5},
      {"nothing matches: the cursor stays", 0, U"z", std::nullopt},
  };
  for (const Case& c : cases) {
    vt::ui::TypeAheadSearch search;
    std::optional<long> row;
    long current = c.current;
    std::uint32_t now = 5000;
    for (char32_t k : c.keys) {
      ASSERT_TRUE(search.takes(k, now)) << c.what;
      row = search.type(k, now, current, count, title);
      if (row) current = *row;
      now += 100;
    }
    EXPECT_EQ(row, c.expected) << c.what;
  }

  // A pause ends the text: "a" after "br" and a pause starts afresh instead of asking for "bra".
  vt::ui::TypeAheadSearch search;
  EXPECT_EQ(search.type(U'b', 100, 0, count, title), 1);
  EXPECT_EQ(search.type(U'r', 200, 1, count, title), 2);
  EXPECT_EQ(search.type(U'a', 200 + vt::ui::TypeAheadSearch::PAUSE_MS, 2, count, title), 0);
  EXPECT_FALSE(search.takes(U' ', 300 + 2 * vt::ui::TypeAheadSearch::PAUSE_MS))
      << "a space alone is the list's own key";
  EXPECT_FALSE(search.takes(U'\t', 0));
  // The toolkit's clock wraps round: a key just after the wrap still continues the text.
  vt::ui::TypeAheadSearch wrapping;
  EXPECT_EQ(wrapping.type(U'b', 0xFFFFFFF0u, 0, count, title), 1);
  EXPECT_EQ(wrapping.type(U'r', 0x10u, 1, count, title), 2);
  EXPECT_EQ(wrapping.type(U'x', 0, 0, 0, title), std::nullopt) << "an empty list";
}

TEST_F(MediaListTest, TypedLettersMoveTheCursorAndPagingFollows) {
  std::vector<Record> items = videos(10);
  items[4]["title"] = "Quiet night";
  items[9]["title"] = "Quick end";
  list_->set_media_items(items);
  vt::test::run_event_loop_for(20ms);
  ASSERT_EQ(list_->GetFocusedItem(), 0);
  EXPECT_TRUE(key('Q', true, 1000));
  EXPECT_EQ(list_->GetFocusedItem(), 4);
  EXPECT_EQ(list_->GetFirstSelected(), 4);
  EXPECT_EQ(owner_.fetches, 0);
  EXPECT_TRUE(key('Q', true, 1100));  // the same letter again: the next row, near the end
  EXPECT_EQ(list_->GetFocusedItem(), 9);
  vt::test::run_event_loop_for(20ms);
  EXPECT_EQ(owner_.fetches, 1) << "the cursor moved by typing asks for the next page as by arrows";
  EXPECT_FALSE(key(' ', false, 5000)) << "Space alone stays the list's own key";
  EXPECT_TRUE(owner_.calls.empty());
}

}  // namespace

namespace {

std::vector<std::string> ids_of(const std::vector<Record>& items) {
  std::vector<std::string> out;
  for (const Record& item : items) out.push_back(item.value("id", ""));
  return out;
}

// The play queue follows the real list: appended pages join the current list, a new search
// ends the ownership, and a destroyed control is forgotten without a read of freed memory.
TEST_F(MediaListTest, PlayQueueFollowsTheListItWasLoadedFrom) {
  vt::services::PlaylistManager manager;
  list_->set_media_items(videos(3));
  manager.load_search_results(list_->media_items(), "v1", list_->play_list_source());
  EXPECT_TRUE(manager.owns_active_source(list_->play_list_source()));
  ASSERT_TRUE(list_->append_media_items(videos(2, 3)));
  EXPECT_TRUE(manager.refresh_from_active_source("v1"));
  EXPECT_EQ(ids_of(manager.current_search_results()),
            (std::vector<std::string>{"v0", "v1", "v2", "v3", "v4"}));
  EXPECT_EQ(manager.current_search_index(), 1);

  list_->set_media_items(videos(1, 10));
  EXPECT_FALSE(manager.owns_active_source(list_->play_list_source()));
  EXPECT_FALSE(manager.refresh_from_active_source("v1"));
  EXPECT_EQ(manager.current_search_results().size(), 5u);

  auto* other = new vt::ui::VideoListCtrl(frame_, wxID_ANY, owner_);
  other->set_media_items(videos(2));
  const auto held = other->play_list_source();  // a holder that outlives the control
  manager.load_search_results(other->media_items(), "v0", held);
  other->Destroy();
  EXPECT_THROW((void)held->media_items(), vt::Error);
  EXPECT_FALSE(manager.owns_active_source(held));
  EXPECT_FALSE(manager.refresh_from_active_source("v0"));
  EXPECT_FALSE(manager.has_active_source());
  EXPECT_EQ(manager.get_next_track().value_or(Record()).value("id", ""), "v1");
}

// The moment the user first has something to play (the player loads its media library then):
// the first rows a list shows on screen, or the focus reaching a list that holds rows; once.
TEST_F(MediaListTest, TheFirstRowsShownOnScreenAreReportedOnce) {
  int reported = 0;
  vt::ui::forget_first_media_rows_shown_for_testing();
  vt::ui::on_first_media_rows_shown([&] { ++reported; });
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return list_->IsShownOnScreen(); }));
  // Rows of a list that is not on screen (a page not shown) and an empty list on screen: nothing.
  auto* hidden_frame = new wxFrame(nullptr, wxID_ANY, "Hidden list");
  auto* hidden = new vt::ui::VideoListCtrl(hidden_frame, wxID_ANY, owner_);
  hidden->update_items(videos(3));
  list_->update_items(std::vector<Record>{});
  EXPECT_EQ(reported, 0);

  list_->update_items(videos(2));
  EXPECT_EQ(reported, 1);
  list_->update_items(videos(3));
  list_->append_media_items(videos(2, 3));
  wxFocusEvent focus(wxEVT_SET_FOCUS, list_->GetId());
  list_->GetEventHandler()->ProcessEvent(focus);
  EXPECT_EQ(reported, 1) << "once in the process";
  hidden_frame->Destroy();
  vt::ui::forget_first_media_rows_shown_for_testing();
}

TEST_F(MediaListTest, TheFocusReachingAListThatHoldsRowsReportsThem) {
  int reported = 0;
  vt::ui::forget_first_media_rows_shown_for_testing();
  auto* page_frame = new wxFrame(nullptr, wxID_ANY, "Page shown later");
  auto* page_list = new vt::ui::VideoListCtrl(page_frame, wxID_ANY, owner_);
  page_list->update_items(videos(2));  // filled while its page is not shown
  vt::ui::on_first_media_rows_shown([&] { ++reported; });
  page_frame->Show();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return page_list->IsShownOnScreen(); }));
  EXPECT_EQ(reported, 0) << "shown, but the user is not there yet";
  wxFocusEvent focus(wxEVT_SET_FOCUS, page_list->GetId());
  page_list->GetEventHandler()->ProcessEvent(focus);
  EXPECT_EQ(reported, 1);
  page_frame->Destroy();
  vt::ui::forget_first_media_rows_shown_for_testing();
}

}  // namespace
