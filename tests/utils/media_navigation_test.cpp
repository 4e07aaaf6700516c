// SPDX-License-Identifier: MIT
#include "utils/media_navigation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vt {
namespace {

const std::optional<std::string> no;

struct LinkCase {
  std::string link;
  std::optional<std::string> video_id;
  std::optional<std::string> playlist_id;
  std::optional<std::string> channel_id;
  std::optional<std::string> channel_handle;
  std::string guessed_type;  // with the default "none"
  std::string playback_url;
};

// Link forms met in shared links, the API and pasted text, and hosts that only look like ours.
const std::vector<LinkCase>& link_cases() {
  static const std::vector<LinkCase> cases = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ", no, no, no, "video",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"http://youtube.com/watch?feature=share&v=dQw4w9WgXcQ&list=PLabc&index=4&t=1m30s&si=xyz#comments",
       "dQw4w9WgXcQ", "PLabc", no, no, "video",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PLabc&index=4&t=1m30s"},
      {"www.youtube.com/watch?v=dQw4w9WgXcQ&t=90", "dQw4w9WgXcQ", no, no, no, "video",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=90"},
      {"youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ", no, no, no, "video",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch?app=desktop&v=dQw4w9WgXcQ&start=10&end=20", "dQw4w9WgXcQ", no, no, no,
       "video", "https://www.youtube.com/watch?v=dQw4w9WgXcQ&start=10&end=20"},
      {"https://www.youtube.com/watch", no, no, no, no, "none", "https://www.youtube.com/watch"},
      {"https://www.youtube.com/", no, no, no, no, "none", "https://www.youtube.com/"},
      {"https://www.youtube.com/shorts/abcDEF12345?feature=share", "abcDEF12345", no, no, no, "video",
       "https://www.youtube.com/watch?v=abcDEF12345"},
      {"https://youtube.com/Shorts/abcDEF12345", "abcDEF12345", no, no, no, "video",
       "https://www.youtube.com/watch?v=abcDEF12345"},
      {"https://www.youtube.com/live/LiveId12345?si=x", "LiveId12345", no, no, no, "video",
       "https://www.youtube.com/watch?v=LiveId12345"},
      {"https://www.youtube.com/embed/EmbedId1234?start=30&autoplay=1", "EmbedId1234", no, no, no, "video",
       "https://www.youtube.com/watch?v=EmbedId1234&start=30"},
      {"https://www.youtube-nocookie.com/embed/EmbedId1234?rel=0", "EmbedId1234", no, no, no, "video",
       "https://www.youtube.com/watch?v=EmbedId1234"},
      {"https://www.youtube.com/v/OldFlash123?version=3", "OldFlash123", no, no, no, "video",
       "https://www.youtube.com/watch?v=OldFlash123"},
      {"https://www.youtube.com/e/OldEmbed123", "OldEmbed123", no, no, no, "video",
       "https://www.youtube.com/watch?v=OldEmbed123"},
      {"https://www.youtube.com/watch/PathId12345", "PathId12345", no, no, no, "video",
       "https://www.youtube.com/watch?v=PathId12345"},
      {"https://www.youtube.com/shorts/PathId12345?v=QueryId1234", "QueryId1234", no, no, no, "video",
       "https://www.youtube.com/watch?v=QueryId1234"},
      {"https://youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ", no, no, no, "video",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://youtu.be/dQw4w9WgXcQ?t=42", "dQw4w9WgXcQ", no, no, no, "video",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42"},
      {"youtu.be/dQw4w9WgXcQ?si=abc&t=1h2m3s", "dQw4w9WgXcQ", no, no, no, "video",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=1h2m3s"},
      {"https://youtu.be/dQw4w9WgXcQ?list=PLabc", "dQw4w9WgXcQ", "PLabc", no, no, "video",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PLabc"},
      {"https://youtu.be/shorts", "shorts", no, no, no, "video", "https://www.youtube.com/watch?v=shorts"},
      {"https://youtu.be/@notahandle", "@notahandle", no, no, no, "video",
       "https://www.youtube.com/watch?v=%40notahandle"},
      {"https://youtu.be/dQw4w9WgXcQ?v=Override123", "Override123", no, no, no, "video",
       "https://www.youtube.com/watch?v=Override123"},
      {"https://youtu.be/?v=OnlyQuery12&list=PLq", "OnlyQuery12", "PLq", no, no, "video",
       "https://www.youtube.com/watch?v=OnlyQuery12&list=PLq"},
      {"https://www.youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ", no, no, no, "video",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://m.youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ", no, no, no, "video",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://www.youtube.com/playlist?list=PLrAXtmErZgOeiKm4sgNOknGvNjby9efdf", no,
       "PLrAXtmErZgOeiKm4sgNOknGvNjby9efdf", no, no, "playlist",
       "https://www.youtube.com/playlist?list=PLrAXtmErZgOeiKm4sgNOknGvNjby9efdf"},
      {"https://www.youtube.com/playlist/PLpath", no, "PLpath", no, no, "playlist",
       "https://www.youtube.com/playlist?list=PLpath"},
      {"https://www.youtube.com/playlist/PLpath?list=PLquery", no, "PLquery", no, no, "playlist",
       "https://www.youtube.com/playlist?list=PLquery"},
      {"https://music.youtube.com/playlist?list=OLAK5uy_abc", no, "OLAK5uy_abc", no, no, "playlist",
       "https://www.youtube.com/playlist?list=OLAK5uy_abc"},
      {"https://www.youtube.com/channel/UC_x5XG1OV2P6uZZ5FSM9Ttw", no, no, "UC_x5XG1OV2P6uZZ5FSM9Ttw", no,
       "channel", "https://www.youtube.com/channel/UC_x5XG1OV2P6uZZ5FSM9Ttw"},
      {"https://www.youtube.com/channel/UC_x5XG1OV2P6uZZ5FSM9Ttw/videos?view=0", no, no,
       "UC_x5XG1OV2P6uZZ5FSM9Ttw", no, "channel", "https://www.youtube.com/channel/UC_x5XG1OV2P6uZZ5FSM9Ttw"},
      {"https://www.youtube.com/@GoogleDevelopers", no, no, no, "@GoogleDevelopers", "channel",
       "https://www.youtube.com/@GoogleDevelopers"},
      {"https://www.youtube.com/@GoogleDevelopers/videos", no, no, no, "@GoogleDevelopers", "channel",
       "https://www.youtube.com/@GoogleDevelopers"},
      {"https://m.youtube.com/@some.handle-1", no, no, no, "@some.handle-1", "channel",
       "https://www.youtube.com/@some.handle-1"},
      {"https://www.youtube.com/c/GoogleDevelopers", no, no, no, "GoogleDevelopers", "channel",
       "https://www.youtube.com/GoogleDevelopers"},
      {"https://www.youtube.com/user/GoogleDevelopers/featured", no, no, no, "GoogleDevelopers", "channel",
       "https://www.youtube.com/GoogleDevelopers"},
      {"https://www.youtube.com/channel/UCabc?v=dQw4w9WgXcQ", "dQw4w9WgXcQ", no, "UCabc", no, "channel",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://www.youtube.com/@Handle?v=dQw4w9WgXcQ", "dQw4w9WgXcQ", no, no, "@Handle", "channel",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://www.youtube.com/channel/UCabc?list=PLabc", no, "PLabc", "UCabc", no, "playlist",
       "https://www.youtube.com/playlist?list=PLabc"},
      {"https://www.youtube.com/results?search_query=cats", no, no, no, no, "none",
       "https://www.youtube.com/results?search_query=cats"},
      {"https://www.youtube.com/attribution_link?a=abc&u=%2Fwatch%3Fv%3DdQw4w9WgXcQ%26feature%3Dshare",
       "dQw4w9WgXcQ", no, no, no, "video", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://www.youtube.com/attribution_link?u=https%3A%2F%2Fyoutu.be%2FNested12345&t=5", "Nested12345",
       no, no, no, "video", "https://www.youtube.com/watch?v=Nested12345&t=5"},
      {"https://www.youtube.com/attribution_link?u=https%3A%2F%2Fexample.com%2Fwatch%3Fv%3Dx&v=Outer123456",
       no, no, no, no, "none",
       "https://www.youtube.com/attribution_link?u=https%3A%2F%2Fexample.com%2Fwatch%3Fv%3Dx&v=Outer123456"},
      {"https://www.youtube.com/attribution_link?u=%20&url=/watch%3Fv%3DFromUrl1234", "FromUrl1234", no, no,
       no, "video", "https://www.youtube.com/watch?v=FromUrl1234"},
      {"https://www.youtube.com/attribution_link?v=Outer123456&list=PLouter", "Outer123456", "PLouter", no,
       no, "video", "https://www.youtube.com/watch?v=Outer123456&list=PLouter"},
      {"https://www.youtube.com/attribution_link?u=/attribution_link%3Fu%3D/watch%253Fv%253DTwoDeep1234",
       "TwoDeep1234", no, no, no, "video", "https://www.youtube.com/watch?v=TwoDeep1234"},
      {"https://www.youtube.com/attribution_link?u=/attribution_link%3Fu%3D/attribution_link%253Fu%253D/"
       "watch%25253Fv%25253DThreeDeep12%2526v%253DThirdV12345",
       "ThirdV12345", no, no, no, "video", "https://www.youtube.com/watch?v=ThirdV12345"},
      {"https://music.youtube.com/watch?v=MusicId1234&list=RDAMVMMusicId1234", "MusicId1234",
       "RDAMVMMusicId1234", no, no, "video",
       "https://www.youtube.com/watch?v=MusicId1234&list=RDAMVMMusicId1234"},
      {"https://m.youtube.com/watch?v=MobileId123", "MobileId123", no, no, no, "video",
       "https://www.youtube.com/watch?v=MobileId123"},
      {"https://www.m.youtube.com/watch?v=WwwMobile12", "WwwMobile12", no, no, no, "video",
       "https://www.youtube.com/watch?v=WwwMobile12"},
      {"https://gaming.youtube.com/watch?v=Gaming12345", "Gaming12345", no, no, no, "video",
       "https://www.youtube.com/watch?v=Gaming12345"},
      {"HTTPS://WWW.YOUTUBE.COM:443/WATCH?v=UpperHost12", "UpperHost12", no, no, no, "video",
       "https://www.youtube.com/watch?v=UpperHost12"},
      {"ftp://www.youtube.com/watch?v=AnyScheme12", "AnyScheme12", no, no, no, "video",
       "https://www.youtube.com/watch?v=AnyScheme12"},
      {"user@m.youtube.com/watch?v=UserInfo123", "UserInfo123", no, no, no, "video",
       "https://www.youtube.com/watch?v=UserInfo123"},
      {"https://www.youtube.com.evil.example/watch?v=dQw4w9WgXcQ", no, no, no, no, "none",
       "https://www.youtube.com.evil.example/watch?v=dQw4w9WgXcQ"},
      {"https://notyoutube.com/watch?v=dQw4w9WgXcQ", no, no, no, no, "none",
       "https://notyoutube.com/watch?v=dQw4w9WgXcQ"},
      {"https://youtube.com./watch?v=dQw4w9WgXcQ", no, no, no, no, "none",
       "https://youtube.com./watch?v=dQw4w9WgXcQ"},
      {"https://x.youtu.be/dQw4w9WgXcQ", no, no, no, no, "none", "https://x.youtu.be/dQw4w9WgXcQ"},
      {"https://youtu.be.evil.example/dQw4w9WgXcQ", no, no, no, no, "none",
       "https://youtu.be.evil.example/dQw4w9WgXcQ"},
      {"https://user@youtube.com/watch?v=dQw4w9WgXcQ", no, no, no, no, "none",
       "https://user@youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://user:pass@www.youtube.com/watch?v=dQw4w9WgXcQ", no, no, no, no, "none",
       "https://user:pass@www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://evil.example/?u=https://www.youtube.com/watch?v=dQw4w9WgXcQ", no, no, no, no, "none",
       "https://evil.example/?u=https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://evil.example/www.youtube.com/watch?v=dQw4w9WgXcQ", no, no, no, no, "none",
       "https://evil.example/www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"https://www.youtube.com\357\274\217watch?v=dQw4w9WgXcQ", no, no, no, no, "none",
       "https://www.youtube.com\357\274\217watch?v=dQw4w9WgXcQ"},
      {"https://[::1]/watch?v=dQw4w9WgXcQ", no, no, no, no, "none", "https://[::1]/watch?v=dQw4w9WgXcQ"},
      {"https://www.youtube.com:x@evil.example/watch?v=dQw4w9WgXcQ", no, no, no, no, "none",
       "https://www.youtube.com:x@evil.example/watch?v=dQw4w9WgXcQ"},
      {"https://youtu.be:x@evil.example/dQw4w9WgXcQ", no, no, no, no, "none",
       "https://youtu.be:x@evil.example/dQw4w9WgXcQ"},
      {"www.youtube.com/attribution_link?u=https://www.youtube.com/watch?v=dQw4w9WgXcQ", no, no, no, no,
       "none", "www.youtube.com/attribution_link?u=https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      {"dQw4w9WgXcQ", no, no, no, no, "none", "dQw4w9WgXcQ"},
      {"  just some words \n", no, no, no, no, "none", "just some words"},
      {"", no, no, no, no, "none", ""},
  };
  return cases;
}

TEST(YoutubeLinks, RealWorldLinkForms) {
  for (const auto& c : link_cases()) {
    SCOPED_TRACE(c.link);
    const YoutubeLinkIds ids = extract_youtube_ids(c.link);
    EXPECT_EQ(ids.video_id, c.video_id);
    EXPECT_EQ(ids.playlist_id, c.playlist_id);
    EXPECT_EQ(ids.channel_id, c.channel_id);
    EXPECT_EQ(ids.channel_handle, c.channel_handle);
    EXPECT_EQ(guess_youtube_item_type(c.link, "none"), c.guessed_type);
    EXPECT_EQ(normalize_youtube_playback_url(c.link), c.playback_url);
    if (!ids.empty()) {
      EXPECT_TRUE(is_youtube_url(c.link));
    }
  }
}

TEST(YoutubeLinks, HostClasses) {
  const std::vector<std::string> accepted = {
      "https://youtube.com/",
      "https://www.youtube.com",
      "https://m.youtube.com/x",
      "https://music.youtube.com",
      "https://www.m.youtube.com",
      "https://m.www.youtube.com",
      "https://gaming.youtube.com",
      "https://a.b.youtube.com",
      "https://youtu.be/x",
      "https://www.youtu.be/x",
      "https://music.youtu.be/x",
      "https://youtube-nocookie.com/embed/x",
      "https://www.youtube-nocookie.com",
      "https://x.youtube-nocookie.com",
      "HTTPS://YouTube.COM:8080/",
      "youtube.com",
      "youtube.com/watch",
      "custom+scheme.1://youtube.com/",
      "name@m.youtube.com/",
      "a@b@www.youtube.com/",
      "\t https://youtu\n.be/abc",
  };
  for (const auto& link : accepted) EXPECT_TRUE(is_youtube_url(link)) << link;

  const std::vector<std::string> refused = {
      "",
      "   ",
      "dQw4w9WgXcQ",
      "https://youtube.com.",
      "https://youtube.com.evil.example/",
      "https://notyoutube.com/",
      "https://evilyoutube.com/",
      "https://youtube.co/",
      "https://youtube.com-evil.example/",
      "https://x.youtu.be/",
      "https://m.m.youtu.be/",
      "https://m.www.youtu.be/",
      "https://youtu.be./",
      "https://name@youtube.com/",
      "https://user:pw@www.youtube.com/",
      "https://www.youtube.com:pw@evil.example/",
      "https://www.youtube.com@evil.example/",
      "https://evil.example\\@www.youtube.com/",
      "https://evil.example?@www.youtube.com/",
      "https://[www.youtube.com]/",
      "https://www.youtube.com]/",
      "https://\357\274\240www.youtube.com/",     // full-width commercial at
      "https://www.youtube.com\357\274\232443/",  // full-width colon
      "evil.example/?next=https://www.youtube.com/",
      "1https://www.youtube.com/",
      "://www.youtube.com/",
      "https:/www.youtube.com/watch?v=x",
      "mailto:someone@youtube.com",
  };
  for (const auto& link : refused) EXPECT_FALSE(is_youtube_url(link)) << link;
}

TEST(YoutubeLinks, QueryValuesAreDecodedAndCleaned) {
  struct Case {
    std::string query;
    std::optional<std::string> video_id;
  };
  const std::vector<Case> cases = {
      {"v=abc", "abc"},
      {"v=&v=second", "second"},  // an empty value is skipped
      {"v", no},                  // a pair without "=" too
      {"v=%20%20&v=second", no},  // blanks are a value, and clean to nothing
      {"v=a+b", "a b"},           // "+" is a blank
      {"v=a%2Bb", "a+b"},
      {"v=a%3Fb", "a"},  // cut at "?", "&" and "#"
      {"v=a%26b", "a"},
      {"v=a%23b", "a"},
      {"v=//abc//", "abc"},
      {"v=///", no},
      {"v=%2F%2Fabc", "abc"},
      {"v=ab%zz", "ab%zz"},  // "%" without two hex digits stays
      {"v=%", "%"},
      {"v=%E2%82%AC", "\342\202\254"},
      {"v=%E2%82", "\357\277\275"},  // broken UTF-8 becomes U+FFFD
      {"v=%C0%80x", "\357\277\275\357\277\275x"},
      {"%76=named", "named"},  // names are decoded too
      {"V=upper", no},         // and compared case-sensitively
      {"v=a;b", "a;b"},        // ";" is no separator
      {"x=1&&v=late", "late"},
      {"v=%20padded%20", "padded"},
      {"v=a%20?b", "a "},  // blanks that a cut brings to the end stay
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/watch?" + c.query).video_id, c.video_id);
  }
}

TEST(YoutubeLinks, PathSegmentsAreTakenAsWritten) {
  // Ids from a path are neither percent-decoded nor case-changed; ";" parameters of http(s)
  // paths are not part of them, but other schemes keep them.
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/SHORTS/AbC%2Fd").video_id, "AbC%2Fd");
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/shorts/abc;x=1").video_id, "abc");
  EXPECT_EQ(extract_youtube_ids("foo://www.youtube.com/shorts/abc;x=1").video_id, "abc;x=1");
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/watch").video_id, no);
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/channel").channel_id, no);
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/C/Name").channel_handle, "Name");
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/@").channel_handle, "@");
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com//shorts//abc//").video_id, "abc");
}

TEST(YoutubeLinks, ChoosingOneId) {
  const std::string both = "https://www.youtube.com/watch?v=Vid&list=PLid";
  EXPECT_EQ(extract_youtube_id(both), "Vid");
  EXPECT_EQ(extract_youtube_id(both, "playlist"), "PLid");
  EXPECT_EQ(extract_youtube_id(both, "channel"), no);
  const std::string playlist = "https://www.youtube.com/playlist?list=PLid";
  EXPECT_EQ(extract_youtube_id(playlist, "video"), no);
  EXPECT_EQ(extract_youtube_id(playlist, "auto"), "PLid");
  EXPECT_EQ(extract_youtube_id("https://www.youtube.com/@Hand", "channel"), "@Hand");
  EXPECT_EQ(extract_youtube_id("https://www.youtube.com/channel/UC1/x", "channel"), "UC1");
  const std::string handle_with_video = "https://www.youtube.com/@Hand?v=Vid";
  for (const char* hint : {"auto", "url", "unknown", "anything"}) {
    EXPECT_EQ(extract_youtube_id(handle_with_video, hint), "Vid") << hint;
  }
  EXPECT_EQ(extract_youtube_id("not a link"), no);
  EXPECT_EQ(guess_youtube_item_type("not a link"), "video");
  EXPECT_EQ(guess_youtube_item_type("", "whatever"), "whatever");
}

// The ids alone do not tell a /c/ name, a /user/ name and a handle apart: the form does, and a
// name's canonical link keeps its path and nothing of the link's query, fragment or tail.
TEST(YoutubeLinks, HowALinkNamesItsChannel) {
  using Form = ChannelReferenceForm;
  const struct {
    const char* link;
    Form form;
    const char* name_url;
  } cases[] = {
      {"https://www.youtube.com/c/SomeName", Form::custom_name, "https://www.youtube.com/c/SomeName"},
      {"youtube.com/C/SomeName/videos?si=abc#top", Form::custom_name, "https://www.youtube.com/c/SomeName"},
      {"https://m.youtube.com/user/Old_Name?si=abc", Form::user_name,
       "https://www.youtube.com/user/Old_Name"},
      {"https://youtube.com/user/UCBerkeley/featured", Form::user_name,
       "https://www.youtube.com/user/UCBerkeley"},
      {"https://www.youtube.com/c/caf%C3%A9", Form::custom_name, "https://www.youtube.com/c/caf%C3%A9"},
      {"https://www.youtube.com/attribution_link?u=%2Fuser%2FNested", Form::user_name,
       "https://www.youtube.com/user/Nested"},
      {"https://www.youtube.com/@handle?si=x", Form::handle, ""},
      {"https://www.youtube.com/channel/UC_x5XG1OV2P6uZZ5FSM9Ttw", Form::id, ""},
      {"https://www.youtube.com/user", Form::none, ""},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", Form::none, ""},
      {"https://example.com/c/SomeName", Form::none, ""},
      {"SomeName", Form::none, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(youtube_channel_reference_form(c.link), c.form) << c.link;
    EXPECT_EQ(canonical_youtube_channel_name_url(c.link), c.name_url) << c.link;
    if (*c.name_url != '\0') {
      EXPECT_EQ(youtube_channel_reference_form(c.name_url), c.form) << c.link;
      EXPECT_EQ(extract_youtube_ids(c.name_url), extract_youtube_ids(c.link)) << c.link;
    }
  }
}

TEST(YoutubeLinks, IdsAsRecord) {
  EXPECT_EQ(extract_youtube_ids("https://youtu.be/abc?list=PL").to_record().dump(),
            R"({"video_id":"abc","playlist_id":"PL","channel_id":null,"channel_handle":null})");
  EXPECT_EQ(extract_youtube_ids("nothing").to_record().dump(),
            R"({"video_id":null,"playlist_id":null,"channel_id":null,"channel_handle":null})");
}

TEST(YoutubeLinks, PlaybackUrlKeepsContextInOrder) {
  EXPECT_EQ(normalize_youtube_playback_url("https://youtu.be/abc?end=9&foo=1&start=2&t=1&index=3&list=PL#x"),
            "https://www.youtube.com/watch?v=abc&list=PL&index=3&t=1&start=2&end=9");
  // Context values are cleaned like ids, a blank is written as "+", "/" is encoded.
  EXPECT_EQ(normalize_youtube_playback_url("https://www.youtube.com/watch?v=a%20b&t=1%2F2&index=//4//"),
            "https://www.youtube.com/watch?v=a+b&index=4&t=1%2F2");
  EXPECT_EQ(normalize_youtube_playback_url("https://youtu.be/a%25b"),
            "https://www.youtube.com/watch?v=a%2525b");
  // A redirect link's own query gives the context.
  EXPECT_EQ(normalize_youtube_playback_url(
                "https://www.youtube.com/attribution_link?u=/watch%3Fv%3Dabc%26t%3D9&t=5"),
            "https://www.youtube.com/watch?v=abc&t=5");
  EXPECT_EQ(normalize_youtube_playback_url("  https://www.youtube.com/@Name/about  "),
            "https://www.youtube.com/@Name");
  EXPECT_EQ(normalize_youtube_playback_url("not a link  "), "not a link");
}

TEST(YoutubeLinks, ProbableVideoIds) {
  EXPECT_TRUE(is_probable_youtube_video_id("dQw4w9WgXcQ"));
  EXPECT_TRUE(is_probable_youtube_video_id(" \tdQw4w9WgXcQ\n"));
  EXPECT_TRUE(is_probable_youtube_video_id("a_b-c_d-e_f"));
  EXPECT_FALSE(is_probable_youtube_video_id("dQw4w9WgXc"));
  EXPECT_FALSE(is_probable_youtube_video_id("dQw4w9WgXcQQ"));
  EXPECT_FALSE(is_probable_youtube_video_id("dQw4w9WgXc!"));
  EXPECT_FALSE(is_probable_youtube_video_id("dQw4w9 WgXc"));
  EXPECT_FALSE(is_probable_youtube_video_id(""));
  EXPECT_FALSE(is_probable_youtube_video_id("d\303\251w4w9WgXc"));
}

TEST(YoutubeLinks, LinkIdsKeepToTheirAlphabet) {
  EXPECT_TRUE(is_youtube_link_id("PLrAXtmErZgOeiKm4sgNOknGvNjby9efdf"));
  EXPECT_TRUE(is_youtube_link_id("UC_x5XG1OV2P6uZZ5FSM9Ttw"));
  EXPECT_TRUE(is_youtube_link_id(std::string(128, 'a')));
  EXPECT_FALSE(is_youtube_link_id(std::string(129, 'a')));
  for (const char* id :
       {"", " PL1", "PL1&list=x", "PL1#x", "../PL1", "PL%2F1", "@handle", "PL1\n", "PL\303\251"})
    EXPECT_FALSE(is_youtube_link_id(id)) << id;
}

TEST(YoutubeLinks, BuildingLinksOfItems) {
  EXPECT_EQ(canonical_youtube_video_url("dQw4w9WgXcQ"), "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  EXPECT_EQ(canonical_youtube_video_url(""), "");

  EXPECT_EQ(build_youtube_item_url(Record{{"id", "abc"}}), "https://www.youtube.com/watch?v=abc");
  EXPECT_EQ(build_youtube_item_url(Record{{"id", "abc"}, {"type", "video"}}),
            "https://www.youtube.com/watch?v=abc");
  EXPECT_EQ(build_youtube_item_url(Record{{"id", "PL1"}, {"type", "playlist"}}),
            "https://www.youtube.com/playlist?list=PL1");
  EXPECT_EQ(build_youtube_item_url(Record{{"id", "UC1"}, {"type", "channel"}}),
            "https://www.youtube.com/channel/UC1");
  EXPECT_EQ(build_youtube_item_url(Record{{"id", "x"}, {"url", "https://example.com/own"}}),
            "https://example.com/own");
  EXPECT_EQ(build_youtube_item_url(Record{{"id", "x"}, {"url", ""}}), "https://www.youtube.com/watch?v=x");
  for (const Record& type : {Record("url"), Record("unknown"), Record(nullptr), Record("Video")}) {
    EXPECT_EQ(build_youtube_item_url(Record{{"id", "x"}, {"type", type}}), "") << type.dump();
  }
  EXPECT_EQ(build_youtube_item_url(Record{{"type", "video"}}), "");
  EXPECT_EQ(build_youtube_item_url(Record{{"id", ""}}), "");
  EXPECT_EQ(build_youtube_item_url(Record(nullptr)), "");

  EXPECT_TRUE(is_collection_item(Record{{"type", "playlist"}}));
  EXPECT_TRUE(is_collection_item(Record{{"type", "channel"}}));
  EXPECT_FALSE(is_collection_item(Record{{"type", "video"}}));
  EXPECT_FALSE(is_collection_item(Record{{"id", "x"}}));
  EXPECT_FALSE(is_collection_item(Record(nullptr)));
}

// Ids come from API records, imported files and typed text. Whatever they hold, a built link
// keeps its path and its query keys.
TEST(YoutubeLinks, BuiltLinksCannotBeSteeredByTheirIds) {
  EXPECT_EQ(canonical_youtube_video_url("x&list=PLevil"),
            "https://www.youtube.com/watch?v=x%26list%3DPLevil");
  EXPECT_EQ(canonical_youtube_video_url(" a b "), "https://www.youtube.com/watch?v=%20a%20b%20");
  EXPECT_EQ(canonical_youtube_video_url("x#frag"), "https://www.youtube.com/watch?v=x%23frag");
  EXPECT_EQ(build_youtube_item_url(Record{{"id", "../../evil"}, {"type", "channel"}}),
            "https://www.youtube.com/channel/..%2F..%2Fevil");
  EXPECT_EQ(build_youtube_item_url(Record{{"id", ".."}, {"type", "channel"}}),
            "https://www.youtube.com/channel/%2E%2E");
  EXPECT_EQ(build_youtube_item_url(Record{{"id", "PL?x=1"}, {"type", "playlist"}}),
            "https://www.youtube.com/playlist?list=PL%3Fx%3D1");
  EXPECT_EQ(build_youtube_item_url(Record{{"id", "@h"}, {"type", "video"}}),
            "https://www.youtube.com/watch?v=%40h");
  // Handles keep their leading "@" and their dots; any later "@" and other text is encoded.
  EXPECT_EQ(normalize_youtube_playback_url("https://www.youtube.com/@a.b@c"),
            "https://www.youtube.com/@a.b%40c");
  // A handle's path is decoded once and encoded once: the link names the same handle.
  EXPECT_EQ(normalize_youtube_playback_url("https://www.youtube.com/@caf%C3%A9"),
            "https://www.youtube.com/@caf%C3%A9");
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/@caf%C3%A9").channel_handle, "@caf\303\251");
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/c/a%2Bb+c").channel_handle, "a+b+c");
  // What the decoding brings is cut as in any id.
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/@caf%C3%A9%3Fx%3D1").channel_handle, "@caf\303\251");
  EXPECT_EQ(extract_youtube_ids("https://www.youtube.com/@%2Fx%2F").channel_handle, "@/x");
  EXPECT_EQ(normalize_youtube_playback_url("https://www.youtube.com/@\303\251"),
            "https://www.youtube.com/@%C3%A9");
  EXPECT_EQ(normalize_youtube_playback_url("https://www.youtube.com/user/.."),
            "https://www.youtube.com/%2E%2E");
  EXPECT_EQ(normalize_youtube_playback_url("https://www.youtube.com/channel/UC%2F..%2Fx"),
            "https://www.youtube.com/channel/UC%252F..%252Fx");
  EXPECT_EQ(normalize_youtube_playback_url("https://www.youtube.com/c/a:b"), "https://www.youtube.com/a%3Ab");
}

TEST(YoutubeLinks, OddInputNeverFails) {
  const std::vector<std::string> inputs = {
      std::string("https://www.youtube.com/watch?v=\xff\xfe"),
      std::string("https://youtu.be/\xc3"),
      std::string("\xe2\x80\x83https://youtu.be/abc\xe3\x80\x80"),  // em space and ideographic space
      std::string("https://www.youtube.com/@\xed\xa0\x80"),
      std::string(1, '\0'),
      "https://youtu.be/" + std::string(1 << 18, 'a'),
      "https://www.youtube.com/watch?" + std::string(1 << 18, '&'),
      "https://www.youtube.com/watch?v=" + std::string(1 << 18, '%'),
      "https://" + std::string(1 << 18, '@') + "youtube.com/",
  };
  for (const auto& input : inputs) {
    (void)is_youtube_url(input);
    (void)extract_youtube_ids(input);
    (void)guess_youtube_item_type(input);
    (void)canonical_youtube_video_url(input);
    const std::string normalized = normalize_youtube_playback_url(input);
    EXPECT_FALSE(normalized.empty() && !input.empty() && input != std::string(1, '\0'));
  }
  EXPECT_EQ(extract_youtube_ids("\xe2\x80\x83https://youtu.be/abc\xe3\x80\x80").video_id, "abc");
  EXPECT_EQ(extract_youtube_ids("https://youtu.be/" + std::string(1 << 18, 'a')).video_id->size(), 1u << 18);
}

}  // namespace
}  // namespace vt
