// SPDX-License-Identifier: MIT
#include "services/tools/youtube_extraction.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "base/errors.h"
#include "base/stdout_lines.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "services/tools/ytdlp_runtime.h"
#include "services/youtube/formatting.h"
#include "services/youtube/read.h"
#include "utils/media_navigation.h"

namespace vt::services::youtube_extraction {

namespace {

/// A failure that ends the extraction on its unexpected-failure path.
class ExtractionFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The first `count` characters (code points) of `text`, never cutting one in two.
std::string first_characters(std::string_view text, std::size_t count) {
  // `pos` counts bytes while `taken` counts code points: for "aéb" and a count of 2 the loop adds
  // 1 and then 2 bytes, and the cut falls at byte 3, after the whole "é". A text shorter than
  // `count` comes back whole.
  std::size_t pos = 0;
  for (std::size_t taken = 0; pos < text.size() && taken < count; ++taken)
    pos += utf8::decode_at(text, pos).length;
  return std::string(text.substr(0, pos));
}

/// `text` with line ends made "\n".
std::string unix_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "\r\n" pair gives one line end and so does a lone "\r": "a\r\nb\rc" becomes "a\nb\nc". The
    // result is never longer than the input, so the reserved size is enough.
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

/// An address as a diagnostic line may show it: control characters would start lines of
/// their own.
std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there,
    // count as less than 0x20 and be turned into "?".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

// Without a line end, find() gives npos and substr() takes the whole text.
std::string first_line(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

// With the error_code overload, a path that cannot be examined counts as a missing executable
// instead of throwing.
bool executable_present() {
  std::error_code error;
  return std::filesystem::is_regular_file(ytdlp_runtime::get_ytdlp_path(), error);
}

/// The child's standard output, checked: none after a failure already reported.
struct ChildOutput {
  // `text` holds the standard output for `output` and the error output for `failed`; it is empty
  // for `missing` and `timed_out`.
  enum class Outcome { output, missing, timed_out, failed };
  Outcome outcome = Outcome::failed;
  std::string text;
};

// Ordinary endings come back as an outcome, so each caller decides what to tell the user; a child
// that cannot start or prints too much throws ExtractionFailure instead. Both kinds of text pass
// through unix_lines(), which lets the parsers split at "\n" alone.
ChildOutput run_child(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
  if (!executable_present()) return {ChildOutput::Outcome::missing, {}};
  // One byte past the cap tells a cut-off output from one that just fits.
  const auto result = ytdlp_runtime::run_ytdlp(arguments, timeout, MAX_OUTPUT_BYTES + 1);
  if (!result.started) throw ExtractionFailure("yt-dlp could not be started: " + result.start_error);
  // Tested before the exit code, so a run that was cut short is reported as a time-out whatever
  // code it ended with.
  if (result.timed_out) return {ChildOutput::Outcome::timed_out, {}};
  if (result.exit_code != 0) return {ChildOutput::Outcome::failed, unix_lines(result.errors)};
  // With the cap at 16777216 bytes the child is read up to 16777217: an output of exactly 16777216
  // passes, and one more byte lands here. Parsing a cut-off output could quietly lose playlist
  // entries.
  if (result.output.size() > MAX_OUTPUT_BYTES)
    throw ExtractionFailure("yt-dlp printed more than " + std::to_string(MAX_OUTPUT_BYTES) + " bytes");
  return {ChildOutput::Outcome::output, unix_lines(result.output)};
}

/// The playlist record of several output lines; none when no line is JSON.
std::optional<Record> playlist_record(std::string_view output) {
  Record entries = Record::array();
  std::size_t start = 0;
  // For "a\nb" the first round takes bytes 0 to 1 and sets `start` to 2; the second finds no line
  // end, takes the rest up to 3 and sets `start` to 4, which ends the loop. When `start` equals
  // the size, the line is empty and skipped.
  while (start <= output.size()) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (utf8::strip(line).empty()) continue;
    try {
      entries.push_back(parse_json_document<Record>(line));
    } catch (const Error&) {
      // A line of another kind (a stray message) is passed over.
    }
  }
  if (entries.empty()) return std::nullopt;
  const Record& first = entries.front();
  // Any line that parses is kept, even a bare number, so the first entry need not be an object. It
  // must be one here because the playlist's title and id are read from it; later entries are not
  // checked, and users of "entries" must allow for that.
  if (!first.is_object()) throw ExtractionFailure("the first playlist entry is not a JSON object");
  Record playlist = Record::object();
  playlist["entries"] = entries;
  // In a flat listing yt-dlp repeats the playlist's title and id in its entries, so the first
  // entry can speak for the whole list.
  const Record* title = find_value(first, "playlist_title");
  playlist["title"] = title != nullptr ? *title : Record("Playlist");
  const Record* id = find_value(first, "playlist_id");
  playlist["id"] = id != nullptr ? *id : Record("");
  return playlist;
}

std::optional<Record> parse_output(std::string_view output) {
  const std::string_view trimmed = utf8::strip(output);
  if (trimmed.empty()) return std::nullopt;
  // A single line is returned as it was parsed, so a playlist that lists just one entry yields
  // that entry and no "entries" wrapper. A malformed single line throws, whereas among several
  // lines a malformed one is skipped.
  if (trimmed.find('\n') == std::string_view::npos) return parse_json_document<Record>(trimmed);
  return playlist_record(trimmed);
}

// A missing key becomes a JSON null, so the formatting helpers get a value in every case and
// choose the fallback text themselves.
Record value_or_none(const Record& record, std::string_view key) {
  const Record* value = find_value(record, key);
  return value != nullptr ? *value : Record(nullptr);
}

// The result refers either into `record`, which must outlive it, or to the static empty object,
// which is static because a reference to a local one would dangle. Lookups in a missing section
// then simply find nothing.
const Record& object_or_empty(const Record& record, std::string_view key) {
  static const Record empty = Record::object();
  const Record* value = find_value(record, key);
  return value != nullptr && value->is_object() ? *value : empty;
}

// Both sources end here, so the dialog gets the same five keys from either. The raw values differ
// in form: the Data API gives the duration as ISO 8601 text such as "PT1M5S" and the view count as
// a string, while yt-dlp gives numbers, 65 for the same duration.
Record dialog_record(const Record& title, const Record& channel, const Record& duration,
                     const Record& view_count, const Record& description, const std::string& fallback_title) {
  Record data = Record::object();
  data["title"] = clean_api_text(title, fallback_title);
  data["channel"] = clean_api_text(channel, _("not_applicable"));
  data["duration"] = format_duration(duration);
  data["view_count"] = format_view_count(view_count);
  data["description"] = clean_api_text(description, _("no_description"));
  return data;
}

std::optional<Record> dialog_data_from_api(const ApiReadService& service, const std::string& video_id,
                                           const std::string& fallback_title) {
  const ApiReadRequest request{"videos", {{"part", "snippet,contentDetails,statistics"}, {"id", video_id}}};
  const ApiReadResult result = service.execute_read_request(request);
  if (!result.response) return std::nullopt;
  const Record* items = find_value(*result.response, "items");
  // The Data API answers an unknown id with an empty list rather than an error; like the other
  // unusable answers this gives nullopt, which sends the caller on to yt-dlp.
  if (items == nullptr || !items->is_array() || items->empty()) return std::nullopt;
  // `item` and the sections below refer into `result`, which therefore has to stay alive until
  // dialog_record() has built its own record.
  const Record& item = items->front();
  if (!item.is_object()) return std::nullopt;
  const Record& snippet = object_or_empty(item, "snippet");
  const Record& details = object_or_empty(item, "contentDetails");
  const Record& statistics = object_or_empty(item, "statistics");
  return dialog_record(value_or_none(snippet, "title"), value_or_none(snippet, "channelTitle"),
                       value_or_none(details, "duration"), value_or_none(statistics, "viewCount"),
                       value_or_none(snippet, "description"), fallback_title);
}

}  // namespace

bool is_playlist_address(std::string_view url) {
  return url.find("playlist?list=") != std::string_view::npos ||
         url.find("/playlist/") != std::string_view::npos;
}

std::vector<std::string> extract_info_arguments(const std::string& url) {
  std::vector<std::string> arguments{"--dump-json", "--no-warnings", "--no-download"};
  if (is_playlist_address(url)) {
    arguments.insert(arguments.end(),
                     {"--flat-playlist", "--playlist-end", std::to_string(PLAYLIST_ENTRY_LIMIT)});
  } else {
    arguments.emplace_back("--no-playlist");
  }
  arguments.insert(arguments.end(), {"--", url});
  return arguments;
}

std::optional<Record> extract_info(const std::string& url, const SpeakCallback& speak_callback,
                                   std::chrono::milliseconds timeout) {
  const auto speak = [&](const std::string& text) {
    if (speak_callback) speak_callback(text);
  };
  try {
    // Thrown inside the try block so that a refused address is spoken and printed in the same way
    // as other unexpected failures, before any child is started.
    if (!is_playable_site_address(url)) throw ExtractionFailure("not a web address on the video site");
    const ChildOutput child = run_child(extract_info_arguments(url), timeout);
    switch (child.outcome) {
      case ChildOutput::Outcome::missing:
        speak(_("ytdlp_missing_restart"));
        return std::nullopt;
      case ChildOutput::Outcome::timed_out:
        speak(_("request_timed_out"));
        return std::nullopt;
      // A child that ran and ended with an error code is only printed, not spoken; the caller just
      // sees nullopt. At most 100 code points of its error output are shown.
      case ChildOutput::Outcome::failed:
        print_line("yt-dlp error: " +
                   (child.text.empty() ? _("unknown_error") : first_characters(child.text, 100)));
        return std::nullopt;
      case ChildOutput::Outcome::output:
        break;
    }
    return parse_output(child.text);
  } catch (const std::exception& error) {
    const std::string description = error.what();
    // An exception text may run over several lines; speech gets the first one, while the printed
    // line below carries the whole text.
    speak(_("info_extraction_error", {{"error", first_line(description)}}));
    print_line("Error in youtube_extraction.extract_info for ", printable(url), ": ", description);
    return std::nullopt;
  }
}

std::optional<Record> get_video_info(const std::string& url, const SpeakCallback& speak_callback,
                                     std::chrono::milliseconds timeout) {
  return extract_info(url, speak_callback, timeout);
}

std::int64_t stream_height_limit(const Record& max_height) {
  // This value stands when no branch below accepts the input, as with null, a boolean or an array.
  std::int64_t height = 720;
  if (max_height.is_number_integer()) {
    constexpr auto LARGEST = std::numeric_limits<std::int64_t>::max();
    // An unsigned value above the signed maximum would turn negative when read as signed and then
    // be raised to 144, making a huge limit the smallest one. It is held at the signed maximum
    // instead.
    height = max_height.is_number_unsigned() && max_height.get<std::uint64_t>() > LARGEST
                 ? LARGEST
                 : max_height.get<std::int64_t>();
  } else if (max_height.is_number_float()) {
    const double real = max_height.get<double>();
    // The bound lies below 2^63, about 9.22e18, because casting a real outside the integer's range
    // is undefined. 719.9 gives 719; infinity, NaN and 1e19 leave 720.
    if (std::isfinite(real) && std::fabs(real) < 9.0e18) height = static_cast<std::int64_t>(std::trunc(real));
  } else if (max_height.is_string()) {
    const std::string_view text = trim_ascii_view(max_height.get_ref<const std::string&>());
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The digits must reach the end of the trimmed text: " 480 " gives 480, but "480p" stops at
    // the "p" and leaves 720. So do "+480", since from_chars accepts no plus sign, and a number
    // too large for 64 bits. "-5" does parse and is raised to 144 below.
    if (!text.empty() && error == std::errc() && end == text.data() + text.size()) height = parsed;
  }
  return std::max<std::int64_t>(144, height);
}

std::string stream_format_selector(const std::optional<std::string>& media_mode, std::int64_t height_limit) {
  if (media_mode && ascii_lower(*media_mode) == "audio") return "bestaudio/best";
  // In yt-dlp's selector language the "?" also admits formats whose height is unknown, and "/best"
  // takes over when nothing fits. The chosen stream can therefore be taller than the limit: with
  // 720 the text is "best[height<=?720]/best".
  return "best[height<=?" + std::to_string(height_limit) + "]/best";
}

ResolvedStream extract_stream_url(const std::string& url, const std::optional<std::string>& media_mode,
                                  const Record& max_height, std::chrono::milliseconds timeout) {
  try {
    if (!is_playable_site_address(url)) return {};
    const std::vector<std::string> arguments{
        "--dump-json",
        "--no-warnings",
        "--no-download",
        "--no-playlist",
        "-f",
        stream_format_selector(media_mode, stream_height_limit(max_height)),
        "--",
        url};
    const ChildOutput child = run_child(arguments, timeout);
    // Missing, timed-out and failed children all end in the same empty result; the reason is not
    // passed on.
    if (child.outcome != ChildOutput::Outcome::output) return {};
    const std::string_view trimmed = utf8::strip(child.text);
    if (trimmed.empty()) return {};
    // One video is expected, so only the first line is parsed and later lines are ignored.
    const Record info = parse_json_document<Record>(trimmed.substr(0, trimmed.find('\n')));
    ResolvedStream stream;
    const Record* address = find_value(info, "url");
    // Without a usable address `stream_url` stays none although title and headers are still filled
    // in, so a caller must test `stream_url` itself to know whether there is something to play.
    if (address != nullptr && address->is_string() && !address->get_ref<const std::string&>().empty())
      stream.stream_url = address->get<std::string>();
    stream.title = clean_api_text(value_or_none(info, "title"), "");
    const Record* headers = find_value(info, "http_headers");
    stream.headers = headers != nullptr && headers->is_object() ? *headers : Record::object();
    return stream;
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<Record> get_video_dialog_data(std::string_view video_id,
                                            const std::shared_ptr<const ApiReadService>& youtube_service,
                                            const std::optional<std::string>& title_fallback,
                                            std::chrono::milliseconds timeout) {
  // Only a video id goes into a request or an address; blanks around it count against it.
  if (!is_probable_youtube_video_id(video_id) || utf8::strip(video_id).size() != video_id.size())
    return std::nullopt;
  const std::string id(video_id);
  // An empty fallback title counts as none given, so the dialog does not end up with a blank title
  // line.
  const std::string fallback_title =
      title_fallback && !title_fallback->empty() ? *title_fallback : _("not_applicable");
  if (youtube_service) {
    try {
      // An answer without the video returns nullopt rather than throwing, and falls through to
      // yt-dlp just as an exception does.
      if (auto data = dialog_data_from_api(*youtube_service, id, fallback_title)) return data;
    } catch (const std::exception&) {
      // A failed or odd answer only moves the lookup on to yt-dlp.
    }
  }
  try {
    // The empty callback keeps the fallback from speaking. `timeout` bounds only this step; the
    // Data API request above is not given it.
    const auto info = get_video_info(watch_url(id), {}, timeout);
    if (!info || !is_set(*info) || !info->is_object()) return std::nullopt;
    return dialog_record(value_or_none(*info, "title"), value_or_none(*info, "channel"),
                         value_or_none(*info, "duration"), value_or_none(*info, "view_count"),
                         value_or_none(*info, "description"), fallback_title);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vt::services::youtube_extraction
