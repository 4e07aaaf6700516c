// SPDX-License-Identifier: MIT
#include "services/playback/playlist_navigation.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/translations.h"

namespace vt::services {
namespace {

// Checks how PlaylistManager picks the track to play next or before. It holds a queue that is used
// up from the front and a list that it walks by index, and the playback mode decides which of the
// two is asked. The list may be tied to a source, here a FakeListSource, from which the manager
// reads newer items as long as the generation is the one it loaded. Most tables build a new
// manager for each row, so rows do not affect one another. The last tests turn the state into JSON
// and restore it, with damaged fields as well.
Record video(const std::string& id) {
  return Record{{"id", id}, {"title", "Title " + id}, {"type", "video"}};
}
// Has no "type" key at all, which counts as playable. A key that is present but empty or null does
// not.
Record untyped(const std::string& id) { return Record{{"id", id}, {"title", "Title " + id}}; }
Record playlist(const std::string& id) {
  return Record{{"id", id}, {"title", "List " + id}, {"type", "playlist"}};
}
Record channel(const std::string& id) {
  return Record{{"id", id}, {"title", "Chan " + id}, {"type", "channel"}};
}

// Keeps the order and any duplicates, so one comparison checks both the content and the order of a
// queue or list.
std::vector<std::string> ids_of(const std::vector<Record>& items) {
  std::vector<std::string> out;
  for (const Record& item : items) out.push_back(get_string(item, "id"));
  return out;
}

std::string id_of(const std::optional<Record>& item) { return item ? get_string(*item, "id") : "<none>"; }

/// A list control as the manager sees it: a generation it raises on replacing its content, and
/// a window that can be destroyed under the manager (reads then throw, as a dead control does).
class FakeListSource : public PlayListSource {
 public:
  // A generation of nullopt makes a source that does not count its content; replace() then leaves
  // it at nullopt.
  explicit FakeListSource(std::vector<Record> items = {}, std::optional<std::uint64_t> generation = 0)
      : items_(std::move(items)), generation_(generation) {}

  std::optional<std::uint64_t> content_generation() const override {
    if (destroyed_) throw Error("the list window was destroyed");
    return generation_;
  }
  std::optional<std::vector<Record>> media_items() const override {
    if (destroyed_) throw Error("the list window was destroyed");
    // No list at all, which is a different answer from an empty list. The refresh table has a row
    // for each.
    if (!has_items_) return std::nullopt;
    return items_;
  }

  void replace(std::vector<Record> items) {
    items_ = std::move(items);
    // This is the signal that the content is no longer what the manager loaded. Without it a
    // replaced list would look like the old one with other items.
    if (generation_) ++*generation_;
  }
  // Leaves the generation alone, since a further page belongs to the same content and the manager
  // should follow it.
  void append(const std::vector<Record>& page) { items_.insert(items_.end(), page.begin(), page.end()); }
  // Changes the items without raising the generation, so a refresh gets past the generation check
  // and has to judge the items themselves.
  void set_items_in_place(std::vector<Record> items) { items_ = std::move(items); }
  void destroy() { destroyed_ = true; }
  void drop_items_attribute() { has_items_ = false; }

