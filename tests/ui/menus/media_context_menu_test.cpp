// SPDX-License-Identifier: MIT
// The media context menu's entries for each kind of row, and the hand-off each entry makes.
#include "ui/menus/media_context_menu.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/translations.h"
#include "ui/command_ids.h"

namespace {

using vt::_;
using vt::Record;
using vt::ui::command_ids;

// Builds real wxMenu objects through the controller and compares their labels, ids and effects
// with what each row should offer. A recording host stands in for the application: it answers the
// controller's questions from plain fields and stores each hand-off as one comparable value. A
// test fills those fields before it builds, since the answers shape the labels, then picks an
// entry by its label and compares the recorded calls. No menu is ever popped up, as the events are
// sent to the menu directly.
struct Call {
  std::string operation;
  Record item;
  std::string argument;
  wxWindow* list = nullptr;
  bool operator==(const Call&) const = default;
};

// Methods that return an answer read the public fields, while those that act add to calls and do
// nothing else. Tests can therefore change the answers between two builds and clear the logs
// whenever a new check starts.
class RecordingHost final : public vt::ui::MediaMenuHost {
 public:
  wxWindow* history = nullptr;
  wxWindow* favorites = nullptr;
  bool history_playback = false;
  std::set<std::string> favorite_ids;
  std::set<std::string> saved_ids;
  // Look-ups are logged apart from the actions, so that a test can also prove that the controller
  // did not ask at all.
  std::vector<std::string> lookups;
  std::vector<Call> calls;

  wxWindow* history_list() override { return history; }
  bool history_shows_playback() override { return history_playback; }
  wxWindow* favorites_list() override { return favorites; }
  bool is_favorite(const std::string& id) override {
    lookups.push_back("favorite " + id);
    return favorite_ids.count(id) != 0;
  }
  bool is_saved_playlist(const std::string& id) override {
    lookups.push_back("saved " + id);
    return saved_ids.count(id) != 0;
  }
  void append_channel_subscription_menu_item(wxMenu* menu, const Record&) override {
    // Stands for the subscription entry with a fixed label, which lets tests check its place in
    // the menu. It is not bound to anything, so choosing it would record nothing.
    menu->Append(wxID_ANY, "SUBSCRIPTION");
  }
  void play_video_item(const Record& item, bool from_context, wxWindow* list,
                       std::string_view mode) override {
    // The flag is folded into the argument, so a play from the menu reads "video context" and one
    // from elsewhere just "video".
    calls.push_back({"play", item, std::string(mode) + (from_context ? " context" : ""), list});
  }
  // Fields left out keep their defaults, an empty argument and a null list, and the expected
  // values in the tests leave them out the same way.
  void on_add_to_queue(const Record& item) override { calls.push_back({"queue", item}); }
  void add_video_to_youtube_playlist(const Record& item) override {
    calls.push_back({"add to playlist", item});
  }
  void remove_video_from_youtube_playlist(const Record& item, wxWindow* list) override {
    calls.push_back({"remove from playlist", item, "", list});
  }
  void go_to_item_channel(const Record& item) override { calls.push_back({"channel", item}); }
  void toggle_favorite_item(const Record& item, bool from_favorites) override {
    // The flag becomes text here too: a toggle outside the favorites list has an empty argument.
    calls.push_back({"favorite", item, from_favorites ? "from favorites" : ""});
  }
  void rate_video_item(const Record& item, std::string_view rating) override {
    calls.push_back({"rate", item, std::string(rating)});
  }
  void open_collection_item(const Record& item) override { calls.push_back({"open", item}); }
  void delete_youtube_playlist(const Record& item, wxWindow* list) override {
    calls.push_back({"delete", item, "", list});
  }
  void toggle_saved_playlist_item(const Record& item, wxWindow* list) override {
    calls.push_back({"saved", item, "", list});
  }
  void download_item(const Record& item, std::string_view format) override {
    calls.push_back({"download", item, std::string(format)});
  }
  void copy_to_clipboard(const std::string& text, const std::string& name) override {
    // The copied text is wrapped in a Record so that it fits the item field; the argument holds
    // the name passed along with it.
    calls.push_back({"copy", Record(text), name});
  }
  void show_item_info_dialog(const Record& item) override { calls.push_back({"info", item}); }
  void replay_search_from_history_item(const Record& item) override { calls.push_back({"replay", item}); }
};

/// "-" for a separator, otherwise the label (shortcut text included).
std::vector<std::string> entries(wxMenu* menu) {
  std::vector<std::string> out;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    // GetItemLabel() keeps the tab and the shortcut behind it, which GetItemLabelText() would
    // strip, so the expected labels need them too.
    out.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
  }
  return out;
}

