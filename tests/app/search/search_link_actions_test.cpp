// SPDX-License-Identifier: MIT
#include "app/search/search_link_actions.h"

#include <gtest/gtest.h>
#include <wx/button.h>

#include "core/translations.h"
#include "ui/dialogs/message_dialogs.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/stock_labels.h"

namespace {

using vt::_;
using vt::Record;
using namespace vt::app;

// Carries just an id and a title, with no item type, so a title found through one of these records
// was matched by id or taken because the record stood alone.
Record rec(const std::string& id, const std::string& title) { return Record{{"id", id}, {"title", title}}; }
// Has no title and serves as filler: a second record in the list rules out the rule that a lone
// record names the link, so the id match is what gets tested.
Record only_id(const std::string& id) { return Record{{"id", id}}; }

// One accepted link as pasted, with the item type and the id it must yield.
struct LinkCase {
  const char* text;
  const char* type;
  const char* id;
};

TEST(SearchLinkActions, RecognisesEveryLinkForm) {
  // The first row has blanks and a newline around it and a list parameter beside v: it must still
  // be read as the video, not the playlist. A handle keeps its @ as part of the id, while /c/ and
  // /user/ names are stored bare. In the attribution row the real path sits percent-encoded in u:
  // /watch%3Fv%3D... has to be decoded to /watch?v=... before the id can be found.
  const LinkCase cases[] = {
      {"  https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL123&index=2&t=30 \n", "video", "dQw4w9WgXcQ"},
      {"https://youtu.be/dQw4w9WgXcQ", "video", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/shorts/abcDEF12345", "video", "abcDEF12345"},
      {"https://www.youtube.com/live/abcDEF12345", "video", "abcDEF12345"},
      {"https://www.youtube.com/playlist?list=PLabc_-1", "playlist", "PLabc_-1"},
      {"https://www.youtube.com/@Some.Handle", "channel", "@Some.Handle"},
      {"https://www.youtube.com/channel/UCabcdefghij12", "channel", "UCabcdefghij12"},
      {"https://www.youtube.com/c/SomeName", "channel", "SomeName"},
      {" https://m.youtube.com/user/SomeName/videos?si=x ", "channel", "SomeName"},
      {"https://www.youtube.com/attribution_link?u=/watch%3Fv%3DdQw4w9WgXcQ", "video", "dQw4w9WgXcQ"},
  };
  for (const auto& c : cases) {
    const auto intent = detect_search_link(c.text);
    ASSERT_TRUE(intent) << c.text;
    EXPECT_EQ(intent->item_type, c.type) << c.text;
    EXPECT_EQ(intent->item_id, c.id) << c.text;
    // A recognised link is displayed as the translated label of its kind, so the pasted address
    // itself does not appear.
    EXPECT_EQ(display_search_query(c.text), _(link_type_label_key(c.type))) << c.text;
    EXPECT_EQ(describe_search_query(c.text), display_search_query(c.text));
    // What opening it and searching for it are asked with names the same item again.
    for (const std::string& asked : {direct_link_target(*intent), intent->lookup_url}) {
      // Guards the round trip: if either derived address lost its /c/ or /user/ part, detecting it
      // again would give no channel, or a different id.
      const auto again = detect_search_link(asked);
      ASSERT_TRUE(again) << c.text << " -> " << asked;
      EXPECT_EQ(again->item_type, c.type) << c.text << " -> " << asked;
      EXPECT_EQ(again->item_id, c.id) << c.text << " -> " << asked;
    }
  }
}

// The canonical link of a /c/ or /user/ name is at the site's root, where no link names a
// channel: the name is opened and searched by its own path, without the link's share
// parameters and fragment; every other kind keeps its canonical link. The name the link gives
// is what the channel is called until it has loaded.
TEST(SearchLinkActions, ANamedChannelIsLookedUpByItsNamesOwnPath) {
  // The name column is not the item id: a handle has the id @Some.Handle but the name Some.Handle,
  // and a link by channel id or to a playlist carries no name, so an empty text is expected there.
  const struct {
    const char* text;
    const char* normalized;
    const char* looked_up;
    const char* name;
  } cases[] = {
      {"  https://www.youtube.com/c/SomeName \n", "https://www.youtube.com/SomeName",
       "https://www.youtube.com/c/SomeName", "SomeName"},
      {"youtube.com/user/Old_Name?si=abc", "https://www.youtube.com/Old_Name",
       "https://www.youtube.com/user/Old_Name", "Old_Name"},
      {"https://m.youtube.com/c/mapleriver/videos?si=abc#about", "https://www.youtube.com/mapleriver",
       "https://www.youtube.com/c/mapleriver", "mapleriver"},
      {"https://youtube.com/user/UCBerkeley#top", "https://www.youtube.com/UCBerkeley",
       "https://www.youtube.com/user/UCBerkeley", "UCBerkeley"},
      {"https://m.youtube.com/@Some.Handle/videos", "https://www.youtube.com/@Some.Handle",
       "https://www.youtube.com/@Some.Handle", "Some.Handle"},
      {"https://youtube.com/channel/UCabcdefghij12/", "https://www.youtube.com/channel/UCabcdefghij12",
       "https://www.youtube.com/channel/UCabcdefghij12", ""},
      {"https://youtube.com/playlist?list=PLabc&si=x", "https://www.youtube.com/playlist?list=PLabc",
       "https://www.youtube.com/playlist?list=PLabc", ""},
  };
  for (const auto& c : cases) {
    const auto intent = detect_search_link(c.text);
    ASSERT_TRUE(intent) << c.text;
    EXPECT_EQ(intent->normalized_url, c.normalized) << c.text;
    EXPECT_EQ(intent->lookup_url, c.looked_up) << c.text;
    EXPECT_EQ(direct_link_target(*intent), c.looked_up) << c.text;
    EXPECT_EQ(link_channel_name(*intent), c.name) << c.text;
  }
}

TEST(SearchLinkActions, DirectTargetsKeepOnlyTheVideoAndItsTimes) {
  // This link holds both a playlist position and a start time. The normalized link keeps list=PL1,
  // while the direct target drops list and index and keeps t=30.
  const auto in_playlist =
      detect_search_link("https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL1&index=2&t=30");
  ASSERT_TRUE(in_playlist);
  EXPECT_NE(in_playlist->normalized_url.find("list=PL1"), std::string::npos);
  EXPECT_EQ(direct_link_target(*in_playlist), "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=30");
  // The parameters are given as end, v, start and must come out as v, start, end: the target is
  // rebuilt in a fixed order, not cut out of the pasted text.
  const auto ranged = detect_search_link("https://www.youtube.com/watch?end=20&v=dQw4w9WgXcQ&start=10");
  ASSERT_TRUE(ranged);
  EXPECT_EQ(direct_link_target(*ranged), "https://www.youtube.com/watch?v=dQw4w9WgXcQ&start=10&end=20");
  for (const char* collection :
       {"https://www.youtube.com/playlist?list=PLabc", "https://www.youtube.com/@handle"}) {
    const auto intent = detect_search_link(collection);
    ASSERT_TRUE(intent) << collection;
    EXPECT_EQ(direct_link_target(*intent), intent->normalized_url);
  }
}

// Neither predicate may hold here. That separates ordinary text, and pages that name no item, from
// a link that names an item but has to be refused.
TEST(SearchLinkActions, PlainTextAndPagesWithoutAnItemAreSearchedAsText) {
  for (const char* text :
       {"", "   ", "lofi beats", "song [official video]", "https://www.youtube.com/feed/trending",
        "https://example.com/watch?v=dQw4w9WgXcQ"}) {
    EXPECT_FALSE(detect_search_link(text)) << text;
    EXPECT_FALSE(is_unopenable_search_link(text)) << text;
    // The list holds a single record, which would name a real link whatever its id; the empty
    // result shows that the text is checked for being a link first.
    EXPECT_EQ(resolved_link_title(text, {rec("x", "X")}), "") << text;
  }
  EXPECT_EQ(display_search_query("  lofi beats \n"), "lofi beats");
  EXPECT_EQ(display_search_query(" https://www.youtube.com/feed/trending "),
            "https://www.youtube.com/feed/trending");
}

// The counterpart of the plain-text case: detection fails here too, but the second predicate is
// true, so a caller can tell a refused link from words to search for.
TEST(SearchLinkActions, AnIdOutsideItsAlphabetIsRefused) {
  // The percent-escapes matter because the id is judged after decoding: %2F becomes a slash and
  // %24 a dollar sign. The XY row differs from the accepted UCabcdefghij12 just in its first two
  // letters, so the UC prefix is required as well as the alphabet.
  for (const char* hostile :
       {"https://www.youtube.com/watch?v=abc%22%3B%20rm%20-rf",
        "https://www.youtube.com/playlist?list=PL%3Cscript%3E",
        "https://www.youtube.com/channel/UC..%2F..%2Fetc%2Fpasswd",
        "https://www.youtube.com/channel/XYabcdefghij12", "https://www.youtube.com/@bad%24handle"}) {
    EXPECT_FALSE(detect_search_link(hostile)) << hostile;
    EXPECT_TRUE(is_unopenable_search_link(hostile)) << hostile;
  }
}

TEST(SearchLinkActions, ResolvedTitleComesFromTheMatchingOrOnlyRecord) {
  const std::string link = "https://youtu.be/dQw4w9WgXcQ";
  EXPECT_EQ(resolved_link_title(link, {}), "");
  // A lone record is taken although its id is not the link's, and its title is trimmed: " Only "
  // gives "Only".
  EXPECT_EQ(resolved_link_title(link, {rec("other", " Only ")}), "Only");
  // With two records and no matching id there is no telling which one is meant, so no title is
  // given.
  EXPECT_EQ(resolved_link_title(link, {rec("a", "A"), rec("b", "B")}), "");
  // The first entry is a bare JSON string, not an object; it has to be passed over without
  // throwing so that the match behind it is still found.
  EXPECT_EQ(resolved_link_title(link, {Record("not a record"), rec("dQw4w9WgXcQ", "Hit"), only_id("b")}),
            "Hit");
  // A matching record whose title is blank ends in an empty result; the blanks are not handed on
  // as a title.
  EXPECT_EQ(resolved_link_title(link, {rec("dQw4w9WgXcQ", "   "), only_id("b")}), "");
  const std::string handle = "https://www.youtube.com/@Chan";
  EXPECT_EQ(resolved_link_title(handle, {rec("@Chan", "C"), only_id("x")}), "C");
  // The handle is compared with the record's id as it stands, so a record stored under a channel
  // id does not match it, and the second record rules out the lone-record rule.
  EXPECT_EQ(resolved_link_title(handle, {rec("UCxxxxxxxxxx", "C"), only_id("x")}), "");
}

// The cast is unchecked, so this may be called just for a LocalizedMessageDialog. Labels come back
// in button order with their mnemonic markers removed, ready to compare with plain texts.
std::vector<std::string> labels_of(wxDialog& dialog) {
  std::vector<std::string> labels;
  for (wxButton* button : static_cast<vt::ui::LocalizedMessageDialog&>(dialog).buttons()) {
    labels.push_back(vt::strip_mnemonic_markers(button->GetLabel().utf8_string()));
  }
  return labels;
}

TEST(SearchLinkDialog, ShowsItsButtonsAndMapsTheAnswers) {
  // In all three intents the last two addresses are equal, as these kinds are looked up by their
  // normalized link.
  const SearchLinkIntent video{"video", "dQw4w9WgXcQ", "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
                               "https://www.youtube.com/watch?v=dQw4w9WgXcQ"};
  const SearchLinkIntent playlist{"playlist", "PL1", "https://www.youtube.com/playlist?list=PL1",
                                  "https://www.youtube.com/playlist?list=PL1"};
  const SearchLinkIntent channel{"channel", "@c", "https://www.youtube.com/@c", "https://www.youtube.com/@c"};
  // Stripped like the labels read from the dialog; a marker left in the stock text would make the
  // comparison fail.
  const std::string cancel = vt::strip_mnemonic_markers(vt::stock_label(wxID_CANCEL));
  const std::vector<std::pair<SearchLinkIntent, std::vector<std::string>>> layouts = {
      {video, {_("menu_play_video"), _("menu_play_audio"), _("search_link_show_results"), cancel}},
      {playlist, {_("menu_open_playlist"), _("search_link_show_results"), cancel}},
      {channel, {_("menu_open_channel"), _("search_link_show_results"), cancel}},
  };
  for (const auto& [intent, expected] : layouts) {
    std::vector<std::string> seen;
    bool default_is_open = false;
    // Answers the modal dialog in place of a user, which would otherwise block the test. It writes
    // to seen and default_is_open by reference, so both are declared before it and outlive it.
    vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      seen = labels_of(dialog);
      auto* first = static_cast<vt::ui::LocalizedMessageDialog&>(dialog).buttons().front();
      default_is_open = first->GetId() == wxID_YES;
      return wxID_YES;
    });
    EXPECT_EQ(ask_search_link_action(nullptr, intent), ACTION_OPEN);
    EXPECT_EQ(seen, expected) << intent.item_type;
    EXPECT_TRUE(default_is_open);
  }
  // The same button id can mean different things by kind: wxID_NO is "open as audio" for a video,
  // but a playlist has no such button, so there it counts as cancel. Closing the box is a cancel
  // too.
  const std::vector<std::tuple<SearchLinkIntent, int, std::string_view>> answers = {
      {video, wxID_NO, ACTION_OPEN_AUDIO},
      {playlist, wxID_NO, ACTION_CANCEL},
      {video, wxID_APPLY, ACTION_RESULTS},
      {channel, wxID_CANCEL, ACTION_CANCEL},
      {video, wxID_CLOSE, ACTION_CANCEL}};
  for (const auto& [intent, id, expected] : answers) {
    // The init-capture copies id because a structured binding cannot be captured by name in a
    // lambda before C++20.
    vt::ScopedModalAnswerer answer([id = id](wxDialog&) { return id; });
    EXPECT_EQ(ask_search_link_action(nullptr, intent), expected) << intent.item_type << " " << id;
  }
}

}  // namespace
