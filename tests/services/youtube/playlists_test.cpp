// SPDX-License-Identifier: MIT
#include "services/youtube/playlists.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/translations.h"
#include "services/library_test_support.h"
#include "utils/youtube_errors.h"

namespace vt::services {
namespace {

using test::FakeResponse;
using test::FakeVideo;

// Runs the playlist operations against a fake API and a fake account, and checks the returned
// record together with the requests sent and the lines printed. A test first seeds account_ or
// scripts answers through api_.route or account_.fail, then calls the operation with the pointer
// from service(). Successes come back as records with "ok" true; failures carry "ok" false and a
// reason, which key_of turns into a message key. State builds up within a test: request counts
// grow until clear_requests(), while printed() yields only the lines added since it was last read.
constexpr const char* PLAYLIST_VIDEO = "dQw4w9WgXcQ";

class PlaylistOperationsTest : public test::LibraryApiTest {
 protected:
  // The base fixture is set up first, because add_video then writes into its account_. The video
  // has to exist there before a test can add it to a playlist.
  void SetUp() override {
    LibraryApiTest::SetUp();
    account_.add_video(FakeVideo{PLAYLIST_VIDEO, "Never Gonna Give You Up"});
  }
  /// The message key a failed action is spoken with.
  static std::string key_of(const ActionResult& result) {
    // A missing field becomes a null Record instead of an error, so a failure that carries no
    // status can be mapped by the same helper.
    return std::string(
        youtube_interaction_error_key(result.value("reason", Record()), result.value("status", Record())));
  }
};

TEST_F(PlaylistOperationsTest, MissingInputsAnswerAtOnce) {
  // An empty pointer is how the signed-out state reaches the operations.
  const std::shared_ptr<const ApiService> none;
  const auto api = service();
  const Record missing_list =
      Record{{"ok", false}, {"reason", "unknown"}, {"message", "Missing playlist, video, or service."}};
  // Each row stores a call rather than a result, because the loop runs it twice. The lambdas
  // capture by reference, so they must not outlive this test. The title " \t " shows that
  // whitespace alone counts as missing.
  const struct {
    const char* name;
    std::function<ActionResult()> call;
    Record expected;
  } cases[] = {
      {"list", [&] { return list_user_playlists(none); },
       Record{{"ok", false}, {"reason", "login_required"}, {"playlists", Record::array()}}},
      {"create blank", [&] { return create_playlist(api, " \t "); },
       Record{{"ok", false}, {"reason", "unknown"}, {"message", "Missing playlist title or service."}}},
      {"create signed out", [&] { return create_playlist(none, "Road trip"); },
       Record{{"ok", false}, {"reason", "unknown"}, {"message", "Missing playlist title or service."}}},
      {"contains", [&] { return playlist_contains_video(api, "", PLAYLIST_VIDEO); }, missing_list},
      {"add", [&] { return add_video_to_playlist(api, "PLx", ""); }, missing_list},
      {"add signed out", [&] { return add_video_to_playlist(none, "PLx", PLAYLIST_VIDEO); }, missing_list},
      {"remove entry", [&] { return delete_playlist_item(api, ""); },
       Record{{"ok", false}, {"reason", "unknown"}, {"message", "Missing playlist item or service."}}},
      {"delete", [&] { return delete_playlist(none, "PLx"); },
       Record{{"ok", false}, {"reason", "unknown"}, {"message", "Missing playlist or service."}}},
  };
  for (const auto& c : cases) {
    ActionResult first = c.call();
    EXPECT_EQ(first, c.expected) << c.name;
    first["changed"] = true;  // callers add keys: the next record must not see it
    EXPECT_EQ(c.call(), c.expected) << c.name;
  }
  // Input is rejected before the network is touched, and such a rejection is not printed either,
  // unlike a failed request.
  EXPECT_TRUE(api_.requests().empty());
  EXPECT_TRUE(printed().empty());
}

// The steps form one chain: the id from the creation feeds each later call, and the entry id from
// the addition feeds the removal. Reordering them changes the expected counts and records.
TEST_F(PlaylistOperationsTest, CreateFillTestAndDeleteAPlaylist) {
  const auto api = service();
  const ActionResult created = create_playlist(api, "  Road trip  ");
  // ASSERT stops the test here, since the next line reads an id that a failed creation would not
  // have.
  ASSERT_EQ(created.value("ok", false), true) << created.dump();
  const std::string id = created["id"].get<std::string>();
  EXPECT_EQ(created["title"], "Road trip");
  const auto inserts = api_.requests_to("POST", "playlists");
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0].param("part"), "snippet,status");
  // Comparing parsed JSON keeps key order and spacing out of the check. No privacy was passed, so
  // "private" is the default, and the title goes out already trimmed.
  EXPECT_EQ(Record::parse(inserts[0].body),
            (Record{{"snippet", {{"title", "Road trip"}}}, {"status", {{"privacyStatus", "private"}}}}));