// Sends the menu event that a click would cause, with the entry's id, and the handler has run by
// the time this returns. A label that is not in the menu fails the test, so a missing entry cannot
// pass as one that did nothing.
void choose(wxMenu* menu, const std::string& label) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (!item->IsSeparator() && item->GetItemLabel().utf8_string() == label) {
      wxCommandEvent event(wxEVT_MENU, item->GetId());
      event.SetEventObject(menu);
      menu->ProcessEvent(event);
      // Leaves at the first match, both to send a single event and to keep clear of the failure
      // below.
      return;
    }
  }
  ADD_FAILURE() << "no entry " << label;
}

// Gives wxID_NONE when no entry has the label, so the comparison with the expected id then fails.
int id_of(wxMenu* menu, const std::string& label) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->GetItemLabel().utf8_string() == label) return item->GetId();
  }
  return wxID_NONE;
}

// wxWidgets separates a menu label from its shortcut with a tab, so the expected text is the
// translated label, a tab and the shortcut, in that order.
std::string tab(const char* key, const char* shortcut) { return _(key) + "\t" + shortcut; }

class MediaContextMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "menu test");
    // The lists are bare windows without rows. The controller gets the record separately, and the
    // window only tells it which list the record came from.
    results = new wxWindow(frame, wxID_ANY);
    history_list = new wxWindow(frame, wxID_ANY);
    favorites_list = new wxWindow(frame, wxID_ANY);
    host.history = history_list;
    host.favorites = favorites_list;
  }
  // Destroys the three child windows along with the frame. Menus built in a test are local to its
  // body and already gone by now.
  void TearDown() override { frame->Destroy(); }
  std::unique_ptr<wxMenu> build(const Record& item, wxWindow* list) {
    // The controller returns a raw pointer, and a menu that is never attached to a menu bar has no
    // other owner, so the smart pointer has to delete it.
    return std::unique_ptr<wxMenu>(controller.build(item, list));
  }

  wxFrame* frame = nullptr;
  wxWindow* results = nullptr;
  wxWindow* history_list = nullptr;
  wxWindow* favorites_list = nullptr;
  RecordingHost host;
  // Has to stay below host: members are initialized in the order they are declared, and the
  // controller is made from the host.
  vt::ui::MediaContextMenuController controller{host};
};

// The leading separator is part of the tail, so a section's expected entries end without one.
const std::vector<std::string> SHARED_TAIL = {"-",
                                              tab("menu_download_video", "Ctrl+D"),
                                              tab("menu_download_audio", "Ctrl+Shift+D"),
                                              "-",
                                              _("menu_copy_url"),
                                              _("menu_show_info")};

// The standard library has no + for vectors. The left side is taken by value and extended, so
// neither operand is changed and a section can be written inline before the tail.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(MediaContextMenuTest, VideoRowsGetTheVideoSectionThenTheSharedEntries) {
  // The collection type, the ownership flag and the playlist item id are what this row has beyond
  // a plain video; with them the menu offers to remove it from the playlist.
  const Record owned = {{"type", "video"},
                        {"id", "vid1"},
                        {"title", "T"},
                        {"source_collection_type", "playlist"},
                        {"source_collection_owned", true},
                        {"playlist_item_id", "PLI1"}};
  // Has to be set before the build, because the controller asks then and picks "remove from
  // favorites" over "add to favorites".
  host.favorite_ids = {"vid1"};
  auto menu = build(owned, results);
  const std::vector<std::string> video_section = {_("menu_play_video"),
                                                  _("menu_play_audio"),
                                                  tab("menu_add_to_queue", "Ctrl+Q"),
                                                  _("menu_add_to_playlist"),
                                                  _("menu_remove_from_playlist"),
                                                  _("menu_go_to_channel"),
                                                  "SUBSCRIPTION",
                                                  tab("menu_remove_from_favorites", "Alt+F"),
                                                  "-",
                                                  tab("interaction_like", "Alt+L"),
                                                  tab("interaction_dislike", "Alt+D"),
                                                  tab("interaction_remove_rating", "Alt+U")};
  EXPECT_EQ(entries(menu.get()), video_section + SHARED_TAIL);
  const auto& ids = command_ids();
  // Ids are compared as well as labels, because a menu event carries the id and not the text.
  EXPECT_EQ(id_of(menu.get(), _("menu_play_video")), ids.ctx_play_video);
  EXPECT_EQ(id_of(menu.get(), _("menu_remove_from_playlist")), ids.ctx_remove_from_playlist);
  EXPECT_EQ(id_of(menu.get(), tab("menu_remove_from_favorites", "Alt+F")), ids.ctx_toggle_favorite_menu);
  EXPECT_EQ(id_of(menu.get(), tab("menu_download_audio", "Ctrl+Shift+D")), ids.ctx_download_audio);
  EXPECT_EQ(id_of(menu.get(), _("menu_show_info")), ids.ctx_show_info);

  // Not owned, not a favorite, no type: no remove entry, "add to favorites".
  auto plain = build({{"id", "vid2"}}, results);
  const auto labels = entries(plain.get());
  EXPECT_EQ(labels.front(), _("menu_play_video"));
  EXPECT_EQ(std::count(labels.begin(), labels.end(), _("menu_remove_from_playlist")), 0);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), tab("menu_add_to_favorites", "Alt+F")), 1);
  // An empty record: no copy entry and no favorites look-up.
  host.lookups.clear();
  // Without an id or a URL there is nothing to copy and nothing to look up, but the info entry
  // still closes the menu.
  auto empty = build(Record::object(), results);
  const auto empty_labels = entries(empty.get());
  EXPECT_EQ(std::count(empty_labels.begin(), empty_labels.end(), _("menu_copy_url")), 0);
  EXPECT_EQ(empty_labels.back(), _("menu_show_info"));
  EXPECT_TRUE(host.lookups.empty());
}

