// SPDX-License-Identifier: MIT
// yt-dlp extraction against the stand-in yt-dlp in the tool folder: the argument vector (the
// base options, "--" before an address on the video site, the playlist cap), the record of a
// video, a playlist and a live stream, every failure path with what it speaks and prints, a
// child that hangs ended at the time limit, the stream address, and the information dialog's
// texts from the Data API or yt-dlp.
#include "services/tools/youtube_extraction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/translations.h"
#include "services/tools/ytdlp_runtime.h"
#include "services/youtube/formatting.h"
#include "support/fake_read_service.h"
#include "support/printed_lines.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"

namespace {

namespace fs = std::filesystem;
namespace extraction = vt::services::youtube_extraction;
using vt::_;
using vt::Record;

constexpr const char* MEDIA_URL = "https://media.example/clip.mp4";

std::string watch(const std::string& id) { return "https://www.youtube.com/watch?v=" + id; }

// What is printed and what is spoken are collected apart, because failures differ in which of the
// two they use. Printed lines are captured from SetUp to TearDown so that none leaks into the next
// test.
class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override { vt::test::capture_printed_lines(); }
  void TearDown() override { (void)vt::test::take_printed_lines(); }

  // Spoken texts add up over several calls in one test; a test that checks them call by call has
  // to clear the list in between.
  std::optional<Record> extract(const std::string& url,
                                std::chrono::milliseconds timeout = extraction::DEFAULT_TIMEOUT) {
    return extraction::extract_info(
        url, [this](const std::string& text) { spoken.push_back(text); }, timeout);
  }

  vt::test::TempAppData appdata;
  // Declared after appdata, so the path is asked for when the temporary application folder is
  // already in place.
  vt::test::YtdlpStandIn ytdlp{vt::services::ytdlp_runtime::get_ytdlp_path(), MEDIA_URL};
  std::vector<std::string> spoken;
};