 private:
  std::vector<Record> items_;
  std::optional<std::uint64_t> generation_;
  bool destroyed_ = false;
  bool has_items_ = true;
};

// ---- the queue ----

TEST(PlayQueue, AddedItemsHoldFourCleanedKeysWithFallbacks) {
  // The fallback texts are looked up as translations rather than written out, so the test holds in
  // whatever language is active.
  const std::string na = _("not_applicable");
  struct Case {
    Record title, channel, duration;
    Record expected_title, expected_channel, expected_duration;
  };
  // The fallbacks differ by field. Title and channel fall back only when null, and an empty text
  // stays empty. The duration falls back for null, 0 and an empty text alike. A title given as a
  // number becomes text, while a duration of 215 stays a number.
  const std::vector<Case> cases = {
      {"Tom &amp; Jerry", "Chan &lt;1&gt;", "3:20", "Tom & Jerry", "Chan <1>", "3:20"},
      {nullptr, nullptr, nullptr, _("unknown_video"), na, na},
      {"", "", "", "", "", na},  // an empty title stays empty
      {"T", "C", 0, "T", "C", na},
      {"T", "C", 215, "T", "C", 215},
      {42, "C", "", "42", "C", na},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    PlaylistManager manager;
    ASSERT_TRUE(manager.add_to_queue("vid" + std::to_string(i), cases[i].title, {}, cases[i].channel,
                                     cases[i].duration));
    const Record expected{{"id", "vid" + std::to_string(i)},
                          {"title", cases[i].expected_title},
                          {"channel", cases[i].expected_channel},
                          {"duration", cases[i].expected_duration}};
    ASSERT_EQ(manager.queue().size(), 1u);
    // Comparing the dumps also checks the order of the keys and that 215 is not stored as "215",
    // and an extra key would fail it too.
    EXPECT_EQ(manager.queue()[0].dump(), expected.dump());
  }
}

TEST(PlayQueue, DuplicateIdIsRefusedAndSpokenWithTheTitleAsGiven) {
  PlaylistManager manager;
  std::vector<std::string> spoken;
  const SpeakCallback speak = [&](const std::string& text) { spoken.push_back(text); };
  EXPECT_TRUE(manager.add_to_queue("a", "A &amp; B", speak));
  EXPECT_TRUE(manager.add_to_queue("b", "Second", speak));
  // The id alone decides: the title differs from the queued one and the item is still refused.
  EXPECT_FALSE(manager.add_to_queue("a", "A &amp; B again", speak));
  EXPECT_TRUE(manager.add_to_queue("c", "Silent"));  // no callback: appended all the same
  EXPECT_EQ(ids_of(manager.queue()), (std::vector<std::string>{"a", "b", "c"}));
  // The count spoken is the length of the queue after adding, so 1 and then 2. An added title is
  // spoken with its entities decoded, but a refused one exactly as it came in. "Silent" leaves no
  // line because it was added without a callback.
  EXPECT_EQ(spoken, (std::vector<std::string>{_("queue_added", {{"title", "A & B"}, {"count", 1}}),
                                              _("queue_added", {{"title", "Second"}, {"count", 2}}),
                                              _("queue_already_in", {{"title", "A &amp; B again"}})}));

  // Items that came from a restored state count as queued too.
  manager.restore_state(Record{{"queue", Record::array({Record{{"id", "r1"}, {"title", "Restored"}}})}});
  EXPECT_FALSE(manager.add_to_queue("r1", "Restored"));
  EXPECT_EQ(manager.get_queue_length(), 1u);
}

TEST(PlayQueue, RemoveAndMoveRefuseEveryPositionOutsideTheQueue) {
  auto filled = [] {
    PlaylistManager manager;
    for (const char* id : {"a", "b", "c"}) (void)manager.add_to_queue(id, id);
    return manager;
  };
  // Covers one past each useful edge and the ends of the 64-bit range, where a position that is
  // narrowed or cast before the check could turn into a valid one. A negative position does not
  // count from the back.
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{3}, std::int64_t{-4}, INT64_MAX, INT64_MIN}) {
    PlaylistManager manager = filled();
    EXPECT_FALSE(manager.remove_queue_item(bad)) << bad;
    EXPECT_EQ(manager.get_queue_length(), 3u);
  }
  PlaylistManager manager = filled();
  const std::optional<Record> removed = manager.remove_queue_item(1);
  ASSERT_TRUE(removed);
  EXPECT_EQ(get_string(*removed, "id"), "b");
  EXPECT_EQ(ids_of(manager.queue()), (std::vector<std::string>{"a", "c"}));

