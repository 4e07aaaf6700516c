// SPDX-License-Identifier: MIT
// The player's yt-dlp lookup: what it takes from yt-dlp's JSON (null and mistyped fields
// included), and that no yt-dlp configuration file can add options to it.
#include "player_components/media_info_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "services/ytdlp_runtime.h"
#include "support/http_fake.h"
#include "support/media_clip.h"
#include "support/temp_env.h"

using vt::Record;
using vt::player::info_from_ytdlp_json;
namespace fs = std::filesystem;

namespace {

// Each row goes through the parser and must still give a record. A value that is null, absent or
// not a text becomes an empty text, never a failed lookup, and the number 42 is not turned into
// "42".
TEST(YtdlpLookupJson, NullMissingAndMistypedFieldsGiveEmptyTexts) {
  const struct {
    const char* name;
    const char* json;
    const char* title;
    const char* channel;
  } cases[] = {
      {"both texts", R"({"title":"T","channel":"C","uploader":"U"})", "T", "C"},
      {"null title", R"({"title":null,"channel":"C"})", "", "C"},
      {"null channel: the uploader", R"({"title":"T","channel":null,"uploader":"U"})", "T", "U"},
      {"null channel and uploader", R"({"title":"T","channel":null,"uploader":null})", "T", ""},
      {"numbers where text is expected", R"({"title":42,"channel":1.5,"uploader":true})", "", ""},
      {"a list and a record", R"({"title":["x"],"channel":{"name":"C"}})", "", ""},
      {"missing keys", R"({"id":"abc"})", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag marks a playlist lookup. No row has an entries key, so the playlist pass also shows
    // that a missing list comes back as an empty one.
    for (const bool playlist : {false, true}) {
      const auto info = info_from_ytdlp_json(c.json, playlist);
      ASSERT_TRUE(info.has_value());
      EXPECT_EQ((*info)["title"], c.title);
      EXPECT_EQ((*info)["channel"], c.channel);
      if (playlist) EXPECT_EQ((*info)["entries"], Record::array());
    }
  }
}

// The list is taken as it stands: the null between the two records counts, hence 3 and not 2. Null
// or a text in place of the list gives an empty list, not a failure.
TEST(YtdlpLookupJson, EntriesAreTakenOnlyAsAList) {
  const auto info = info_from_ytdlp_json(R"({"title":"P","entries":[{"id":"a"},null,{"id":"b"}]})", true);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ((*info)["entries"].size(), 3u);
  EXPECT_EQ((*info_from_ytdlp_json(R"({"entries":null})", true))["entries"], Record::array());
  EXPECT_EQ((*info_from_ytdlp_json(R"({"entries":"x"})", true))["entries"], Record::array());
}

TEST(YtdlpLookupJson, WhatIsNoRecordGivesNone) {
  // The first items are wrapped in std::string because a loop over a braced list needs one type
  // for all its elements. The list and the null are valid JSON but not records. The last text
  // opens 100,000 brackets that it doesn't close, so the parser must give up without exhausting
  // the stack.
  for (const std::string text : {std::string("[1,2]"), std::string("null"), std::string("ERROR: nope"),
                                 std::string(""), "{\"title\":" + std::string(100'000, '[') + "}"}) {
    // The cut to 40 characters keeps a failure message readable, since the longest text has
    // 100,010.
    EXPECT_FALSE(info_from_ytdlp_json(text, false).has_value()) << text.substr(0, 40);
  }
  // Deep nesting that parses is refused before it is copied.
  const std::string deep = "{\"entries\":" + std::string(80'000, '[') + std::string(80'000, ']') + "}";
  // All 80,000 brackets are closed here, so a syntax error can't explain the refusal. The playlist
  // flag is set because entries is then a field the result would take over.
  EXPECT_FALSE(info_from_ytdlp_json(deep, true).has_value());
}

TEST(YtdlpLookup, EveryCallIgnoresConfigurationFilesAndRunsInTheToolFolder) {
  const auto argv = vt::player::ytdlp_lookup_arguments("/opt/yt-dlp", "https://example.invalid/w", true);
  // Stops the test before the two index reads below, which need both elements to exist.
  ASSERT_GE(argv.size(), 2u);
  EXPECT_EQ(argv[0], "/opt/yt-dlp");
  // The option is expected directly after the program, ahead of whatever else the lookup adds.
  EXPECT_EQ(argv[1], "--ignore-config");
  vt::test::TempAppData app;
  const auto command = vt::services::ytdlp_runtime::base_command("/opt/yt-dlp");
  EXPECT_EQ(command.argv, (std::vector<std::string>{"/opt/yt-dlp", "--ignore-config"}));
  EXPECT_EQ(command.working_directory, vt::services::ytdlp_runtime::get_ytdlp_dir());
  EXPECT_TRUE(fs::is_directory(command.working_directory));
}

/// Enters `folder` as the working folder for the life of the object.
class WorkingFolder {
 public:
  // The working folder belongs to the whole process, so relative paths everywhere change with it.
  // The old folder is stored in the initializer, before the body switches; the new one must
  // already exist or the call throws.
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~WorkingFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// Runs the installed yt-dlp against a local server, with a config planted in two places. Both
// configs leave a marker file when they are obeyed, so a missing marker means that its config had
// no effect.
TEST(YtdlpLookup, PlantedConfigurationFilesAreNeverRead) {
  vt::test::TempAppData app;
  vt::test::TempDir dir;
  const fs::path clip = dir.path() / "clip.mp4";
  ASSERT_TRUE(vt::test::make_test_clip(clip, 1.0));
  std::ifstream in(clip, std::ios::binary);
  // The empty braces stand for the end-of-stream iterator, so the whole clip is read. The handler
  // below holds this text by reference, which is why it is declared before the server and outlives
  // it.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  vt::test::HttpFake server;
  server.server().Get("/media/clip.mp4", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(bytes, "video/mp4");
  });
  server.start();

  // A config in the folder the program was started from, and one in the user's config folder,
  // each of which would download and run a command as the user.
  const fs::path marker_here = dir.path() / "ran-from-working-folder";
  const fs::path marker_user = dir.path() / "ran-from-user-config";
  const fs::path started_in = dir.path() / "started-in";
  // The planted options undo a lookup's simulation, send the download into the test's folder and
  // then run touch on the marker. The parent folder is created first because opening the file
  // would otherwise fail silently.
  auto plant = [&](const fs::path& file, const fs::path& marker) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "--no-simulate\n-o \"" << (dir.path() / "%(id)s.%(ext)s").string()
                        << "\"\n--exec \"touch " << marker.string() << "\"\n";
  };
  // This call also creates the started-in folder, so it has to come before WorkingFolder enters
  // it.
  plant(started_in / "yt-dlp.conf", marker_here);
  plant(app.home() / ".config" / "yt-dlp" / "config", marker_user);

  // Declared after dir, so it is destroyed first and the process has left the folder before the
  // destructor of dir runs.
  WorkingFolder working(started_in);
  auto source = vt::player::ytdlp_media_info_source([] { return std::string("/usr/bin/yt-dlp"); });
  const auto info = source->get_video_info(server.base_url() + "/media/clip.mp4");
  // Proves that yt-dlp really ran and answered. Without this the missing markers would say
  // nothing, because a program that never started leaves none either.
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ((*info)["title"], "clip");
  EXPECT_FALSE(fs::exists(marker_here)) << "yt-dlp read the config of the working folder";
  EXPECT_FALSE(fs::exists(marker_user)) << "yt-dlp read the user's config";
}

}  // namespace