TEST_F(MediaContextMenuTest, EveryVideoEntryHandsTheRecordOn) {
  const Record item = {{"type", "video"}, {"id", "vid1"}, {"title", "T"}};
  host.favorite_ids = {"vid1"};
  // Building for the favorites list affects two things below: the play calls must name that
  // window, and the favorite toggle must say that it came from there.
  auto menu = build(item, favorites_list);
  // The record has no collection fields, so there is no remove entry to test. Removing a rating is
  // sent as the rating "none", and the two downloads differ just in the format, "best" or "audio".
  const std::vector<std::pair<std::string, Call>> table = {
      {_("menu_play_video"), {"play", item, "video context", favorites_list}},
      {_("menu_play_audio"), {"play", item, "audio context", favorites_list}},
      {tab("menu_add_to_queue", "Ctrl+Q"), {"queue", item}},
      {_("menu_add_to_playlist"), {"add to playlist", item}},
      {_("menu_go_to_channel"), {"channel", item}},
      {tab("menu_remove_from_favorites", "Alt+F"), {"favorite", item, "from favorites"}},
      {tab("interaction_like", "Alt+L"), {"rate", item, "like"}},
      {tab("interaction_dislike", "Alt+D"), {"rate", item, "dislike"}},
      {tab("interaction_remove_rating", "Alt+U"), {"rate", item, "none"}},
      {tab("menu_download_video", "Ctrl+D"), {"download", item, "best"}},
      {tab("menu_download_audio", "Ctrl+Shift+D"), {"download", item, "audio"}},
      {_("menu_copy_url"), {"copy", Record("https://www.youtube.com/watch?v=vid1"), _("clipboard_item_url")}},
      {_("menu_show_info"), {"info", item}},
  };
  for (const auto& [label, expected] : table) {
    // Starting from an empty log makes the size check exact: one choice must cause one call, not
    // two.
    host.calls.clear();
    choose(menu.get(), label);
    // Has to be an ASSERT, since front() on an empty vector is undefined and the test must stop
    // first.
    ASSERT_EQ(host.calls.size(), 1u) << label;
    EXPECT_EQ(host.calls.front(), expected) << label;
  }
}

