// SPDX-License-Identifier: MIT
// Short media clips made with the real ffmpeg at test time, for tests that play them with
// libmpv or serve them on loopback.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vt::test {

/// Runs a program from an argument vector (looked up on PATH) and waits; its exit code, or
/// -1 when it could not be started. Output goes to /dev/null.
int run_program(const std::vector<std::string>& argv);

/// Writes an MP4 with a 440 Hz tone and, unless `audio_only`, a 320x240 test pattern, lasting
/// `seconds`, to `path`. Fails the calling test (and returns false) when ffmpeg fails.
bool make_test_clip(const std::filesystem::path& path, double seconds = 1.0, bool audio_only = false);

/// One subtitle stream of a clip: its language and title tags and its lines, each shown for an
/// equal share of the clip, in order.
struct SubtitleStream {
  std::string language;
  std::string title;
  std::vector<std::string> lines;
};

/// Writes a Matroska clip (tone and test pattern, `seconds` long) to `path` that carries
/// `streams` as SubRip subtitle streams, in order. Fails the calling test when ffmpeg fails.
bool make_test_clip_with_subtitles(const std::filesystem::path& path, double seconds,
                                   const std::vector<SubtitleStream>& streams);

}  // namespace vt::test