  // Whole records are compared, so nextPageToken must be present as null on the last page; leaving
  // the key out would fail.
  EXPECT_EQ(list_user_playlists(api),
            (Record{{"ok", true},
                    {"playlists", Record::array({{{"id", id}, {"title", "Road trip"}, {"count", 0}}})},
                    {"nextPageToken", nullptr}}));
  // A video that is not in the playlist is a successful answer with a null id, not a failure.
  EXPECT_EQ(playlist_contains_video(api, id, PLAYLIST_VIDEO),
            (Record{{"ok", true}, {"exists", false}, {"id", nullptr}}));

  const ActionResult added = add_video_to_playlist(api, id, PLAYLIST_VIDEO);
  ASSERT_EQ(added.value("ok", false), true) << added.dump();
  EXPECT_EQ(Record::parse(api_.requests_to("POST", "playlistItems")[0].body),
            (Record{{"snippet",
                     {{"playlistId", id},
                      {"resourceId", {{"kind", "youtube#video"}, {"videoId", PLAYLIST_VIDEO}}}}}}));
  const ActionResult found = playlist_contains_video(api, id, PLAYLIST_VIDEO);
  // The id is that of the playlist entry, not of the video. It equals the one returned by the
  // addition and is what delete_playlist_item needs below.
  EXPECT_EQ(found, (Record{{"ok", true}, {"exists", true}, {"id", added["id"]}}));
  // The membership test has run twice by now, so back() picks the request made after the addition.
  const auto test_request = api_.requests_to("GET", "playlistItems").back();
  // One result with only its id is enough to tell whether the video is there and which entry holds
  // it.
  EXPECT_EQ(test_request.param("part"), "id");
  EXPECT_EQ(test_request.param("maxResults"), "1");
  EXPECT_EQ(list_user_playlists(api)["playlists"][0]["count"], 1);

  EXPECT_EQ(delete_playlist_item(api, added["id"].get<std::string>()), (Record{{"ok", true}}));
  EXPECT_EQ(account_.playlist_videos(id), std::vector<std::string>{});
  EXPECT_EQ(delete_playlist(api, id), (Record{{"ok", true}}));
  EXPECT_TRUE(account_.playlist_ids().empty());
  EXPECT_TRUE(printed().empty());
}

TEST_F(PlaylistOperationsTest, PrivacyIsOneOfThreeExactValues) {
  const auto api = service();
  // Pairs of the value asked for and the value stored. Matching is case-sensitive: "Unlisted" is
  // not recognised and ends up private, as does an empty string, so a mistyped value does not
  // expose the playlist.
  const std::vector<std::pair<std::string, std::string>> cases = {{"unlisted", "unlisted"},
                                                                  {"public", "public"},
                                                                  {"private", "private"},
                                                                  {"Unlisted", "private"},
                                                                  {"", "private"}};
  for (const auto& [asked, stored] : cases) {
    const ActionResult created = create_playlist(api, "List", asked);
    EXPECT_EQ(account_.playlist_privacy(created["id"].get<std::string>()), stored) << asked;
  }
}