TEST_F(MediaContextMenuTest, CollectionRowsGetTheirOwnSection) {
  const Record channel = {{"type", "channel"}, {"id", "UCabcdefghij"}, {"title", "C"}};
  // The temporary menu lives until the end of the full expression, long enough for entries() to
  // copy the labels out.
  EXPECT_EQ(entries(build(channel, results).get()),
            std::vector<std::string>({_("menu_open_channel"), "SUBSCRIPTION"}) + SHARED_TAIL);

  const Record found = {{"type", "playlist"}, {"id", "PL1"}, {"title", "P"}};
  EXPECT_EQ(entries(build(found, results).get()),
            std::vector<std::string>(
                {_("menu_open_playlist"), _("menu_go_to_channel"), _("menu_save_playlist_to_library")}) +
                SHARED_TAIL);

  Record owned = found;
  // Ownership and the saved state are separate questions. The first adds the delete entry, and the
  // second turns "save to library" into "remove saved", so this row shows both.
  owned["library_owned"] = true;
  host.saved_ids = {"PL1"};
  auto owned_menu = build(owned, results);
  EXPECT_EQ(entries(owned_menu.get()),
            std::vector<std::string>({_("menu_open_playlist"), _("menu_go_to_channel"),
                                      _("menu_delete_playlist"), _("menu_remove_saved_playlist")}) +
                SHARED_TAIL);
  EXPECT_EQ(id_of(owned_menu.get(), _("menu_delete_playlist")), command_ids().ctx_delete_playlist);
  host.calls.clear();
  choose(owned_menu.get(), _("menu_delete_playlist"));
  choose(owned_menu.get(), _("menu_remove_saved_playlist"));
  choose(owned_menu.get(), _("menu_open_playlist"));
  // Deleting and unsaving pass on the list the row came from, while opening does not, so its
  // expected list stays null.
  EXPECT_EQ(host.calls, (std::vector<Call>{
                            {"delete", owned, "", results}, {"saved", owned, "", results}, {"open", owned}}));

  // The special liked-videos playlist can be neither saved nor deleted, so the two general entries
  // are all its section has.
  const Record liked = {{"type", "playlist"}, {"id", "LL"}, {"library_special", "liked_videos"}};
  EXPECT_EQ(entries(build(liked, results).get()),
            std::vector<std::string>({_("menu_open_playlist"), _("menu_go_to_channel")}) + SHARED_TAIL);

  // Forgets the look-ups of the earlier builds, so the check for an empty log covers just the next
  // one.
  host.lookups.clear();
  const Record local = {{"type", "playlist"}, {"id", "PL9"}, {"local_saved_playlist", true}};
  const auto local_labels = entries(build(local, results).get());
  // Index 2 follows the open and channel entries. The record's own flag already says that the
  // playlist is saved, so the host is not asked.
  EXPECT_EQ(local_labels[2], _("menu_remove_saved_playlist"));
  EXPECT_TRUE(host.lookups.empty());

  // A type without a section of its own gets just the shared entries. It has no id, so the copied
  // address comes from the url field; a video's is made from its id.
  const Record odd = {{"type", "url"}, {"url", "https://example.com/x"}};
  EXPECT_EQ(entries(build(odd, results).get()), SHARED_TAIL);
  host.calls.clear();
  choose(build(odd, results).get(), _("menu_copy_url"));
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls.front().item, "https://example.com/x");
}

TEST_F(MediaContextMenuTest, SearchHistoryRowsGetOnlyTheRerunEntry) {
  // A search entry has a query but no media id or type, so even the shared download, copy and info
  // entries are left out.
  const Record entry = {{"query", "lofi"}, {"search_type", "videos"}};
  // The history list can show searches or playback; false selects searches, which is what makes
  // this a rerun menu.
  host.history_playback = false;
  auto menu = build(entry, history_list);
  EXPECT_EQ(entries(menu.get()), std::vector<std::string>{_("menu_rerun_search")});
  EXPECT_EQ(id_of(menu.get(), _("menu_rerun_search")), command_ids().history_replay_search);
  choose(menu.get(), _("menu_rerun_search"));
  EXPECT_EQ(host.calls, (std::vector<Call>{{"replay", entry}}));
}

// Read in order, the four flags are set in these cases for the history list showing searches, for
// the favorites list, for the history list showing playback, and for a video row outside the
// search history.
TEST_F(MediaContextMenuTest, ContextStateTellsThePageListsApart) {
  using vt::ui::build_media_context_state;
  const Record video = {{"type", "video"}, {"id", "v"}};
  const Record playlist = {{"type", "playlist"}, {"id", "p"}};
  host.history_playback = true;
  EXPECT_EQ(build_media_context_state(host, video, history_list),
            (vt::ui::MediaContextState{false, false, true, true}));
  // The row and the window stay the same, so the host's answer alone moves the result from a
  // playback row to a search entry.
  host.history_playback = false;
  EXPECT_EQ(build_media_context_state(host, video, history_list),
            (vt::ui::MediaContextState{true, false, false, false}));
  EXPECT_EQ(build_media_context_state(host, video, results),
            (vt::ui::MediaContextState{false, false, false, true}));
  EXPECT_EQ(build_media_context_state(host, playlist, favorites_list),
            (vt::ui::MediaContextState{false, true, false, false}));
  // The host now has neither list and the row's list is null too. Two null pointers compare equal,
  // so a plain comparison would take this row for a history or favorites row; it must count as an
  // ordinary video.
  host.history = nullptr;
  host.favorites = nullptr;
  EXPECT_EQ(build_media_context_state(host, video, nullptr),
            (vt::ui::MediaContextState{false, false, false, true}));
}

}  // namespace