  struct MoveCase {
    std::int64_t index, direction;
    std::optional<std::int64_t> result;
    std::vector<std::string> after;
  };
  // The direction is an offset, not just one step up or down. The item and the one at the target
  // swap places: moving 0 by 2 gives c, b, a, where a shift would give b, c, a. An offset of 0 is
  // a valid move that changes nothing and returns the same position, while a target outside the
  // queue gives nullopt and leaves the order alone.
  const std::vector<MoveCase> moves = {
      {0, -1, std::nullopt, {"a", "b", "c"}},
      {2, 1, std::nullopt, {"a", "b", "c"}},
      {0, 2, 2, {"c", "b", "a"}},
      {1, 0, 1, {"a", "b", "c"}},
      {1, -1, 0, {"b", "a", "c"}},
      {1, 1, 2, {"a", "c", "b"}},
      {-1, 1, std::nullopt, {"a", "b", "c"}},
      {3, -1, std::nullopt, {"a", "b", "c"}},
      {0, INT64_MAX, std::nullopt, {"a", "b", "c"}},
      {2, INT64_MIN, std::nullopt, {"a", "b", "c"}},
  };
  for (const MoveCase& c : moves) {
    SCOPED_TRACE(std::to_string(c.index) + " by " + std::to_string(c.direction));
    // A fresh queue for each row, because a move that succeeds changes the order the next row
    // would start from.
    PlaylistManager m = filled();
    EXPECT_EQ(m.move_queue_item(c.index, c.direction), c.result);
    EXPECT_EQ(ids_of(m.queue()), c.after);
  }
}

TEST(PlayQueue, GetQueueHandsOutCleanedCopies) {
  PlaylistManager manager;
  manager.set_queue({Record{{"id", "a"}, {"title", "X &amp; Y"}}, Record{{"title", "no id"}}});
  std::vector<Record> copy = manager.get_queue();
  ASSERT_EQ(copy.size(), 1u);  // an item without an id could never play
  EXPECT_EQ(copy[0]["title"], "X & Y");
  copy[0]["title"] = "changed";
  // set_queue stores the title as given and get_queue cleans the copy it hands out, so the stored
  // title still has its entity. Changing the copy does not reach the queue.
  EXPECT_EQ(manager.queue()[0]["title"], "X &amp; Y");
  manager.clear_queue();
  EXPECT_EQ(manager.get_queue_length(), 0u);
}

// ---- the current list and its source ----

TEST(CurrentList, LoadPositionsOnTheFirstMatchAndCopiesTheContext) {
  PlaylistManager manager;
  Record context{{"type", "playlist"}, {"id", "PL1"}, {"title", "Mix"}};
  // "a" is in the list twice, and the index goes to the first one.
  manager.load_search_results({video("a"), video("b"), video("a")}, "a", nullptr, context);
  EXPECT_EQ(manager.current_search_index(), 0);
  context["title"] = "changed";
  EXPECT_EQ(manager.get_current_list_context()["title"], "Mix");
  // The context is copied on the way out as well as on the way in, so changing this record leaves
  // the manager's own untouched.
  Record got = manager.get_current_list_context();
  got["id"] = "changed";
  EXPECT_EQ(manager.get_current_list_context()["id"], "PL1");

  // An id that is not in the list gives -1, which stands before the first item. Loading without a
  // context also clears the earlier one instead of keeping "Mix" for a list it does not describe.
  manager.load_search_results({video("a"), video("b")}, "zzz");
  EXPECT_EQ(manager.current_search_index(), -1);
  EXPECT_EQ(manager.get_current_list_context(), Record::object());
  manager.load_search_results({}, "a");
  EXPECT_TRUE(manager.current_search_results().empty());
  EXPECT_EQ(manager.current_search_index(), -1);

  // The list holds cleaned copies, never the caller's records.
  manager.load_search_results({Record{{"id", "x"}, {"title", "A &amp; B"}}});
  // The list is cleaned when it is loaded, unlike the queue, where set_queue keeps the records as
  // they are.
  EXPECT_EQ(manager.current_search_results()[0]["title"], "A & B");
}

TEST(CurrentList, RefreshFollowsAppendedPagesOfTheSameContent) {
  PlaylistManager manager;
  auto source = std::make_shared<FakeListSource>(std::vector<Record>{video("a"), video("b")}, 4);
  manager.load_search_results(source->media_items().value(), "b", source);
  // The generation stays at 4, so the manager may take over the longer list.
  source->append({video("c"), video("d")});
  EXPECT_TRUE(manager.refresh_from_active_source("b"));
  EXPECT_EQ(ids_of(manager.current_search_results()), (std::vector<std::string>{"a", "b", "c", "d"}));
  // The index is found again from the id that is playing, and "b" is still at 1 after the new
  // page.
  EXPECT_EQ(manager.current_search_index(), 1);
  EXPECT_TRUE(manager.owns_active_source(source));
}

