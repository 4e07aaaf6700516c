// SPDX-License-Identifier: MIT
// Comments and replies as the comment views show them: what each resource field becomes (HTML
// removed, ages, counts, the link with its ids encoded), whether a post succeeded and what the
// user hears when it did not, the details text that is copied, and the copy that says
// "copied" only when the clipboard took the text.
#include "ui/comments/presentation.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/translations.h"
#include "support/gui_support.h"
#include "ui/comments/actions.h"

namespace {

// These use the clipboard of their display, which no other test may take meanwhile.
VT_TEST_ON_OWN_DISPLAY("DiscussionItemTest.TheSystemClipboardHoldsWhatWasConfirmed");

using vt::_;
using vt::Record;
using namespace std::chrono_literals;

// A fixed noon handed to the normalizers in place of the clock, so the expected ages hold on
// whatever day the test runs. The default snippet's times lie four hours before it.
const auto NOW = std::chrono::sys_days{std::chrono::year{2025} / 3 / 10} + 12h;
constexpr const char* WATCH = "https://www.youtube.com/watch?v=";

// A complete comment snippet in which each test changes only what it is about. A given field
// replaces the default of that name or is added; `snippet({})` is the default itself.
Record snippet(const Record& fields) {
  Record s = {{"authorDisplayName", "Ana"},
              {"authorChannelUrl", "http://www.youtube.com/channel/UCana"},
              {"textDisplay", "Nice"},
              {"publishedAt", "2025-03-10T08:00:00Z"},
              {"updatedAt", "2025-03-10T08:00:00Z"},
              {"likeCount", 3}};
  for (const auto& [key, value] : fields.items()) s[key] = value;
  return s;
}

/// `snippet` without `key`.
Record without(Record s, const std::string& key) {
  // `s` is a copy, so a base snippet shared by many rows of a table stays whole.
  s.erase(key);
  return s;
}

// Builds a thread resource around a top-level comment. A null argument leaves its key out
// altogether, which is how the tables below ask for a missing id or count. The two ids differ by
// default, so a result shows which of them was taken.
Record thread(const Record& top_snippet, const Record& top_id = "Ugtop", const Record& thread_id = "Ugthread",
              const Record& total_replies = 2) {
  Record top = {{"snippet", top_snippet}};
  if (!top_id.is_null()) top["id"] = top_id;
  Record t = {{"kind", "youtube#commentThread"},
              {"snippet", {{"videoId", "vid12345678"}, {"topLevelComment", top}}}};
  // An absent count and a count of 0 are different resources, hence the null check rather than a
  // number standing for "none".
  if (!total_replies.is_null()) t["snippet"]["totalReplyCount"] = total_replies;
  if (!thread_id.is_null()) t["id"] = thread_id;
  return t;
}

// The plain case: all fields are present, so no fallback is involved. The table in the next test
// then departs from it one field at a time.
TEST(DiscussionItemTest, ACommentThreadBecomesNineDisplayReadyFields) {
  const Record item = vt::ui::normalize_comment(thread(snippet({})), "vid12345678", NOW);
  std::vector<std::string> keys;
  for (const auto& [key, value] : item.items()) keys.push_back(key);
  // Comparing vectors checks the order of the keys as well as their names; the order expected is
  // not alphabetical, so Record has to keep the order of insertion.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "author", "author_channel", "text", "published", "updated",
                                            "like_count", "reply_count", "comment_url"}));
  EXPECT_EQ(item["id"], "Ugtop");
  EXPECT_EQ(item["author"], "Ana");
  EXPECT_EQ(item["author_channel"], "http://www.youtube.com/channel/UCana");
  EXPECT_EQ(item["published"], _("today"));
  EXPECT_EQ(item["like_count"], 3);
  EXPECT_EQ(item["reply_count"], 2);
  // The link carries the top-level comment's id, not the thread's "Ugthread".
  EXPECT_EQ(item["comment_url"], std::string(WATCH) + "vid12345678&lc=Ugtop");
}

