// SPDX-License-Identifier: MIT
#include "player_components/media_info_source.h"

#include "base/errors.h"
#include "platform/process_runner.h"
#include "services/ytdlp_runtime.h"

namespace vt::player {

namespace {

class YtdlpInfoSource final : public MediaInfoSource {
 public:
  YtdlpInfoSource(std::function<std::string()> path, std::chrono::milliseconds limit)
      : path_(std::move(path)), limit_(limit) {}

  std::optional<Record> get_video_info(const std::string& url) override { return run(url, false); }
  std::optional<Record> extract_info(const std::string& url) override { return run(url, true); }

 private:
  std::optional<Record> run(const std::string& url, bool is_playlist) {
    const std::string tool = path_ ? path_() : std::string();
    if (tool.empty()) throw Error(ErrorKind::NotFound, "yt-dlp is not installed");
    const services::ytdlp_runtime::YtdlpCommand command = services::ytdlp_runtime::base_command(tool);
    platform::ProcessOptions options;
    options.working_directory = command.working_directory;
    const auto result =
        platform::run_process(ytdlp_lookup_arguments(tool, url, is_playlist), limit_, options);
    if (!result.started) throw Error(ErrorKind::Io, "yt-dlp could not be started: " + result.start_error);
    if (result.timed_out) throw Error(ErrorKind::Timeout, "yt-dlp took too long");
    if (result.exit_code != 0) {
      const auto line_end = result.errors.find_last_not_of("\r\n");
      throw Error(ErrorKind::Runtime,
                  line_end == std::string::npos ? "yt-dlp failed" : result.errors.substr(0, line_end + 1));
    }
    return info_from_ytdlp_json(result.output, is_playlist);
  }

  std::function<std::string()> path_;
  std::chrono::milliseconds limit_;
};

}  // namespace

std::optional<Record> info_from_ytdlp_json(std::string_view output, bool is_playlist) {
  // yt-dlp prints null for what it lacks; every field is read so that null, a missing key or
  // a value of another type gives the empty default, and the caller keeps its hint.
  const std::optional<Record> parsed = parse_record(output);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  Record info = Record::object();
  info["title"] = get_string(*parsed, "title");
  std::string channel = get_string(*parsed, "channel");
  if (channel.empty()) channel = get_string(*parsed, "uploader");
  info["channel"] = channel;
  if (is_playlist) info["entries"] = get_array(*parsed, "entries");
  return info;
}

std::vector<std::string> ytdlp_lookup_arguments(const std::string& ytdlp, const std::string& url,
                                                bool is_playlist) {
  std::vector<std::string> argv = services::ytdlp_runtime::base_arguments(ytdlp);
  for (const char* option : {"--dump-single-json", "--no-warnings", "--no-progress"})
    argv.emplace_back(option);
  if (is_playlist) {
    argv.emplace_back("--flat-playlist");
  } else {
    argv.emplace_back("--no-playlist");
  }
  argv.emplace_back("--");
  argv.push_back(url);
  return argv;
}

std::shared_ptr<MediaInfoSource> ytdlp_media_info_source(std::function<std::string()> ytdlp_path,
                                                         std::chrono::milliseconds time_limit) {
  return std::make_shared<YtdlpInfoSource>(std::move(ytdlp_path), time_limit);
}

}  // namespace vt::player
