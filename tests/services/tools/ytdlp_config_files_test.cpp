// SPDX-License-Identifier: MIT
// No yt-dlp configuration file can add options to a yt-dlp the program starts: the real
// yt-dlp, run through the tool facade, with configurations planted where it would look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/tools/ytdlp_runtime.h"
#include "support/http_fake.h"
#include "support/media_clip.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;

namespace {

/// Enters `folder` as the working folder for the life of the object.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~WorkingFolder() { fs::current_path(previous_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path previous_;
};

TEST(YtdlpConfigFiles, PlantedConfigurationFilesAreNeverRead) {
  vt::test::TempAppData app;
  vt::test::TempDir dir;
  const fs::path clip = dir.path() / "clip.mp4";
  ASSERT_TRUE(vt::test::make_test_clip(clip, 1.0));
  std::ifstream in(clip, std::ios::binary);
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
  auto plant = [&](const fs::path& file, const fs::path& marker) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "--no-simulate\n-o \"" << (dir.path() / "%(id)s.%(ext)s").string()
                        << "\"\n--exec \"touch " << marker.string() << "\"\n";
  };
  plant(started_in / "yt-dlp.conf", marker_here);
  plant(app.home() / ".config" / "yt-dlp" / "config", marker_user);

  const fs::path tool = vt::services::ytdlp_runtime::get_ytdlp_path();
  fs::create_directories(tool.parent_path());
  fs::create_symlink("/usr/bin/yt-dlp", tool);
  WorkingFolder working(started_in);
  const auto result = vt::services::ytdlp_runtime::run_ytdlp(
      {"--dump-json", "--no-warnings", "--", server.base_url() + "/media/clip.mp4"}, std::chrono::seconds(60),
      1024 * 1024);
  ASSERT_TRUE(result.started) << result.start_error;
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_NE(result.output.find("\"title\": \"clip\""), std::string::npos) << result.output.substr(0, 200);
  EXPECT_FALSE(fs::exists(marker_here)) << "yt-dlp read the config of the working folder";
  EXPECT_FALSE(fs::exists(marker_user)) << "yt-dlp read the user's config";
}

}  // namespace