TEST(CurrentList, RefreshOutcomesTable) {
  struct Case {
    const char* name;
    std::function<void(FakeListSource&)> change;
    std::string playing_id;
    bool refreshed;
    std::vector<std::string> list_after;
    std::int64_t index_after;
    bool source_kept;
  };
  // There are three kinds of outcome. If the generation has changed or reading the source throws,
  // the refresh fails and the source is dropped for good. If the generation matches but there are
  // no items, or the playing id is not among them, the refresh fails but the source is kept for a
  // later try. Otherwise the list is taken over. A failed refresh leaves the old list and index
  // usable. Without a playing id the old index is kept but held inside the list: 1 becomes 0 when
  // only one item is left.
  const std::vector<Case> cases = {
      {"replaced by a new search",
       [](FakeListSource& s) { s.replace({video("x")}); },
       "b",
       false,
       {"a", "b", "c"},
       1,
       false},
      {"cleared", [](FakeListSource& s) { s.replace({}); }, "b", false, {"a", "b", "c"}, 1, false},
      {"window destroyed", [](FakeListSource& s) { s.destroy(); }, "b", false, {"a", "b", "c"}, 1, false},
      {"playing id no longer shown",
       [](FakeListSource& s) {
         s.set_items_in_place({video("a"), video("c")});
       },
       "b",
       false,
       {"a", "b", "c"},
       1,
       true},
      {"shows nothing",
       [](FakeListSource& s) { s.set_items_in_place({}); },
       "b",
       false,
       {"a", "b", "c"},
       1,
       true},
      {"no media items",
       [](FakeListSource& s) { s.drop_items_attribute(); },
       "",
       false,
       {"a", "b", "c"},
       1,
       true},
      {"shorter without an id",
       [](FakeListSource& s) { s.set_items_in_place({video("a")}); },
       "",
       true,
       {"a"},
       0,
       true},
      {"unchanged without an id", [](FakeListSource&) {}, "", true, {"a", "b", "c"}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaylistManager manager;
    auto source = std::make_shared<FakeListSource>(std::vector<Record>{video("a"), video("b"), video("c")});
    manager.load_search_results(source->media_items().value(), "b", source);
    // Has to come after the load, because the manager compares with the generation it saw then.
    // Here that is 0, and replace() raises it to 1.
    c.change(*source);
    EXPECT_EQ(manager.refresh_from_active_source(c.playing_id), c.refreshed);
    EXPECT_EQ(ids_of(manager.current_search_results()), c.list_after);
    EXPECT_EQ(manager.current_search_index(), c.index_after);
    EXPECT_EQ(manager.has_active_source(), c.source_kept);
  }
}

TEST(CurrentList, ASourceThatIsGoneIsForgottenAndTheListStaysUsable) {
  PlaylistManager manager;
  auto source = std::make_shared<FakeListSource>(std::vector<Record>{video("a"), video("b")});
  manager.load_search_results(source->media_items().value(), "a", source);
  // Drops the test's only reference. The manager must not keep the source alive itself, or the
  // refresh below would still succeed.
  source.reset();  // the control and its source are gone
  EXPECT_FALSE(manager.refresh_from_active_source("a"));
  EXPECT_FALSE(manager.has_active_source());
  // The loaded list is the manager's own copy, so stepping goes on from index 0 to "b" without the
  // source.
  EXPECT_EQ(id_of(manager.get_next_track()), "b");
  EXPECT_FALSE(manager.refresh_from_active_source());  // no source: nothing to do
}

TEST(CurrentList, OwnershipIsByIdentityAndGeneration) {
  PlaylistManager manager;
  const std::vector<Record> items{video("a")};
  auto source = std::make_shared<FakeListSource>(items, std::nullopt);
  auto twin = std::make_shared<FakeListSource>(items, std::nullopt);
  EXPECT_FALSE(manager.owns_active_source(source));  // nothing loaded yet
  manager.load_search_results(items, "", source);
  EXPECT_TRUE(manager.owns_active_source(source));  // both generations none
  // The twin has equal items and the same missing generation, yet it is another object, so it does
  // not own the list.
  EXPECT_FALSE(manager.owns_active_source(twin));
  EXPECT_FALSE(manager.owns_active_source(nullptr));

  auto counted = std::make_shared<FakeListSource>(items, 7);
  manager.load_search_results(items, "", counted);
  EXPECT_TRUE(manager.owns_active_source(counted));
  // The same items go in again, but the generation rises from 7 to 8. That alone ends the
  // ownership, even though the content looks equal.
  counted->replace(items);
  EXPECT_FALSE(manager.owns_active_source(counted));
}

// ---- modes and stepping ----

TEST(PlaybackModes, CycleThroughTheThreeModes) {
  PlaylistManager manager;
  // These names are also what get_state writes and restore_state compares with, so changing one
  // would send saved states that hold the old name back to the first mode.
  EXPECT_EQ(manager.get_current_playback_mode(), "Queue, then Search Results");
  EXPECT_EQ(manager.current_playback_mode_index(), 0u);
  EXPECT_EQ(manager.toggle_playback_mode(), "Search Results Only");
  EXPECT_EQ(manager.toggle_playback_mode(), "Queue Only");
  EXPECT_EQ(manager.current_playback_mode_index(), 2u);
  EXPECT_EQ(manager.toggle_playback_mode(), "Queue, then Search Results");
}

TEST(PlaybackModes, PlayableItems) {
  EXPECT_TRUE(PlaylistManager::is_playable_item(untyped("a")));
  EXPECT_TRUE(PlaylistManager::is_playable_item(video("a")));
  EXPECT_FALSE(PlaylistManager::is_playable_item(playlist("p")));
  EXPECT_FALSE(PlaylistManager::is_playable_item(channel("c")));
  EXPECT_FALSE(PlaylistManager::is_playable_item(Record{{"id", "u"}, {"type", "url"}}));
  // An empty or null type is not treated as a missing one: only a record without the key, or with
  // "video", passes here.
  EXPECT_FALSE(PlaylistManager::is_playable_item(Record{{"id", "e"}, {"type", ""}}));
  EXPECT_FALSE(PlaylistManager::is_playable_item(Record{{"id", "n"}, {"type", nullptr}}));
  EXPECT_FALSE(PlaylistManager::is_playable_item(Record::object()));
  // A value that is not a record is refused rather than causing an error.
  EXPECT_FALSE(PlaylistManager::is_playable_item(nullptr));
  EXPECT_FALSE(PlaylistManager::is_playable_item("a text"));
}

// One step from a given start. The index is set by hand, so a row can begin at any position, and
// both the index and the queue are checked afterwards to show what the step used up.
struct StepCase {
  const char* name;
  int toggles;  // 0: queue then list, 1: list only, 2: queue only
  std::vector<Record> queue;
  std::vector<Record> list;
  std::int64_t index;
  bool next;  // false: previous
  std::string expected_id;
  std::int64_t index_after;
  std::vector<std::string> queue_after;
};

TEST(PlaybackModes, NextAndPreviousInEveryModeAtBothEnds) {
  const std::vector<Record> three{video("v1"), video("v2"), video("v3")};
  const std::vector<Record> mixed{video("v1"), playlist("P"), video("v2")};
  const std::vector<Record> tail_collections{video("v1"), playlist("P"), channel("C")};
  // A track from the queue leaves the list index where it was, so the list later goes on from the
  // same place. In the row with only collections queued, both are thrown away and the step falls
  // through to "v2". In "mixed", next from 0 passes the playlist at 1 and lands on 2. When only
  // collections are left, nothing is returned but the index still moves to the last of them. At a
  // plain end, or with an index beyond it, the index stays as it was.
  const std::vector<StepCase> cases = {
      // Nothing anywhere: none in every mode, both ways.
      {"empty q+l next", 0, {}, {}, -1, true, "<none>", -1, {}},
      {"empty q+l prev", 0, {}, {}, -1, false, "<none>", -1, {}},
      {"empty list-only next", 1, {}, {}, -1, true, "<none>", -1, {}},
      {"empty list-only prev", 1, {}, {}, -1, false, "<none>", -1, {}},
      {"empty queue-only next", 2, {}, {}, -1, true, "<none>", -1, {}},
      {"empty queue-only prev", 2, {}, {}, -1, false, "<none>", -1, {}},
      // The queue goes first and is consumed; collections at its head are discarded.
      {"queue head first", 0, {playlist("P"), untyped("A")}, three, 0, true, "A", 0, {}},
      {"queue dry, list goes on", 0, {}, three, 0, true, "v2", 1, {}},
      {"queue of collections only falls to the list",
       0,
       {playlist("P"), channel("C")},
       three,
       0,
       true,
       "v2",
       1,
       {}},
      {"queue only, queue empty", 2, {}, three, 0, true, "<none>", 0, {}},
      {"queue only, prev", 2, {untyped("A")}, three, 2, false, "<none>", 2, {"A"}},
      {"queue only takes the head", 2, {untyped("A"), untyped("B")}, three, 0, true, "A", 0, {"B"}},
      // List only leaves the queue alone and steps over collections.
      {"list only ignores the queue", 1, {untyped("A")}, three, 0, true, "v2", 1, {"A"}},
      {"list only steps over a playlist", 1, {}, mixed, 0, true, "v2", 2, {}},
      {"list only back over a playlist", 1, {}, mixed, 2, false, "v1", 0, {}},
      {"list only ends on collections", 1, {}, tail_collections, 0, true, "<none>", 2, {}},
      // Both ends of the list.
      {"next at the last item", 1, {}, three, 2, true, "<none>", 2, {}},
      {"prev at the first item", 1, {}, three, 0, false, "<none>", 0, {}},
      {"prev before the first item", 0, {}, three, -1, false, "<none>", -1, {}},
      {"next from before the first item", 0, {}, three, -1, true, "v1", 0, {}},
      {"prev in queue-then-list", 0, {untyped("A")}, three, 2, false, "v2", 1, {"A"}},
      // Indexes only a restored state can hold: never read outside the list.
      {"next from beyond the end", 1, {}, three, 9, true, "<none>", 9, {}},
      {"prev from beyond the end", 1, {}, three, 9, false, "v3", 2, {}},
      {"next from below -1", 1, {}, three, -7, true, "v1", 0, {}},
      {"prev from below -1", 1, {}, three, -7, false, "<none>", -7, {}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlaylistManager manager;
    // A new manager starts in "queue, then list", so the number of toggles selects the mode.
    for (int i = 0; i < c.toggles; ++i) (void)manager.toggle_playback_mode();
    manager.set_queue(c.queue);
    manager.load_search_results(c.list);
    // Has to follow the load, which sets the index itself and would overwrite this one.
    manager.set_current_search_index(c.index);
    // Going back never takes from the queue, so rows for previous expect it unchanged. The id
    // passed in is in no list and must not influence the step.
    const std::optional<Record> got =
        c.next ? manager.get_next_track() : manager.get_previous_track("ignored");
    EXPECT_EQ(id_of(got), c.expected_id);
    EXPECT_EQ(manager.current_search_index(), c.index_after);
    EXPECT_EQ(ids_of(manager.queue()), c.queue_after);
  }
}

TEST(PlaybackModes, StepsOverCollectionsBothWaysAndReturnsCleanedCopies) {
  PlaylistManager manager;
  (void)manager.toggle_playback_mode();  // list only
  manager.load_search_results(
      {video("v1"), playlist("P"), channel("C"), Record{{"id", "v2"}, {"title", "R&amp;B"}}}, "v1");
  const std::optional<Record> next = manager.get_next_track();
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["title"], "R&B");
  // The playlist at 1 and the channel at 2 were passed over in a single step.
  EXPECT_EQ(manager.current_search_index(), 3);
  EXPECT_EQ(id_of(manager.get_previous_track()), "v1");
  // Already at the first item: there is no wrapping round to the end, and the index stays at 0.
  EXPECT_EQ(id_of(manager.get_previous_track("v1")), "<none>");
  EXPECT_EQ(manager.current_search_index(), 0);
  // The stored-record steps do not skip anything.
  EXPECT_EQ(id_of(manager.get_next_from_search()), "P");
  EXPECT_EQ(id_of(manager.get_previous_from_search()), "v1");
}

// ---- state ----

TEST(PlayQueueState, NewManagerStateAndRoundTrip) {
  PlaylistManager fresh;
  // Fixes the names and the order of the keys. The snapshot is stored as this text, so a renamed
  // key would no longer be found when an older one is restored.
  EXPECT_EQ(fresh.get_state().dump(),
            R"({"queue":[],"current_search_results":[],"current_search_index":-1,)"
            R"("current_playback_mode":"Queue, then Search Results","current_list_context":{}})");

  PlaylistManager manager;
  (void)manager.add_to_queue("q1", "First &amp; best", {}, "Chan", "4:00");
  (void)manager.add_to_queue("q2", "Second");
  auto source = std::make_shared<FakeListSource>(std::vector<Record>{video("a"), playlist("P"), video("b")});
  manager.load_search_results(source->media_items().value(), "b", source,
                              Record{{"type", "channel"}, {"id", "UC1"}, {"title", "T"}, {"owned", true}});
  (void)manager.toggle_playback_mode();
  (void)manager.toggle_playback_mode();
  const Record state = manager.get_state();

  // Through JSON text, as the snapshot is stored.
  const std::optional<Record> parsed = parse_record(state.dump());
  ASSERT_TRUE(parsed);
  PlaylistManager restored;
  restored.restore_state(*parsed);
  // Equal dumps mean that nothing is lost on the way through text, including the extra "owned" key
  // in the context and the titles that were already cleaned once.
  EXPECT_EQ(restored.get_state().dump(), state.dump());
  EXPECT_EQ(restored.current_playback_mode_index(), 2u);
  // A source is a live object and is not part of the state, so the restored manager has a list but
  // nothing to refresh it from.
  EXPECT_FALSE(restored.has_active_source());
  EXPECT_FALSE(restored.owns_active_source(source));
  EXPECT_FALSE(restored.refresh_from_active_source("b"));

  // The record is a copy.
  Record changed = manager.get_state();
  // Removes, adds and overwrites at different depths, so a copy that shared its nested records
  // with the manager would show up in the comparison below.
  changed["queue"].clear();
  changed["current_search_results"].push_back(video("z"));
  changed["current_list_context"]["title"] = "changed";
  EXPECT_EQ(manager.get_state().dump(), state.dump());

  // Restoring replaces everything, and drops the source of the manager restored into.
  manager.restore_state(nullptr);
  // Restoring null gives the same state as a new manager, with the mode and the context reset too,
  // not just the queue and the list.
  EXPECT_EQ(manager.get_state().dump(), fresh.get_state().dump());
  EXPECT_FALSE(manager.owns_active_source(source));
}

// The context is expected as dumped text, since an empty record is written "{}" and can be
// compared directly.
struct HostileState {
  const char* name;
  const char* json;
  std::vector<std::string> queue;
  std::vector<std::string> list;
  std::int64_t index;
  std::string mode;
  std::string context;
};

TEST(PlayQueueState, EveryBadFieldFallsBackOnItsOwn) {
  const std::string qts = "Queue, then Search Results";
  // Each field is judged alone, so a bad queue does not cost a good mode in the same record. An
  // index may be digits in a text, and 1.9 is cut to 1, but true, a record, 1e300 and more digits
  // than 64 bits can hold give -1. The index is not limited to the list: 0 is kept although the
  // list is empty. When elements are dropped it moves along: 3 pointed at "b" with two dropped
  // before it, so it becomes 1. An index on a dropped element goes to the one kept before it, so
  // the next step still reaches "b".
  const std::vector<HostileState> cases = {
      {"none", "null", {}, {}, -1, qts, "{}"},
      {"not a record", R"([1,2,3])", {}, {}, -1, qts, "{}"},
      {"a text", R"("state")", {}, {}, -1, qts, "{}"},
      {"empty record", "{}", {}, {}, -1, qts, "{}"},
      {"index as digits",
       R"({"current_search_results":[{"id":"a"},{"id":"b"},{"id":"c"}],"current_search_index":"2"})",
       {},
       {"a", "b", "c"},
       2,
       qts,
       "{}"},
      {"index with a fraction", R"({"current_search_index":1.9})", {}, {}, 1, qts, "{}"},
      {"index of letters", R"({"current_search_index":"two"})", {}, {}, -1, qts, "{}"},
      {"index none", R"({"current_search_index":null})", {}, {}, -1, qts, "{}"},
      {"index empty text", R"({"current_search_index":""})", {}, {}, -1, qts, "{}"},
      {"index a record", R"({"current_search_index":{"i":1}})", {}, {}, -1, qts, "{}"},
      {"index true", R"({"current_search_index":true})", {}, {}, -1, qts, "{}"},
      {"index huge", R"({"current_search_index":1e300})", {}, {}, -1, qts, "{}"},
      {"index beyond 64 bits",
       R"({"current_search_index":"99999999999999999999999"})",
       {},
       {},
       -1,
       qts,
       "{}"},
      {"history mode", R"({"current_playback_mode":"History, then Search Results"})", {}, {}, -1, qts, "{}"},
      {"unknown mode", R"({"current_playback_mode":"Shuffle"})", {}, {}, -1, qts, "{}"},
      {"mode a number", R"({"current_playback_mode":2})", {}, {}, -1, qts, "{}"},
      {"mode empty", R"({"current_playback_mode":""})", {}, {}, -1, qts, "{}"},
      {"queue only mode", R"({"current_playback_mode":"Queue Only"})", {}, {}, -1, "Queue Only", "{}"},
      {"queue a text",
       R"({"queue":"abc","current_playback_mode":"Search Results Only"})",
       {},
       {},
       -1,
       "Search Results Only",
       "{}"},
      {"queue a record", R"({"queue":{"id":"a"}})", {}, {}, -1, qts, "{}"},
      {"queue elements of every kind",
       R"({"queue":[{"id":"a"},7,null,"b",[1],{"title":"no id"},{"id":"c"}]})",
       {"a", "c"},
       {},
       -1,
       qts,
       "{}"},
      {"list a number", R"({"current_search_results":5,"current_search_index":0})", {}, {}, 0, qts, "{}"},
      {"list elements kept with the index",
       R"({"current_search_results":[1,{"id":"a"},"x",{"id":"b"},{"id":"c"}],"current_search_index":3})",
       {},
       {"a", "b", "c"},
       1,
       qts,
       "{}"},
      {"index on a dropped element",
       R"({"current_search_results":[{"id":"a"},"x",{"id":"b"}],"current_search_index":1})",
       {},
       {"a", "b"},
       0,
       qts,
       "{}"},
      {"context a list", R"({"current_list_context":["playlist"]})", {}, {}, -1, qts, "{}"},
      {"context a text", R"({"current_list_context":"playlist"})", {}, {}, -1, qts, "{}"},
      {"context kept",
       R"({"current_list_context":{"type":"playlist","id":"PL1"}})",
       {},
       {},
       -1,
       qts,
       R"({"type":"playlist","id":"PL1"})"},
      {"all bad at once",
       R"({"queue":1,"current_search_results":"x","current_search_index":[],"current_playback_mode":{},"current_list_context":0})",
       {},
       {},
       -1,
       qts,
       "{}"},
  };
  for (const HostileState& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Record> state = parse_record(c.json);
    // The optional is also filled for the row "null", where the record it holds is itself null.
    ASSERT_TRUE(state);
    // The manager is given a queued item and another mode before restoring, so a field that the
    // restore left alone would show up as "old" or as the wrong mode.
    PlaylistManager manager;
    (void)manager.add_to_queue("old", "Old");
    (void)manager.toggle_playback_mode();
    ASSERT_NO_THROW(manager.restore_state(*state));
    // These checks come before the steps below, which may take from the queue and move the index.
    EXPECT_EQ(ids_of(manager.queue()), c.queue);
    EXPECT_EQ(ids_of(manager.current_search_results()), c.list);
    EXPECT_EQ(manager.current_search_index(), c.index);
    EXPECT_EQ(manager.get_current_playback_mode(), c.mode);
    EXPECT_EQ(manager.get_current_list_context().dump(), c.context);
    // Whatever came in, stepping stays inside the list and writing the state works.
    ASSERT_NO_THROW((void)manager.get_next_track());
    ASSERT_NO_THROW((void)manager.get_previous_track());
    ASSERT_NO_THROW((void)manager.get_state());
  }
}

}  // namespace
}  // namespace vt::services