// Each row changes one thing in the resource and looks at one key of the result. To cover a new
// rule, add a row; `what` names the row when it fails.
TEST(DiscussionItemTest, EachFieldHasItsRuleAndItsDefault) {
  struct Case {
    const char* what;
    Record resource;
    const char* key;
    Record expected;
  };
  const Record base = snippet({});
  // Some rows fix an order of work. Tags must go before entities are decoded, or "&lt;b&gt;" would
  // turn into a tag and vanish instead of reading "<b>". Hidden characters must go after decoding
  // too, since "&#x202E;" only then becomes one. The escape sequence "\x1b[2J" goes as a whole,
  // leaving no "[2J" behind. In the link, "&", "=" and "#" become %26, %3D and %23; left raw they
  // would add a second v parameter and start a fragment. An author sent empty stays empty, but one
  // emptied by the cleaning gets the user label.
  const std::vector<Case> cases = {
      {"top-level id missing: the thread's", thread(base, nullptr), "id", "Ugthread"},
      {"both ids missing", thread(base, nullptr, nullptr), "id", ""},
      {"both ids missing: the bare watch link", thread(base, nullptr, nullptr), "comment_url",
       std::string(WATCH) + "vid12345678"},
      {"ids are encoded into the link", thread(base, "Ug&v=evil#x"), "comment_url",
       std::string(WATCH) + "vid12345678&lc=Ug%26v%3Devil%23x"},
      {"no author name: the user label", thread(without(base, "authorDisplayName")), "author",
       _("user_label")},
      {"an empty author name stays empty", thread(snippet({{"authorDisplayName", ""}})), "author", ""},
      {"the author's markup goes", thread(snippet({{"authorDisplayName", "<b>Bo</b> &amp; Co"}})), "author",
       "Bo & Co"},
      {"the channel address is taken as it is", thread(snippet({{"authorChannelUrl", "x&amp;y"}})),
       "author_channel", "x&amp;y"},
      {"no channel address", thread(without(base, "authorChannelUrl")), "author_channel", ""},
      {"line-break tags become lines", thread(snippet({{"textDisplay", "one<br>two<br />three"}})), "text",
       "one\ntwo\nthree"},
      {"a link leaves its word",
       thread(snippet({{"textDisplay", "see <a href=\"https://x.test/\">this</a>"}})), "text", "see this"},
      {"escaped brackets stay text", thread(snippet({{"textDisplay", "a &lt;b&gt; &amp; c"}})), "text",
       "a <b> & c"},
      {"blanks are kept", thread(snippet({{"textDisplay", "  padded  "}})), "text", "  padded  "},
      {"controls and text-direction characters go",
       thread(snippet({{"textDisplay", "it\u202Eti evol&#x202E; I<br>\x1b[2Jbell\a\r\u2066x\u2069"}})),
       "text", "itti evol I\nbellx"},
      {"the author's too", thread(snippet({{"authorDisplayName", "\u202Enimda\u200F\x07"}})), "author",
       "nimda"},
      {"an author of only hidden characters: the user label",
       thread(snippet({{"authorDisplayName", "\u202E\x07\x1b[2J\u2066"}})), "author", _("user_label")},
      {"no text", thread(without(base, "textDisplay")), "text", ""},
      {"no publication time", thread(without(base, "publishedAt")), "published", _("not_applicable")},
      {"an empty publication time", thread(snippet({{"publishedAt", ""}})), "published", _("not_applicable")},
      {"an unreadable time", thread(snippet({{"publishedAt", "soon"}})), "published", _("not_applicable")},
      {"updated yesterday", thread(snippet({{"updatedAt", "2025-03-09T10:00:00Z"}})), "updated",
       _("yesterday")},
      {"no likes", thread(without(base, "likeCount")), "like_count", 0},
      {"zero likes", thread(snippet({{"likeCount", 0}})), "like_count", 0},
      {"likes as digits", thread(snippet({{"likeCount", "17"}})), "like_count", 17},
      {"no reply count", thread(base, "Ugtop", "Ugthread", nullptr), "reply_count", 0},
      {"a large reply count", thread(base, "Ugtop", "Ugthread", 12345), "reply_count", 12345},
      {"no snippet at all", Record{{"id", "Ugbare"}}, "author", _("user_label")},
  };
  for (const Case& c : cases) {
    // The video id comes from the caller, not from the resource, so even the row without a snippet
    // can be normalized.
    const Record item = vt::ui::normalize_comment(c.resource, "vid12345678", NOW);
    EXPECT_EQ(item[c.key], c.expected) << c.what;
  }
}

