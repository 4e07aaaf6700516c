// SPDX-License-Identifier: MIT
// What a yt-dlp failure text says about access: the texts the stand-in yt-dlp prints for the
// site's refusals, classified as playback and downloads rely on, and the matching rules
// (case folding, white space, no word boundaries, none and blank texts).
#include "services/youtube/access_errors.h"

#include <gtest/gtest.h>

#include "core/translations.h"
#include "platform/process_runner.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"

namespace {

using vt::services::is_age_verification_error;
using vt::services::is_browser_cookie_error;

TEST(AccessErrors, TheStandInsRefusalsAreClassified) {
  vt::test::TempDir dir;
  const auto tool = dir.path() / "yt-dlp";
  vt::test::YtdlpStandIn ytdlp(tool);
  struct Case {
    std::vector<std::string> extra;  // before "--"
    std::string id;
    bool age;
    bool cookies;
  };
  const Case cases[] = {
      {{}, "ageRestrict", true, false},
      {{}, "privateVid1", false, false},
      {{}, "removedVid1", false, false},
      {{}, "regionBlock", false, false},
      // "Sign in to confirm you're not a bot" asks for a sign-in, not for an age.
      {{}, "signInReqd1", false, false},
      // A profile without a cookie store.
      {{"--cookies-from-browser", "chrome:" + (dir.path() / "no-profile").string()},
       "ageRestrict",
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<std::string> argv{tool.string()};
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    argv.insert(argv.end(), {"--", "https://www.youtube.com/watch?v=" + c.id});
    const auto result = vt::platform::run_process(argv, std::chrono::seconds(20));
    ASSERT_EQ(result.exit_code, 1) << result.errors;
    EXPECT_EQ(is_age_verification_error(result.errors), c.age) << result.errors;
    EXPECT_EQ(is_browser_cookie_error(result.errors), c.cookies) << result.errors;
  }
}

TEST(AccessErrors, MatchingRules) {
  struct Case {
    std::optional<std::string> message;
    bool age;
    bool cookies;
  };
  const Case cases[] = {
      {"ERROR: [youtube] x: SIGN IN to Confirm Your Age. This video may be inappropriate", true, false},
      {"age\n\trestricted", true, false},
      {"agerestricted", false, false},
      {"age - restricted", false, false},
      {"Der Film ist AGE-RESTRICTED.", true, false},
      {"unrestrictedage restrictedness", true, false},  // no word boundaries
      {std::nullopt, false, false},
      {"", false, false},
      {" \n\t\u00a0", false, false},
      {"failed to decrypt with DPAPI", false, true},
      {"could not copy chrome cookies database", false, false},
      {"could not find brave cookies database", false, false},
      {"ERROR: failed to load\ncookies from the profile", false, true},
      {"confirm your age, then: cookies database is locked", true, true},
      // A line separator is white space too.
      {"CONFIRM YOUR AGE\u2028now", true, false},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> message =
        c.message ? std::optional<std::string_view>(*c.message) : std::nullopt;
    EXPECT_EQ(is_age_verification_error(message), c.age) << (c.message ? *c.message : "none");
    EXPECT_EQ(is_browser_cookie_error(message), c.cookies) << (c.message ? *c.message : "none");
  }
  EXPECT_EQ(vt::services::prepare_access_error_text("  Age\r\n  RESTRICTED\u00a0 "), "age restricted");
  EXPECT_EQ(vt::services::prepare_access_error_text("STRA\u1e9eE"), "strasse");
}

// What a user is told of yt-dlp's failure lines (real texts of yt-dlp's YouTube extractor).
TEST(AccessErrors, AFailureIsToldInPlainWordsAndTheRestWithoutYtdlpsOwnMarks) {
  using vt::_;
  const std::pair<std::string, std::string> cases[] = {
      {"[youtube] _rUPCj48Yyc: Requested format is not available. Use --list-formats for a list of available "
       "formats",
       _("ytdlp_error_format_unavailable")},
      {"ERROR: [youtube] abcdefghijk: Private video. Sign in if you've been granted access to this video",
       _("ytdlp_error_private")},
      {"[youtube] abcdefghijk: Video unavailable. This video has been removed by the uploader",
       _("ytdlp_error_unavailable")},
      {"[youtube] abcdefghijk: Sign in to confirm your age. This video may be inappropriate for some users.",
       _("ytdlp_error_age_restricted")},
      {"[youtube] abcdefghijk: Sign in to confirm you’re not a bot. Use --cookies-from-browser or --cookies",
       _("ytdlp_error_bot_check")},
      {"[youtube] abcdefghijk: This live event will begin in 3 hours.", _("ytdlp_error_not_started")},
      {"[youtube] abcdefghijk: Join this channel to get access to members-only content like this video",
       _("ytdlp_error_members_only")},
      {"unable to download video data: HTTP Error 403: Forbidden", _("ytdlp_error_forbidden")},
      {"[youtube] abcdefghijk: Unable to download webpage: <urlopen error [Errno -3] Temporary failure in "
       "name "
       "resolution>",
       _("ytdlp_error_network")},
      {"[Errno 28] No space left on device", _("ytdlp_error_disk_full")},
      // Anything else: yt-dlp's marks and its advice to its own users go, the reason stays.
      {"ERROR: [generic] 'abc' is not a valid URL. Set --default-search \"ytsearch\" (or run  yt-dlp "
       "\"ytsearch:abc\" ) to search YouTube",
       "'abc' is not a valid URL. Set --default-search \"ytsearch\" (or run  yt-dlp \"ytsearch:abc\" ) to "
       "search "
       "YouTube"},
      {"[youtube] abcdefghijk: Something new happened. Please report this issue on https://github.com/yt-dlp",
       "Something new happened."},
      // Not yt-dlp's: as it is.
      {"cannot start yt-dlp: Permission denied", "cannot start yt-dlp: Permission denied"},
      {"unknown error", "unknown error"},
  };
  for (const auto& [reason, told] : cases)
    EXPECT_EQ(vt::services::ytdlp_failure_message(reason), told) << reason;
}

}  // namespace
