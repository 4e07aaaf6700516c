// SPDX-License-Identifier: MIT
#include "support/media_clip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

// Makes its clips by running ffmpeg as a child process on generated sources, so no media file has
// to be at hand. Each maker builds an argument vector, hands it to run_program and reports success
// only when the exit code is 0 and the output exists. The subtitle maker works in two passes: it
// has a plain clip made first, writes one .srt file per stream beside it, then joins them without
// encoding the picture or sound again.
extern char** environ;

namespace vt::test {

int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow the strings of `argv`, which outlive the spawn; the null entry pushed
  // after them ends the list.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp returns its error number instead of setting errno, and on failure there is no
  // child to wait for.
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A child ended by a signal has no exit code, so it counts as -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool make_test_clip(const std::filesystem::path& path, double seconds, bool audio_only) {
  const std::string duration = std::to_string(seconds);
  std::vector<std::string> argv{
      "ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration};
  if (!audio_only) {
    argv.insert(argv.end(), {"-f", "lavfi", "-i", "testsrc=duration=" + duration + ":size=320x240:rate=25",
                             "-shortest", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  }
  argv.insert(argv.end(), {"-c:a", "aac", path.string()});
  const int rc = run_program(argv);
  EXPECT_EQ(rc, 0) << "ffmpeg could not make the test clip " << path;
  return rc == 0 && std::filesystem::exists(path);
}

namespace {

// Truncates to whole milliseconds, then splits them: 3661.5 s is 3661500 ms, written 01:01:01,500.
std::string srt_time(double seconds) {
  const auto ms = static_cast<long long>(seconds * 1000.0);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

}  // namespace

bool make_test_clip_with_subtitles(const std::filesystem::path& path, double seconds,
                                   const std::vector<SubtitleStream>& streams) {
  const std::filesystem::path base = path.parent_path() / (path.stem().string() + "-base.mp4");
  if (!make_test_clip(base, seconds)) return false;
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-y", "-i", base.string()};
  for (std::size_t s = 0; s < streams.size(); ++s) {
    const std::filesystem::path srt =
        path.parent_path() / (path.stem().string() + "-" + std::to_string(s) + ".srt");
    // Closed at the end of each pass of the loop, so the text is on file before ffmpeg reads it.
    std::ofstream out(srt);
    const auto& lines = streams[s].lines;
    // Three lines over 6 s get 2 s each: 0 to 2, 2 to 4 and 4 to 6.
    const double share = lines.empty() ? seconds : seconds / static_cast<double>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out << i + 1 << "\n"
          << srt_time(share * static_cast<double>(i)) << " --> "
          << srt_time(share * static_cast<double>(i + 1)) << "\n"
          << lines[i] << "\n\n";
    }
    argv.insert(argv.end(), {"-i", srt.string()});
  }
  // Input 0 is the base clip and the .srt files follow it, hence `<=`: two streams map inputs 0, 1
  // and 2.
  for (std::size_t s = 0; s <= streams.size(); ++s) argv.insert(argv.end(), {"-map", std::to_string(s)});
  argv.insert(argv.end(), {"-c:v", "copy", "-c:a", "copy", "-c:s", "srt"});
  for (std::size_t s = 0; s < streams.size(); ++s) {
    const std::string stream = "-metadata:s:s:" + std::to_string(s);
    argv.insert(argv.end(), {stream, "language=" + streams[s].language, stream, "title=" + streams[s].title});
  }
  argv.push_back(path.string());
  const int rc = run_program(argv);
  EXPECT_EQ(rc, 0) << "ffmpeg could not add subtitles to the test clip " << path;
  return rc == 0 && std::filesystem::exists(path);
}

}  // namespace vt::test