TEST_F(PlaylistOperationsTest, TitlesAsTheApiStoredThem) {
  const auto api = service();
  // The stored title decoded (tags kept); without one in the answer, the title that was sent.
  api_.route(
      "POST", "playlists",
      {FakeResponse(
           200,
           R"({"kind": "youtube#playlist", "id": "PLone", "snippet": {"title": "Rock &amp; <i>Roll</i>"}})"),
       FakeResponse(200, R"({"kind": "youtube#playlist", "id": "PLtwo"})")});
  // The scripted answers are used up in order, so this call gets the one with a snippet. "&amp;"
  // becomes "&" while the <i> tags stay, and the result differs from the title sent, which proves
  // that the answer wins.
  EXPECT_EQ(create_playlist(api, "Rock & Roll")["title"], "Rock & <i>Roll</i>");
  // The second answer has no snippet, so the fallback is the sent title after trimming: " Jazz "
  // gives "Jazz".
  EXPECT_EQ(create_playlist(api, " Jazz ")["title"], "Jazz");

  // Listing has to decode titles in the same way as creation does.
  account_.add_playlist("Tom &amp; Jerry <b>best</b>");
  const Record listed = list_user_playlists(api)["playlists"][0];
  EXPECT_EQ(listed["title"], "Tom & Jerry <b>best</b>");
}

TEST_F(PlaylistOperationsTest, TheListingReadsAtMostItsPageLimit) {
  const auto api = service();
  for (int i = 0; i < 120; ++i) (void)account_.add_playlist("List " + std::to_string(i));
  ActionResult all = list_user_playlists(api);
  EXPECT_EQ(all["playlists"].size(), 120u);
  EXPECT_TRUE(all["nextPageToken"].is_null());
  // 120 playlists at 50 a page take three requests: 50, 50 and 20.
  EXPECT_EQ(count("GET", "playlists"), 3u);
  for (const auto& request : api_.requests_to("GET", "playlists"))
    EXPECT_EQ(request.param("maxResults"), "50");

  // 250 playlists would fill five pages, but the default limit stops after four: 4 x 50 = 200
  // entries, with the token for the rest still in the result.
  for (int i = 120; i < 250; ++i) (void)account_.add_playlist("List " + std::to_string(i));
  // Without this the three requests of the first listing would be added to the count below.
  api_.http().clear_requests();
  all = list_user_playlists(api);
  EXPECT_EQ(all["playlists"].size(), 200u);
  EXPECT_TRUE(all["nextPageToken"].is_string()) << "the fifth page's token";
  EXPECT_EQ(count("GET", "playlists"), 4u);

  // The limit counts pages, not playlists, and values below 1 are raised to 1: 0, -3 and 1 all
  // give one request and 50 entries.
  for (const int limit : {0, -3, 1}) {
    api_.http().clear_requests();
    EXPECT_EQ(list_user_playlists(api, limit)["playlists"].size(), 50u) << limit;
    EXPECT_EQ(count("GET", "playlists"), 1u) << limit;
  }
}

TEST_F(PlaylistOperationsTest, APageOfTheListingHoldsAtMostTheFiftyAsked) {
  Record items = Record::array();
  // A single answer carries 5000 items although 50 were asked for. The surplus is dropped from the
  // end, so index 49 is the last one kept and holds "PLflood49". Items without a snippet still
  // count.
  for (int i = 0; i < 5000; ++i) items.push_back(Record{{"id", "PLflood" + std::to_string(i)}});
  api_.route("GET", "playlists", {FakeResponse(200, Record{{"items", std::move(items)}}.dump())});
  const ActionResult all = list_user_playlists(service());
  ASSERT_EQ(all["playlists"].size(), 50u);
  EXPECT_EQ(all["playlists"][49]["id"], "PLflood49");
}

TEST_F(PlaylistOperationsTest, AFailedPageLosesTheListing) {
  for (int i = 0; i < 120; ++i) (void)account_.add_playlist("List " + std::to_string(i));
  // The number picks which matching request fails. 120 playlists need three pages, so the first
  // one succeeds and the second breaks the listing.
  account_.fail("GET", "playlists", 2, test::quota_exceeded());
  const ActionResult result = list_user_playlists(service());
  EXPECT_EQ(result["ok"], false);
  EXPECT_EQ(result["status"], 403);
  EXPECT_EQ(result["reason"], "quotaExceeded");
  EXPECT_EQ(result["playlists"], Record::array()) << "the first page is not returned";
  // Status 403 alone does not decide the key: the reason quotaExceeded leads to the quota message,
  // while insufficientPermissions with the same status leads to the forbidden one.
  EXPECT_EQ(key_of(result), "interaction_failed_quota");
  const std::vector<std::string> lines = printed();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix check that leaves the
  // rest of the line open.
  EXPECT_EQ(lines[0].rfind("Error listing user playlists: ", 0), 0u) << lines[0];
}

TEST_F(PlaylistOperationsTest, RefusalsReachTheirMessages) {
  const auto api = service();
  // Added before writes are refused, so the deletion below has a real target and fails with 403
  // rather than 404.
  const std::string list = account_.add_playlist("Mine");

  // Signed in with the read-only scope: every write is refused.
  account_.refuse_writes();
  const ActionResult refused = create_playlist(api, "Road trip");
  EXPECT_EQ(refused, (Record{{"ok", false},
                             {"status", 403},
                             {"reason", "insufficientPermissions"},
                             {"message", "Request had insufficient authentication scopes."}}));
  EXPECT_EQ(key_of(refused), "interaction_failed_forbidden");
  std::vector<std::string> lines = printed();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Error creating playlist: ", 0), 0u) << lines[0];
  expect_no_secret(lines[0]);
  EXPECT_EQ(key_of(delete_playlist(api, list)), "interaction_failed_forbidden");
  // One refused creation plus one refused deletion make 2; a retry of either would raise the sum.
  EXPECT_EQ(count("POST", "playlists") + count("DELETE", "playlists"), 2u) << "each write is sent once";
}

TEST_F(PlaylistOperationsTest, FailuresOfSingleRequests) {
  const auto api = service();
  const std::string list = account_.add_playlist("Mine");
  const struct {
    const char* name;
    std::function<ActionResult()> call;
    int status;
    const char* reason;
    const char* key;
    const char* line;
  } cases[] = {
      {"unknown playlist", [&] { return add_video_to_playlist(api, "PLgone", PLAYLIST_VIDEO); }, 404,
       "playlistNotFound", "interaction_failed_not_found",
       "Error adding video dQw4w9WgXcQ to playlist PLgone: "},
      {"unknown playlist test", [&] { return playlist_contains_video(api, "PLgone", PLAYLIST_VIDEO); }, 404,
       "playlistNotFound", "interaction_failed_not_found",
       "Error checking video dQw4w9WgXcQ in playlist PLgone: "},
      {"unknown entry", [&] { return delete_playlist_item(api, "UExgone"); }, 404, "playlistItemNotFound",
       "interaction_failed_not_found", "Error deleting playlist item UExgone: "},
      {"deleted twice", [&] { return delete_playlist(api, "PLgone"); }, 404, "playlistNotFound",
       "interaction_failed_not_found", "Error deleting playlist PLgone: "},
  };
  for (const auto& c : cases) {
    const ActionResult result = c.call();
    EXPECT_EQ(result["ok"], false) << c.name;
    EXPECT_EQ(result["status"], c.status) << c.name;
    EXPECT_EQ(result["reason"], c.reason) << c.name;
    EXPECT_EQ(key_of(result), c.key) << c.name;
    // Reading printed() in every round leaves it empty for the next, which is why each row expects
    // exactly one line.
    const std::vector<std::string> lines = printed();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
  }

  // Two writes to one playlist at once: the API's 409 has no reason of ours to name.
  account_.fail("POST", "playlistItems", 2, test::conflict());
  const ActionResult conflict = add_video_to_playlist(api, list, PLAYLIST_VIDEO);
  EXPECT_EQ(conflict["status"], 409);
  EXPECT_EQ(conflict["message"], "The operation was aborted.");
  // Neither the reason nor status 409 has a message of its own, so the general key is used.
  EXPECT_EQ(key_of(conflict), "interaction_failed");
  EXPECT_EQ(count("POST", "playlistItems"), 2u) << "a write is never repeated";
}

TEST_F(PlaylistOperationsTest, AFailureWithoutAnAnswerHasNoStatus) {
  const ActionResult result = create_playlist(unreachable_service(), "Road trip");
  EXPECT_EQ(result["ok"], false);
  EXPECT_EQ(result["reason"], "unknown");
  // The key is absent, not null: no HTTP answer arrived, so there is no status to report. key_of
  // relies on its default here.
  EXPECT_FALSE(result.contains("status"));
  EXPECT_FALSE(result["message"].get<std::string>().empty());
  EXPECT_EQ(key_of(result), "interaction_failed");
  EXPECT_TRUE(pauses().empty()) << "a write is never repeated, not even after a transient failure";
}

TEST_F(PlaylistOperationsTest, TheTokenNeverReachesAnErrorText) {
  // A misbehaving answer that quotes the access token back.
  api_.route("POST", "playlists",
             {FakeResponse(400, test::api_error_body(400, "invalidValue",
                                                     std::string("Bad token ") + test::TEST_OLD_TOKEN))});
  const ActionResult result = create_playlist(service(), "Road trip");
  EXPECT_EQ(result["reason"], "invalidValue");
  // The API's message is passed on in the record and in the printed line, so both places are
  // checked for the quoted token.
  expect_no_secret(result.dump());
  const std::vector<std::string> lines = printed();
  ASSERT_EQ(lines.size(), 1u);
  expect_no_secret(lines[0]);
  expect_tokens_only_in_headers();
}

}  // namespace
}  // namespace vt::services
