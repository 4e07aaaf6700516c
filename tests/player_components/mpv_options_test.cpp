// SPDX-License-Identifier: MIT
#include "player_components/mpv/mpv_options.h"

#include <gtest/gtest.h>

namespace {

using vt::Record;
using vt::player::MpvKeyValueList;

// Whole numbers pass through, strings are trimmed and may carry one sign, and a double loses its
// fraction, so 1080.9 gives 1080. The result is then raised to at least 144: 100, true (as 1) and
// "-5" all end there, while 9999 shows that no such upper limit applies. Text such as "720p",
// "1.5" or "+-5" is not a whole number and selects the fallback.
TEST(MpvOptions, MaxVideoHeightTakesWholeNumbersAndFallsBackOnAnythingElse) {
  struct Case {
    std::optional<Record> value;
    // The fallback goes through the same lower bound: an absent value with a fallback of 100 gives
    // 144, not 100.
    std::int64_t fallback;
    std::int64_t expected;
  };
  const Case cases[] = {
      {std::nullopt, 720, 720},    {Record(100), 720, 144},    {Record("1080"), 720, 1080},
      {Record(" 480 "), 720, 480}, {Record("720p"), 720, 720}, {Record(1080.9), 720, 1080},
      {Record(9999), 720, 9999},   {Record(), 720, 720},       {std::nullopt, 100, 144},
      {Record("1.5"), 720, 720},   {Record(true), 720, 144},   {Record("-5"), 720, 144},
      {Record::array(), 720, 720}, {Record("+360"), 720, 360}, {Record("+-5"), 720, 720},
  };
  for (const Case& c : cases) {
    // A null pointer stands for a setting that is absent, which differs from a present Record
    // holding null; the table covers both, and both take the fallback.
    const Record* value = c.value ? &*c.value : nullptr;
    EXPECT_EQ(vt::player::normalize_max_video_height_value(value, c.fallback), c.expected)
        << (c.value ? c.value->dump() : "absent");
  }
  vt::PlayerSettingsValues values;
  // The overload for the settings struct accepts a null pointer, and gives the same 720 as for a
  // default-constructed struct.
  EXPECT_EQ(vt::player::normalize_max_video_height(nullptr), 720);
  EXPECT_EQ(vt::player::normalize_max_video_height(&values), 720);
  values.max_video_height = 100;
  EXPECT_EQ(vt::player::normalize_max_video_height(&values), 144);
  values.max_video_height = 1440;
  EXPECT_EQ(vt::player::normalize_max_video_height(&values), 1440);
}

// The comparison is case-sensitive: "Audio" and the empty string keep the video track. In audio
// mode the height plays no part in the format string.
TEST(MpvOptions, MediaModeIsAudioOnlyForExactlyAudio) {
  const auto audio = vt::player::media_mode_options("audio", 1080);
  EXPECT_EQ(audio.vid, "no");
  EXPECT_EQ(audio.ytdl_format, "bestaudio/best");
  const auto capital = vt::player::media_mode_options("Audio", 720);
  EXPECT_EQ(capital.vid, "auto");
  // The height limit appears twice, once for separate video and audio streams and once for a
  // combined file. In yt-dlp's format syntax the question mark also admits formats whose height is
  // unknown, and the final "best" has no limit at all.
  EXPECT_EQ(capital.ytdl_format, "bestvideo*[height<=?720]+bestaudio/best[height<=?720]/best");
  EXPECT_EQ(vt::player::media_mode_options("video", 9999).ytdl_format,
            "bestvideo*[height<=?9999]+bestaudio/best[height<=?9999]/best");
  EXPECT_EQ(vt::player::media_mode_options("", 144).vid, "auto");
}

// Only the browser name is lowercased; the profile after the colon keeps its case but loses
// surrounding blanks, so " CHROME: Profile 1 " becomes "chrome:Profile 1". An empty profile also
// drops the colon. A line feed or NUL left inside after trimming refuses the whole spec, not just
// the profile.
TEST(MpvOptions, CookieBrowserIsNormalisedAndUnsafeTextIsRefused) {
  struct Case {
    std::optional<std::string> input;
    std::string expected;
  };
  // The NUL case passes its length of 10 explicitly, because a plain literal would end at the NUL
  // and test only "chrome:a".
  const Case cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"   ", ""},
      {"netscape", ""},
      {"Firefox", "firefox"},
      {" CHROME: Profile 1 ", "chrome:Profile 1"},
      {" CHROME : Profile 1 ", ""},  // a blank before the colon is no browser name
      {"edge:", "edge"},
      {"firefox:default\n", "firefox:default"},  // trailing line feed trimmed away
      {"firefox:a\nb", ""},
      {std::string("chrome:a\0b", 10), ""},
      // The spec travels as one value of libmpv's option map: these stay plain characters.
      {"firefox:x,exec=rm", "firefox:x,exec=rm"},
      {"chrome:[x]", "chrome:[x]"},
  };
  for (const Case& c : cases) {
    // The view borrows the text of the case, which outlives the call. No input at all is passed as
    // nullopt, separate from an empty string.
    const std::optional<std::string_view> input =
        c.input ? std::optional<std::string_view>(*c.input) : std::nullopt;
    EXPECT_EQ(vt::player::normalize_cookie_browser(input), c.expected) << (c.input ? *c.input : "none");
  }
}

