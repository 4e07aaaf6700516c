// SPDX-License-Identifier: MIT
// Which rows the playlist actions accept, with what ids and titles, and the key of each refusal;
// the picker's chosen entry, a created playlist's title and what saving or unsaving says.
#include "app/library/playlist_actions.h"

#include <gtest/gtest.h>

namespace {

using vt::Record;
namespace app = vt::app;

// Stands in for the translated fallback text. An expected title equal to it came from the
// argument, not from the row.
const std::string NA = "n/a";

TEST(PlaylistActions, PlaylistTargets) {
  struct Case {
    const char* name;
    Record item;
    // Whether the caller insists on ownership. The foreign row below is refused when this is true
    // and accepted when it is false, with nothing else changed.
    bool require_owned;
    std::optional<std::string> id;
    std::string title;
    std::optional<std::string> error;
  };
  // The accepted row that the variants below copy and change in one field, so a different outcome
  // can be put down to that field. Its title is stored escaped, so the table also shows decoding:
  // "Rock &amp; Roll" has to come back as "Rock & Roll".
  const Record own = {
      {"type", "playlist"}, {"id", "PL1"}, {"title", "Rock &amp; Roll"}, {"library_owned", true}};
  Record liked = own;
  liked["library_special"] = "liked_videos";
  Record foreign = own;
  foreign.erase("library_owned");
  Record no_id = own;
  no_id["id"] = "";
  Record untitled = own;
  untitled.erase("title");
  Record empty_title = own;
  empty_title["title"] = "";
  // The two kinds of refusal differ in what they carry: a row that is not allowed gives the
  // fallback title, while an allowed row with an empty id still gives its decoded title. An absent
  // title falls back to NA, but one that is present and empty stays empty.
  const Case cases[] = {
      {"own playlist", own, true, "PL1", "Rock & Roll", std::nullopt},
      {"liked list, even owned", liked, false, std::nullopt, NA, "playlist_delete_not_allowed"},
      {"not owned, ownership asked", foreign, true, std::nullopt, NA, "playlist_delete_not_allowed"},
      {"not owned, ownership not asked", foreign, false, "PL1", "Rock & Roll", std::nullopt},
      {"no type", {{"id", "PL1"}, {"title", "T"}}, false, std::nullopt, NA, "playlist_delete_not_allowed"},
      {"a video", {{"type", "video"}, {"id", "v"}}, false, std::nullopt, NA, "playlist_delete_not_allowed"},
      {"empty id keeps the title", no_id, true, std::nullopt, "Rock & Roll", "cannot_play_missing_info"},
      {"missing title", untitled, true, "PL1", NA, std::nullopt},
      {"empty title stays empty", empty_title, true, "PL1", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // Copied before the call, because decoding the title in place would change the caller's row
    // and the last check of the loop could not tell.
    const Record before = c.item;
    const app::PlaylistActionTarget target = app::resolve_playlist_target(c.item, NA, c.require_owned);
    EXPECT_EQ(target.playlist_id, c.id) << c.name;
    EXPECT_EQ(target.title, c.title) << c.name;
    EXPECT_EQ(target.error_key, c.error) << c.name;
    EXPECT_EQ(target.ok(), !c.error) << c.name;
    EXPECT_EQ(c.item, before) << c.name << ": the caller's row is left alone";
  }
}

TEST(PlaylistActions, VideoTargets) {
  EXPECT_EQ(app::resolve_video_target({{"id", "v1"}}).video_id, "v1") << "no type is a video";
  EXPECT_EQ(app::resolve_video_target({{"id", "v1"}, {"type", "channel"}}).error_key,
            "playlist_video_required");
  EXPECT_EQ(app::resolve_video_target({{"id", "PL"}, {"type", "playlist"}}).error_key,
            "playlist_video_required");
  EXPECT_EQ(app::resolve_video_target({{"type", "video"}}).error_key, "cannot_play_missing_info");
  // An id that is present but null is a separate case from the absent one above, and both must end
  // in the same key.
  EXPECT_EQ(app::resolve_video_target({{"type", "video"}, {"id", nullptr}}).error_key,
            "cannot_play_missing_info");
  const app::PlaylistVideoTarget target = app::resolve_video_target({{"id", "v"}, {"title", "A &amp; B"}});
  EXPECT_TRUE(target.ok());
  // The target carries the row itself with its title already decoded, so what is shown later needs
  // no second decoding.
  EXPECT_EQ(target.item.value("title", ""), "A & B");
}

TEST(PlaylistActions, RemovalTargets) {
  // Holds everything a removal is checked for: a video row, its entry id, and an owned playlist as
  // its source. The blanks around PL1 are there for the trimming check.
  const Record owned = {{"type", "video"},
                        {"id", "v"},
                        {"title", "Song"},
                        {"playlist_item_id", "E1"},
                        {"source_collection_type", "playlist"},
                        {"source_collection_id", "  PL1 "},
                        {"source_collection_title", "Mix"},
                        {"source_collection_owned", true}};
  const app::PlaylistItemRemovalTarget accepted = app::resolve_playlist_item_removal_target(owned, NA);
  EXPECT_TRUE(accepted.ok());
  EXPECT_EQ(accepted.playlist_item_id, "E1");
  EXPECT_EQ(accepted.playlist_id, "PL1") << "trimmed";
  EXPECT_EQ(accepted.playlist_title, "Mix");
  EXPECT_EQ(accepted.video_title, "Song");

  // A removal is identified by the entry id, so an empty playlist id is reported as absent instead
  // of refusing the row.
  Record no_playlist_id = owned;
  no_playlist_id["source_collection_id"] = "";
  const app::PlaylistItemRemovalTarget without_id =
      app::resolve_playlist_item_removal_target(no_playlist_id, NA);
  EXPECT_TRUE(without_id.ok()) << "the playlist id plays no part in acceptance";
  EXPECT_EQ(without_id.playlist_id, std::nullopt);

  struct Refusal {
    const char* key;
    Record value;
  };
  // Each entry overwrites one field of the accepted row. An entry id of blanks counts as missing,
  // just as a null one does, and all five cases share one key.
  const Refusal refusals[] = {{"type", "channel"},
                              {"source_collection_type", "channel"},
                              {"source_collection_owned", false},
                              {"playlist_item_id", "   "},
                              {"playlist_item_id", nullptr}};
  for (const Refusal& r : refusals) {
    // A fresh copy for each round keeps an earlier refusal's bad field from causing the next one.
    Record item = owned;
    item[r.key] = r.value;
    const app::PlaylistItemRemovalTarget refused = app::resolve_playlist_item_removal_target(item, NA);
    EXPECT_EQ(refused.error_key, "playlist_remove_video_not_allowed") << r.key << " " << r.value.dump();
    EXPECT_FALSE(refused.ok()) << r.key;
    EXPECT_EQ(refused.playlist_id, "PL1") << "a refusal still carries the ids it found";
  }
  Record untyped = owned;
  untyped.erase("type");
  EXPECT_TRUE(app::resolve_playlist_item_removal_target(untyped, NA).ok()) << "no type is a video";
}

TEST(PlaylistActions, SelectionTitlesAndSavedMessages) {
  EXPECT_EQ(app::playlist_selection({{"id", "PL"}, {"title", "A &amp; B"}}, NA),
            std::make_pair(std::optional<std::string>("PL"), std::string("A & B")));
  // A chosen entry without an id gives an empty optional but keeps its title, so the caller has to
  // check the first half of the pair.
  EXPECT_EQ(app::playlist_selection({{"title", "T"}}, NA),
            std::make_pair(std::optional<std::string>(), std::string("T")));
  EXPECT_EQ(app::created_playlist_title({{"created_playlist_title", "New"}}, NA), "New");
  EXPECT_EQ(app::created_playlist_title({{"ok", true}}, NA), NA);
  // The first argument says whether the playlist was saved before the toggle, the second whether
  // the change worked: (true, false) is an unsave that failed.
  EXPECT_EQ(app::saved_playlist_message_key(true, true), "saved_playlist_removed");
  EXPECT_EQ(app::saved_playlist_message_key(true, false), "saved_playlist_remove_failed");
  EXPECT_EQ(app::saved_playlist_message_key(false, true), "saved_playlist_added");
  EXPECT_EQ(app::saved_playlist_message_key(false, false), "saved_playlist_add_failed");
}

}  // namespace