// Covers both sources of a reply's link: its own id when it has one, otherwise the link passed in
// for its parent.
TEST(DiscussionItemTest, AReplyHasNoReplyCountAndFallsBackToItsParentsLink) {
  const Record reply = {{"id", "Ugtop.reply1"}, {"snippet", snippet({{"textDisplay", "Agreed &amp; more"}})}};
  const Record item = vt::ui::normalize_reply(reply, "vid12345678", "parent-link", NOW);
  // The nine fields of a comment less reply_count; the contains check below tells which one is
  // missing.
  EXPECT_EQ(item.size(), 8u);
  EXPECT_FALSE(item.contains("reply_count"));
  EXPECT_EQ(item["text"], "Agreed & more");
  // "parent-link" was passed but must not appear, because this reply has an id of its own.
  EXPECT_EQ(item["comment_url"], std::string(WATCH) + "vid12345678&lc=Ugtop.reply1");

  // Without an id no link to the reply can be built, so the parent's link is expected back
  // unchanged, and the id is an empty string rather than a missing key.
  const Record anonymous = vt::ui::normalize_reply(Record{{"snippet", snippet({})}}, "vid12345678",
                                                   std::string(WATCH) + "vid12345678&lc=Ugtop", NOW);
  EXPECT_EQ(anonymous["id"], "");
  EXPECT_EQ(anonymous["comment_url"], std::string(WATCH) + "vid12345678&lc=Ugtop");
}

TEST(DiscussionItemTest, APageIsNormalizedEntryByEntryAndKeepsItsOtherKeys) {
  // Stands in for a real normalizer: the added "!" shows that the function was applied to each
  // entry, exactly once.
  const auto mark = [](const Record& entry) { return Record{{"id", entry.value("id", "") + "!"}}; };
  EXPECT_EQ(vt::ui::normalized_page(std::nullopt, mark), std::nullopt) << "a failed page stays failed";
  const Record page{
      {"items", {{{"id", "a"}}, {{"id", "b"}}}}, {"nextPageToken", "next"}, {"pageInfo", Record::object()}};
  // Whole records are compared, so a lost nextPageToken, which would end the paging early, fails
  // here as surely as an unmarked entry.
  EXPECT_EQ(vt::ui::normalized_page(page, mark), (Record{{"items", {{{"id", "a!"}}, {{"id", "b!"}}}},
                                                         {"nextPageToken", "next"},
                                                         {"pageInfo", Record::object()}}));
  // A page saying that comments are off has no entries to mark, and its error and status must come
  // through, since they are what tells it from a video that merely has no comments.
  const Record disabled{{"items", Record::array()}, {"error", "commentsDisabled"}, {"status", 403}};
  EXPECT_EQ(vt::ui::normalized_page(disabled, mark), disabled);
}