// The comparisons cover order as well as content: ignore-config comes first with an empty value,
// and the cookie entry follows only when the browser spec survives normalisation.
TEST(MpvOptions, YtdlRawOptionsAlwaysIgnoreConfigAndAddOnlyUsableBrowsers) {
  const MpvKeyValueList plain{{"ignore-config", ""}};
  EXPECT_EQ(vt::player::build_ytdl_raw_options(), plain);
  EXPECT_EQ(vt::player::build_ytdl_raw_options(""), plain);
  EXPECT_EQ(vt::player::build_ytdl_raw_options("lynx"), plain);
  EXPECT_EQ(vt::player::build_ytdl_raw_options("firefox:\nx"), plain) << "a refused spec adds nothing";
  // The comma and equals sign stay inside one value; splitting at them would turn the profile path
  // into further options.
  const MpvKeyValueList with_comma{{"ignore-config", ""}, {"cookies-from-browser", "firefox:/p/x,y=z"}};
  EXPECT_EQ(vt::player::build_ytdl_raw_options("firefox:/p/x,y=z"), with_comma) << "one value, whole";
  const MpvKeyValueList with_browser{{"ignore-config", ""}, {"cookies-from-browser", "vivaldi:Work"}};
  EXPECT_EQ(vt::player::build_ytdl_raw_options("Vivaldi:Work"), with_browser);
}

TEST(MpvOptions, ScriptOptionsAndAudioChain) {
  // An empty path still produces its pair, so the list keeps the same shape whether or not a path
  // is configured.
  const MpvKeyValueList empty_path{{"ytdl_hook-ytdl_path", ""}, {"ytdl_hook-try_ytdl_first", "yes"}};
  EXPECT_EQ(vt::player::build_script_options(""), empty_path);
  EXPECT_EQ(vt::player::build_script_options("/opt/tools/yt-dlp").front().second, "/opt/tools/yt-dlp");

  EXPECT_EQ(vt::player::normalize_audio_output_chain(Record("  pipewire,pulse  ")), "pipewire,pulse");
  EXPECT_EQ(vt::player::normalize_audio_output_chain(Record()), "");
  EXPECT_EQ(vt::player::normalize_audio_output_chain(Record("")), "");
  // Zero and false count as unset here; they do not become the texts "0" or "false".
  EXPECT_EQ(vt::player::normalize_audio_output_chain(Record(0)), "");
  EXPECT_EQ(vt::player::normalize_audio_output_chain(Record(false)), "");
  EXPECT_EQ(vt::player::normalize_audio_output_chain(Record("   ")), "");
}

TEST(MpvOptions, RuntimeOptionsAreNinePairsInOrderWithConfiguredValues) {
  // Flattens each pair to name=text so that a whole list compares at once, order included. The
  // text form hides the value's type, which is why one type is checked separately below.
  auto texts = [](const std::vector<vt::player::MpvOption>& options) {
    std::vector<std::string> out;
    for (const auto& [name, value] : options) out.push_back(name + "=" + vt::player::mpv_option_text(value));
    return out;
  };
  const std::vector<std::string> shipped{"cache=yes",
                                         "cache_secs=90",
                                         "audio_exclusive=no",
                                         "audio_fallback_to_null=no",
                                         "gapless_audio=no",
                                         "reset_on_next_file=pause",
                                         "hwdec=auto-safe",
                                         "demuxer_max_bytes=40M",
                                         "demuxer_max_back_bytes=10M"};
  EXPECT_EQ(texts(vt::player::runtime_options()), shipped);
  vt::player::RuntimeOptionConfig config = vt::player::default_runtime_option_config();
  config.cache_seconds = 30;
  std::vector<std::string> expected = shipped;
  // Index 1 is the cache_secs entry; the other eight must stay as shipped when only the cache time
  // is configured.
  expected[1] = "cache_secs=30";
  EXPECT_EQ(texts(vt::player::runtime_options(config)), expected);
  EXPECT_EQ(texts(vt::player::runtime_options(vt::player::RuntimeOptionConfig{})), shipped)
      << "a configuration without the values gives the built-in ones";
  // The cache time is held as an integer, which the text comparison above could not tell from the
  // string "90".
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(vt::player::runtime_options()[1].second));
  // The option names are kept with underscores in the list and turned into mpv's hyphenated form
  // by this function.
  EXPECT_EQ(vt::player::mpv_option_name("demuxer_max_back_bytes"), "demuxer-max-back-bytes");
}

}  // namespace