// Checks the vector without starting a process. The --ignore-config seen in real runs is not part
// of it, so it is added when the process is started.
TEST(ExtractionArguments, PlaylistAddressesAreListedFlatAndCutAndOthersAreOneVideo) {
  struct Case {
    std::string url;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> base{"--dump-json", "--no-warnings", "--no-download"};
  // Puts "--" directly before the address, which ends the options: whatever follows is read as an
  // address even if it begins with a dash.
  const auto with = [&](std::vector<std::string> middle, const std::string& url) {
    std::vector<std::string> out = base;
    out.insert(out.end(), middle.begin(), middle.end());
    out.insert(out.end(), {"--", url});
    return out;
  };
  const std::vector<std::string> flat{"--flat-playlist", "--playlist-end", "50"};
  const std::vector<std::string> single{"--no-playlist"};
  const Case cases[] = {
      {"https://www.youtube.com/playlist?list=PLx", with(flat, "https://www.youtube.com/playlist?list=PLx")},
      {"https://www.youtube.com/c/x/playlist/PLx", with(flat, "https://www.youtube.com/c/x/playlist/PLx")},
      // The markers count only as written: capitals are no playlist.
      {"https://www.youtube.com/PLAYLIST?LIST=PLx",
       with(single, "https://www.youtube.com/PLAYLIST?LIST=PLx")},
      // A watch address that carries a playlist asks for its one video.
      {watch("vidNormal01") + "&list=PLx", with(single, watch("vidNormal01") + "&list=PLx")},
  };
  for (const Case& c : cases) EXPECT_EQ(extraction::extract_info_arguments(c.url), c.expected) << c.url;
}

TEST_F(ExtractionTest, AVideoIsYtdlpsRecordRunFromTheToolFolderWithTheBaseOptions) {
  const auto info = extract(watch("vidNormal01"));
  ASSERT_TRUE(info.has_value());
  // Compare the stream and dialog tests, where the same title comes out with a plain "&".
  EXPECT_EQ((*info)["title"], "Stand-in &amp; Video") << "returned as parsed, not cleaned";
  EXPECT_EQ((*info)["channel"], "Stand-in Channel");
  EXPECT_EQ((*info)["channel_id"], "UCstandInChannel0000001");
  EXPECT_EQ((*info)["uploader_id"], "@standinchannel");
  EXPECT_EQ((*info)["duration"], 212);
  EXPECT_EQ((*info)["view_count"], 1543210);
  EXPECT_TRUE((*info)["thumbnail"].is_string());
  EXPECT_TRUE((*info)["description"].is_string());
  EXPECT_TRUE(spoken.empty());

  const auto runs = ytdlp.runs();
  ASSERT_EQ(runs.size(), 1u);
  // The order matters as well: --ignore-config leads, the extraction options follow, and "--" with
  // the address closes the list.
  const std::vector<std::string> expected{"--ignore-config",   "--dump-json",   "--no-warnings",
                                          "--no-download",     "--no-playlist", "--",
                                          watch("vidNormal01")};
  EXPECT_EQ(runs[0]["argv"].get<std::vector<std::string>>(), expected)
      << "no Deno installed: no runtime items";
  // The child reports its folder with symbolic links resolved, so the expected path has to be
  // resolved too, or a linked temporary folder would make equal places differ.
  EXPECT_EQ(fs::path(runs[0]["cwd"].get<std::string>()),
            fs::canonical(vt::services::ytdlp_runtime::get_ytdlp_dir()))
      << "a configuration in the program's own folder plays no part";
}

TEST_F(ExtractionTest, APlaylistIsCutAtFiftyEntriesAndNamedByItsFirstEntry) {
  const auto playlist = extract("https://www.youtube.com/playlist?list=PLstandIn");
  ASSERT_TRUE(playlist.has_value());
  // A playlist record has just these three fields. It is put together from the entries, whereas a
  // video's record is passed on as parsed.
  ASSERT_EQ(playlist->size(), 3u);
  EXPECT_EQ((*playlist)["title"], "Stand-in Playlist");
  EXPECT_EQ((*playlist)["id"], "PLstandIn");
  ASSERT_EQ((*playlist)["entries"].size(), 50u) << "the stand-in holds 60";
  // The first and the fiftieth entry are both checked, which shows that the end of the list was
  // cut and the order kept.
  EXPECT_EQ((*playlist)["entries"][0]["id"], "plEntry0001");
  EXPECT_EQ((*playlist)["entries"][49]["id"], "plEntry0050");
  // The single-video name lists a playlist address just the same.
  const auto again = extraction::get_video_info("https://www.youtube.com/playlist?list=PLstandIn");
  EXPECT_EQ(again, playlist);
}

TEST_F(ExtractionTest, ALiveStreamHasNoDurationAndItsDialogTextsSaySo) {
  const auto live = extract(watch("liveStream1"));
  ASSERT_TRUE(live.has_value());
  EXPECT_EQ((*live)["is_live"], true);
  EXPECT_EQ((*live)["live_status"], "is_live");
  // A live stream has the field, but with a null in it, so code that reads a number here must
  // check the type first.
  EXPECT_TRUE((*live)["duration"].is_null());
  // Takes an id instead of an address and asks yt-dlp a second time. The view count reads as not
  // applicable too, not just the duration.
  const auto data = extraction::get_video_dialog_data("liveStream1");
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ((*data)["duration"], _("not_applicable"));
  EXPECT_EQ((*data)["view_count"], _("not_applicable"));
}

TEST_F(ExtractionTest, RefusalsOfTheSitePrintTheirFirstHundredCharactersAndSpeakNothing) {
  const std::string refusals[] = {"ageRestrict", "privateVid1", "removedVid1",
                                  "regionBlock", "signInReqd1", "unknownVid1"};
  for (const std::string& id : refusals) {
    SCOPED_TRACE(id);
    // Started anew for each id, so the text taken below holds that one refusal and begins with it.
    vt::test::capture_printed_lines();
    EXPECT_FALSE(extract(watch(id)).has_value());
    const std::string printed = vt::test::take_printed_lines();
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    ASSERT_EQ(printed.rfind("yt-dlp error: ERROR: [youtube] " + id + ": ", 0), 0u) << printed;
    // Counts characters, not bytes: UTF-8 continuation bytes have the top bits 10 and are skipped.
    // An "é", stored as C3 A9, thus counts once.
    const auto characters = std::count_if(printed.begin(), printed.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    // The prefix has 14 characters, then come at most 100 of the error and one line break, so 115
    // is the limit.
    EXPECT_LE(characters, static_cast<long>(std::string("yt-dlp error: ").size() + 100 + 1)) << printed;
  }
  // The list was not cleared in the loop, so this covers all the refusals together.
  EXPECT_TRUE(spoken.empty());
}

TEST_F(ExtractionTest, UnexpectedOutputSpeaksTheFirstLineOfWhatWentWrong) {
  // One line that is no JSON.
  EXPECT_FALSE(extract(watch("notJson0001")).has_value());
  ASSERT_EQ(spoken.size(), 1u);
  // Translating with an empty error leaves the fixed part of the message, which must open the
  // spoken text. This works as long as the error stands last in the translation.
  EXPECT_EQ(spoken[0].rfind(_("info_extraction_error", {{"error", ""}}), 0), 0u) << spoken[0];
  std::string printed = vt::test::take_printed_lines();
  EXPECT_EQ(printed.rfind("Error in youtube_extraction.extract_info for " + watch("notJson0001") + ": ", 0),
            0u)
      << printed;

  // More output than any video has is not read.
  vt::test::capture_printed_lines();
  spoken.clear();
  EXPECT_FALSE(extract(watch("bigOutput01")).has_value());
  ASSERT_EQ(spoken.size(), 1u);
  // Output above the size limit ends as an error of its own that names the limit, not as a JSON
  // error from a text cut short.
  EXPECT_NE(spoken[0].find("more than"), std::string::npos) << spoken[0];
}

// Covers option-like text, a bare id, another host, another scheme, a user part and a control
// character. Each must be refused before a process is started, with one spoken message.
TEST_F(ExtractionTest, AddressesOffTheSiteAndOptionLikeTextNeverReachYtdlp) {
  const std::string refused[] = {"-o/tmp/pwned",
                                 "--exec=touch /tmp/pwned",
                                 "vidNormal01",
                                 "https://evil.example/watch?v=vidNormal01",
                                 "file:///etc/passwd",
                                 "https://user@www.youtube.com/watch?v=vidNormal01",
                                 "https://www.youtube.com/watch?v=vid\nNormal01"};
  for (const std::string& url : refused) {
    spoken.clear();
    EXPECT_FALSE(extract(url).has_value()) << url;
    ASSERT_EQ(spoken.size(), 1u) << url;
  }
  EXPECT_TRUE(ytdlp.runs().empty());
  const std::string printed = vt::test::take_printed_lines();
  // Seven addresses must give seven line breaks. The last address contains one itself, so printing
  // it as it stands would make eight.
  EXPECT_EQ(static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n')), std::size(refused))
      << "control characters of an address never start a printed line of their own:\n"
      << printed;
}

TEST_F(ExtractionTest, AChildThatHangsIsEndedAtTheTimeLimit) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(extract(watch("hangingVid1"), std::chrono::milliseconds(700)).has_value());
  const auto took = std::chrono::steady_clock::now() - started;
  // A timeout has a spoken text of its own and, unlike the other failures, prints nothing.
  EXPECT_EQ(spoken, std::vector<std::string>{_("request_timed_out")});
  EXPECT_TRUE(vt::test::take_printed_lines().empty());
  // Ended and waited for: the stand-in's process is gone when the call returns.
  const auto runs = ytdlp.runs();
  ASSERT_EQ(runs.size(), 1u);
  const int pid = runs[0]["pid"].get<int>();
  // On Linux a child that was killed but not waited for keeps its entry under /proc, so a missing
  // entry shows that both were done.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << "the hanging child is still there";
  // Far above the 700 ms limit, to leave room for a slow machine while still catching a call that
  // waits for the child to end by itself.
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(ExtractionTest, AMissingYtdlpStartsNothingAndAsksForARestart) {
  fs::remove(vt::services::ytdlp_runtime::get_ytdlp_path());
  EXPECT_FALSE(extract(watch("vidNormal01")).has_value());
  EXPECT_EQ(spoken, std::vector<std::string>{_("ytdlp_missing_restart")});
  EXPECT_TRUE(ytdlp.runs().empty());
  // Without a speak callback the same ends silently.
  EXPECT_FALSE(extraction::get_video_info(watch("vidNormal01")).has_value());
}

TEST(ExtractionStream, HeightLimitAndFormatSelector) {
  struct Case {
    // A JSON value, because the height may come as a number, as text or as null.
    Record max_height;
    std::optional<std::string> mode;
    std::string selector;
  };
  // 100 is raised to the minimum of 144, 1080.9 is cut to 1080 and the text "480" is read as a
  // number. Unreadable text and null both give 720. Without a mode, video is assumed; "AUDIO"
  // matches in any letter case and leaves the height out of the selector.
  const Case cases[] = {
      {100, "video", "best[height<=?144]/best"},          {1080.9, "video", "best[height<=?1080]/best"},
      {"480", "video", "best[height<=?480]/best"},        {"tall", "video", "best[height<=?720]/best"},
      {nullptr, std::nullopt, "best[height<=?720]/best"}, {720, "AUDIO", "bestaudio/best"},
  };
  for (const Case& c : cases) {
    // The limit is worked out first and then put into the selector, so the selector can rely on a
    // whole number in range.
    EXPECT_EQ(extraction::stream_format_selector(c.mode, extraction::stream_height_limit(c.max_height)),
              c.selector)
        << c.max_height.dump();
  }
}

TEST_F(ExtractionTest, TheStreamAddressComesWithItsCleanedTitleAndHeaders) {
  const auto stream = extraction::extract_stream_url(watch("vidNormal01"), "video", 1080);
  EXPECT_EQ(stream.stream_url, MEDIA_URL);
  EXPECT_EQ(stream.title, "Stand-in & Video");
  ASSERT_TRUE(stream.headers.has_value());
  EXPECT_EQ((*stream.headers)["User-Agent"], "Mozilla/5.0 (stand-in)");
  const auto arguments = ytdlp.last_arguments();
  // Only the end of the vector is compared, since what comes before it is not the subject of this
  // test.
  const std::vector<std::string> tail{"--no-playlist", "-f", "best[height<=?1080]/best", "--",
                                      watch("vidNormal01")};
  // Fatal, because stepping back from the end by more than the vector holds would be undefined.
  ASSERT_GE(arguments.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), arguments.end() - static_cast<long>(tail.size())));

  // Failure is told by an empty result, equal to a default-constructed one, and not by an
  // exception. That holds both for a refusal by the site and for an address turned down before the
  // start.
  EXPECT_EQ(extraction::extract_stream_url(watch("privateVid1")), extraction::ResolvedStream{});
  EXPECT_EQ(extraction::extract_stream_url("-o/tmp/x"), extraction::ResolvedStream{});
  EXPECT_TRUE(spoken.empty());
}

// The information dialog's texts

TEST_F(ExtractionTest, DialogTextsComeFromYtdlpWithoutASignedInService) {
  // Without a service, yt-dlp is asked at once. The title given here is a fallback and must not
  // replace the one yt-dlp delivers.
  const auto data = extraction::get_video_dialog_data("vidNormal01", nullptr, "Shown title");
  ASSERT_TRUE(data.has_value());
  // All values are finished texts: title and description have their entities resolved, and the
  // numbers went through the same formatting functions as the rest of the program uses.
  const Record expected{
      {"title", "Stand-in & Video"},
      {"channel", "Stand-in Channel"},
      {"duration", vt::services::format_duration(212)},
      {"view_count", vt::services::format_view_count(1543210)},
      {"description", "A clip made for the tests.\nSee https://www.example.com/clip & more."}};
  EXPECT_EQ(*data, expected);
  EXPECT_EQ(ytdlp.last_arguments().back(), watch("vidNormal01"));

  // yt-dlp's nulls take the fallbacks.
  const auto nulls = extraction::get_video_dialog_data("nullFields1", nullptr, "Shown title");
  ASSERT_TRUE(nulls.has_value());
  const Record fallbacks{{"title", "Shown title"},
                         {"channel", _("not_applicable")},
                         {"duration", _("not_applicable")},
                         {"view_count", _("not_applicable")},
                         {"description", _("no_description")}};
  EXPECT_EQ(*nulls, fallbacks);
  // With no title from the caller either, the general "not applicable" text is used.
  EXPECT_EQ((*extraction::get_video_dialog_data("nullFields1"))["title"], _("not_applicable"));
  // A failed extraction gives nullopt, not a record full of fallbacks, so the caller can tell it
  // from a video with gaps.
  EXPECT_FALSE(extraction::get_video_dialog_data("privateVid1").has_value());
}

TEST_F(ExtractionTest, OnlyAVideoIdBecomesAWatchAddress) {
  auto service = std::make_shared<vt::test::FakeReadService>();
  // "vid Normal1" has the eleven characters of a real id and fails on the space alone; the others
  // have the wrong length, some with unfit characters as well.
  for (const std::string id : {"", "-abc", "--exec=touch", " vidNormal01", "vidNormal01\n", "vid Normal1"}) {
    EXPECT_FALSE(extraction::get_video_dialog_data(id, service).has_value()) << id;
  }
  EXPECT_TRUE(ytdlp.runs().empty());
  // The check comes before both sources: neither the service nor yt-dlp has been asked.
  EXPECT_TRUE(service->requests().empty());
  // A real id may begin with "-": it goes inside the watch address, after "--".
  (void)extraction::get_video_dialog_data("-wtIMTCHWuI");
  const auto arguments = ytdlp.last_arguments();
  ASSERT_GE(arguments.size(), 2u);
  EXPECT_EQ(arguments[arguments.size() - 2], "--");
  EXPECT_EQ(arguments.back(), watch("-wtIMTCHWuI"));
}

TEST_F(ExtractionTest, TheDataApiAnswersFirstAndWholeAndItsFailuresFallBackToYtdlp) {
  using vt::test::FakeReadService;
  auto service = std::make_shared<FakeReadService>();
  service->answer("videos", FakeReadService::list_response(
                                "videos", Record::array({FakeReadService::video(
                                              "vidNormal01", "API &amp; title", "PT1H2M3S", "2500")})));
  const auto data = extraction::get_video_dialog_data("vidNormal01", service, "Shown");
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ((*data)["title"], "API & title");
  EXPECT_EQ((*data)["channel"], "Channel One");
  // The API sends the duration as ISO 8601 text, here 1 hour, 2 minutes and 3 seconds, and the
  // view count as a string. yt-dlp sends numbers for both, so the formatting functions have to
  // accept either form.
  EXPECT_EQ((*data)["duration"], vt::services::format_duration("PT1H2M3S"));
  EXPECT_EQ((*data)["view_count"], vt::services::format_view_count("2500"));
  EXPECT_EQ((*data)["description"], "About API & title");
  // One request brings all the fields, because the three parts are asked for together.
  ASSERT_EQ(service->requests().size(), 1u);
  const vt::services::ApiReadRequest expected_request{
      "videos", {{"part", "snippet,contentDetails,statistics"}, {"id", "vidNormal01"}}};
  EXPECT_EQ(service->requests()[0], expected_request);
  EXPECT_TRUE(ytdlp.runs().empty()) << "a record from the API asks yt-dlp nothing";

  // An item without its parts is still the API's record, fallbacks and all; an empty title
  // stays empty.
  Record bare{{"kind", "youtube#video"}, {"id", "vidNormal01"}, {"snippet", {{"title", ""}}}};
  service->answer("videos", FakeReadService::list_response("videos", Record::array({bare})));
  const Record fallbacks{{"title", ""},
                         {"channel", _("not_applicable")},
                         {"duration", _("not_applicable")},
                         {"view_count", _("not_applicable")},
                         {"description", _("no_description")}};
  EXPECT_EQ(extraction::get_video_dialog_data("vidNormal01", service, "Shown"), fallbacks);

  // No items, an HTTP error or an odd answer: yt-dlp's record, silently.
  const vt::services::ApiReadResult failures[] = {
      vt::services::ApiReadResult::success(FakeReadService::list_response("videos", Record::array())),
      FakeReadService::http_error(403, "quotaExceeded"),
      vt::services::ApiReadResult::success(Record{{"items", "not a list"}}),
      vt::services::ApiReadResult::success(Record{{"items", Record::array({42})}}),
  };
  for (const auto& failure : failures) {
    // The handler copies the failure, as it stays with the service after this round of the loop.
    service->on("videos", [failure](const vt::services::ApiReadRequest&) { return failure; });
    const auto fallback = extraction::get_video_dialog_data("vidNormal01", service, "Shown");
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ((*fallback)["title"], "Stand-in & Video");
  }
  EXPECT_TRUE(spoken.empty());
  // Both sources failing gives nothing.
  service->on("videos",
              [](const vt::services::ApiReadRequest&) { return FakeReadService::http_error(500, "x"); });
  EXPECT_FALSE(extraction::get_video_dialog_data("removedVid1", service).has_value());
}

TEST_F(ExtractionTest, TheRealYtdlpTakesTheArgumentVector) {
  // Debian's yt-dlp in the tool folder: with no network it fails on the download, not on an
  // option it does not know (which would exit with status 2 and "no such option").
  fs::remove(vt::services::ytdlp_runtime::get_ytdlp_path());
  fs::create_symlink("/usr/bin/yt-dlp", vt::services::ytdlp_runtime::get_ytdlp_path());
  // A limit of its own, so that a real program start has time to finish and fail by itself; a
  // timeout would be spoken and would break the last check.
  EXPECT_FALSE(extract(watch("vidNormal01"), std::chrono::seconds(30)).has_value());
  const std::string printed = vt::test::take_printed_lines();
  // An error about this very video shows that the options were accepted and work on the address
  // had begun.
  EXPECT_EQ(printed.rfind("yt-dlp error: ERROR: [youtube] vidNormal01: ", 0), 0u) << printed;
  EXPECT_TRUE(spoken.empty());
}

}  // namespace