// Two conditions decide: the result is a record with a snippet that is not empty, and its "ok" is
// not the boolean false. A created resource has no "ok" at all, so a missing one counts in its
// favour.
TEST(DiscussionItemTest, OnlyACreatedResourceIsASuccessfulPost) {
  struct Case {
    const char* what;
    std::optional<Record> result;
    bool ok;
  };
  // The rows with "ok" true show that the flag alone proves nothing without a snippet. The row
  // with 0 shows that only a real boolean false refuses, not any value that reads as false.
  const std::vector<Case> cases = {
      {"a created thread", Record{{"id", "Ugnew"}, {"snippet", {{"videoId", "v"}}}}, true},
      {"a failure record", Record{{"ok", false}, {"reason", "forbidden"}, {"status", 403}}, false},
      {"nothing was sent", std::nullopt, false},
      {"ok true without a snippet", Record{{"ok", true}}, false},
      {"ok true with a snippet", Record{{"ok", true}, {"snippet", {{"a", 1}}}}, true},
      {"an empty snippet", Record{{"id", "x"}, {"snippet", Record::object()}}, false},
      {"ok zero is no boolean false", Record{{"ok", 0}, {"snippet", {{"a", 1}}}}, true},
      {"not a record", Record("text"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(vt::ui::post_result_ok(c.result), c.ok) << c.what;
}

// A known reason wins over the status, the status is used when the reason says nothing known, and
// the general sentence is left for the rest.
TEST(DiscussionItemTest, AFailedPostIsExplainedByItsReasonThenItsStatus) {
  struct Case {
    const char* what;
    std::optional<Record> result;
    const char* key;
  };
  // "commentsDisabled" comes with 403, yet the answer is the sentence about comments being off, so
  // the reason must be looked at first. With the reason "other" the 401 decides, and with an empty
  // reason the 429 does. The network failure has neither a known reason nor a status and gets the
  // general sentence.
  const std::vector<Case> cases = {
      {"nothing was sent", std::nullopt, "comments_post_failed"},
      {"comments off", Record{{"ok", false}, {"reason", "commentsDisabled"}, {"status", 403}},
       "comments_post_failed_disabled"},
      {"no channel", Record{{"ok", false}, {"reason", "ineligibleAccount"}}, "comments_post_failed_account"},
      {"an unknown reason with 401", Record{{"ok", false}, {"reason", "other"}, {"status", 401}},
       "comments_post_failed_forbidden"},
      {"too many requests", Record{{"ok", false}, {"reason", ""}, {"status", 429}},
       "comments_post_failed_quota"},
      {"a network failure", Record{{"ok", false}, {"reason", "unknown"}, {"message", "timeout"}},
       "comments_post_failed"},
      {"not a record", Record(42), "comments_post_failed"},
  };
  // The table holds catalogue keys and the function returns the sentence, so the key is translated
  // here before the two are compared.
  for (const Case& c : cases) EXPECT_EQ(vt::ui::post_error_message(c.result), _(c.key)) << c.what;
}

// The layout is one label line per field, a blank line, the text, a blank line, the link. Only the
// end of the whole is trimmed.
TEST(DiscussionItemTest, DetailsTextsHaveTheirLinesAndEndTrimmed) {
  // The empty "updated" is deliberate: its line must stay, as the label and a blank, so that the
  // lines keep their places. The count 12345 is expected as bare digits, without a thousands
  // separator.
  const Record comment = {{"author", "Ana"},
                          {"published", "Today"},
                          {"updated", ""},
                          {"like_count", 12345},
                          {"reply_count", 2},
                          {"text", "Line one\nLine two"},
                          {"comment_url", "https://www.youtube.com/watch?v=v&lc=c"}};
  const std::string label_author = _("comments_detail_author");
  EXPECT_EQ(vt::ui::build_comment_details(comment),
            label_author + " Ana\n" + _("comments_detail_published") + " Today\n" +
                _("comments_detail_updated") + " \n" + _("comments_detail_likes") + " 12345\n" +
                _("comments_detail_replies") +
                " 2\n\nLine one\nLine two\n\nhttps://www.youtube.com/watch?v=v&lc=c");
  // The same record without its reply count, so the two expected texts differ only by the replies
  // line.
  Record reply = comment;
  reply.erase("reply_count");
  EXPECT_EQ(vt::ui::build_reply_details(reply),
            label_author + " Ana\n" + _("comments_detail_published") + " Today\n" +
                _("comments_detail_updated") + " \n" + _("comments_detail_likes") +
                " 12345\n\nLine one\nLine two\n\n" + "https://www.youtube.com/watch?v=v&lc=c");
  // Nothing after the counts: the text ends there; a placeholder reads as defaults.
  const Record bare = {{"author", "Bo"}};
  // Missing counts read as 0 and missing times as nothing. With no text and no link, the blank
  // lines that would set them apart are trimmed away, so the result ends in "0".
  EXPECT_EQ(vt::ui::build_comment_details(bare),
            label_author + " Bo\n" + _("comments_detail_published") + " \n" + _("comments_detail_updated") +
                " \n" + _("comments_detail_likes") + " 0\n" + _("comments_detail_replies") + " 0");
  // The placeholder's sentence takes the place of the text, and without a link nothing follows it.
  EXPECT_EQ(vt::ui::build_reply_details(vt::ui::discussion_placeholder("No replies")),
            label_author + " \n" + _("comments_detail_published") + " \n" + _("comments_detail_updated") +
                " \n" + _("comments_detail_likes") + " 0\n\nNo replies");
}

// The speech and the clipboard are passed in as functions, so a refusal can be played and what
// reached each of them is recorded.
TEST(DiscussionItemTest, CopiedIsSaidOnlyWhenTheClipboardTookTheText) {
  struct Case {
    const char* what;
    std::string text;
    bool clipboard_takes;
    bool with_speech;
    bool result;
    std::vector<std::string> heard;
    std::vector<std::string> offered;
  };
  const std::string confirmation = _("copied", {{"item", "Comment"}});
  // The result follows the clipboard, not the speech: without speech a copy still gives true. A
  // refusing clipboard was offered the text but nothing is heard, while an empty text gives false
  // before the clipboard is reached.
  const std::vector<Case> cases = {
      {"copied", "hello", true, true, true, {confirmation}, {"hello"}},
      {"an empty text is not offered", "", true, true, false, {}, {}},
      {"a clipboard that refuses", "hello", false, true, false, {}, {"hello"}},
      {"no speech wanted", "hello", true, false, true, {}, {"hello"}},
  };
  for (const Case& c : cases) {
    // Fresh for each row; otherwise what one case said or offered would be counted in the next.
    std::vector<std::string> heard, offered;
    const auto speak = [&](const std::string& text) { heard.push_back(text); };
    const auto clipboard = [&](const std::string& text) {
      offered.push_back(text);
      return c.clipboard_takes;
    };
    // The empty std::function means "say nothing" and must not be called. It also gives the
    // conditional its type, to which the lambda converts.
    EXPECT_EQ(vt::ui::copy_text(c.text, "Comment",
                                c.with_speech ? speak : std::function<void(const std::string&)>(), clipboard),
              c.result)
        << c.what;
    EXPECT_EQ(heard, c.heard) << c.what;
    EXPECT_EQ(offered, c.offered) << c.what;
  }
}

// The real clipboard of the desktop: what was confirmed can be pasted.
TEST(DiscussionItemTest, TheSystemClipboardHoldsWhatWasConfirmed) {
  std::vector<std::string> heard;
  // No clipboard function is given here, so the default one runs, which has to reach the system
  // clipboard. The "&" and the line break show that the text arrives unaltered.
  ASSERT_TRUE(vt::ui::copy_text("Tom & Jerry\nline two", "Comment",
                                [&](const std::string& text) { heard.push_back(text); }));
  EXPECT_EQ(heard, std::vector<std::string>{_("copied", {{"item", "Comment"}})});
  // wxWidgets needs the clipboard open before it can be read. If it cannot be opened the test
  // stops here, with nothing to close.
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject data;
  // An EXPECT and not an ASSERT, so that a failed read still goes on to Close and the clipboard is
  // not left open.
  EXPECT_TRUE(wxTheClipboard->GetData(data));
  wxTheClipboard->Close();
  EXPECT_EQ(data.GetText().utf8_string(), "Tom & Jerry\nline two");
}

}  // namespace
