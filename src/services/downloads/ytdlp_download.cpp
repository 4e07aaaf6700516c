// SPDX-License-Identifier: MIT
#include "services/downloads/ytdlp_download.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "base/strings.h"
#include "base/utf8.h"
#include "services/downloads/process.h"
#include "services/downloads/run.h"
#include "utils/unicode_text.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view FALLBACK_CHANNEL_FOLDER = "Channel";
constexpr std::string_view FALLBACK_PLAYLIST_FOLDER = "Playlist";

// The line reader below walks the text once per marker with these steps. White space is
// Unicode white space; an invalid byte counts as a non-space character.

/// Bytes of the white-space character at `pos`, or 0.
std::size_t space_length(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto byte = static_cast<unsigned char>(text[pos]);
  // ASCII first and in place: the reader asks this for every character of a line.
  if (byte < 0x80) return (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x20) ? 1 : 0;
  const utf8::Decoded decoded = utf8::decode_at(text, pos);
  return decoded.valid && utf8::is_space(decoded.code_point) ? decoded.length : 0;
}

/// The end of the run of white space that starts at `pos` (`pos` itself when there is none).
std::size_t skip_spaces(std::string_view text, std::size_t pos) {
  while (std::size_t length = space_length(text, pos)) pos += length;
  return pos;
}

/// The end of the run of other characters that starts at `pos`.
std::size_t skip_token(std::string_view text, std::size_t pos) {
  while (pos < text.size() && space_length(text, pos) == 0) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    pos += byte < 0x80 ? 1 : utf8::decode_at(text, pos).length;
  }
  return pos;
}

/// The start of the white-space character that ends right before `pos`, if there is one.
std::optional<std::size_t> space_before(std::string_view text, std::size_t pos) {
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    const std::size_t start = pos - back;
    if (space_length(text, start) == back) return start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;  // not a continuation byte
  }
  return std::nullopt;
}

/// One or more spaces at `pos`, then `word`, followed by white space; the position after it.
std::optional<std::size_t> spaced_word(std::string_view text, std::size_t pos, std::string_view word) {
  const std::size_t start = skip_spaces(text, pos);
  if (start == pos || text.substr(start, word.size()) != word) return std::nullopt;
  const std::size_t end = start + word.size();
  if (space_length(text, end) == 0) return std::nullopt;
  return end;
}

/// One or more spaces at `pos`, then a run of other characters; its bounds.
std::optional<std::pair<std::size_t, std::size_t>> spaced_token(std::string_view text, std::size_t pos) {
  const std::size_t start = skip_spaces(text, pos);
  if (start == pos) return std::nullopt;
  const std::size_t end = skip_token(text, start);
  if (end == start) return std::nullopt;
  return std::pair{start, end};
}

/// The capture of "\s+(.+)" at `pos`, to the end of the line: the text after the spaces, or,
/// when the spaces run to the end, nothing a path keeps (the one space a pattern would have
/// captured is trimmed away). Nullopt when the pattern fails.
std::optional<std::string_view> spaced_rest(std::string_view text, std::size_t pos) {
  const std::size_t start = skip_spaces(text, pos);
  if (start == pos) return std::nullopt;
  if (start < text.size()) return text.substr(start);
  // Spaces to the end: two characters at least are needed, one for each part.
  const auto last = space_before(text, start);
  if (!last || *last <= pos) return std::nullopt;
  return std::string_view();
}

/// Calls `try_at(position after marker)` when the line begins with `marker`: a marker further
/// in is a title's or a message's text, never yt-dlp's own.
template <class Result, class Try>
std::optional<Result> at_line_start(std::string_view text, std::string_view marker, Try try_at) {
  if (!text.starts_with(marker)) return std::nullopt;
  return try_at(marker.size());
}

std::optional<DownloadLine> read_progress(std::string_view text) {
  return at_line_start<DownloadLine>(text, "[download]", [&](std::size_t pos) -> std::optional<DownloadLine> {
    std::size_t at = skip_spaces(text, pos);
    if (at == pos) return std::nullopt;
    const std::size_t number_start = at;
    while (at < text.size() && is_ascii_digit(text[at])) ++at;
    if (at == number_start) return std::nullopt;
    if (at < text.size() && text[at] == '.') {
      ++at;
      while (at < text.size() && is_ascii_digit(text[at])) ++at;
    }
    if (at >= text.size() || text[at] != '%') return std::nullopt;
    const std::string_view number = text.substr(number_start, at - number_start);
    const auto of = spaced_word(text, at + 1, "of");
    if (!of) return std::nullopt;
    auto size = spaced_token(text, *of);
    if (!size) return std::nullopt;
    // An estimated size is printed as "~" and the size padded to ten columns, so the mark
    // often stands apart ("of ~  50.00MiB", fragment downloads); it belongs to the size.
    const bool estimated = size->second - size->first == 1 && text[size->first] == '~';
    if (estimated) {
      size = spaced_token(text, size->second);
      if (!size) return std::nullopt;
    }
    const auto at_word = spaced_word(text, size->second, "at");
    if (!at_word) return std::nullopt;
    const auto speed = spaced_token(text, *at_word);
    if (!speed) return std::nullopt;
    const auto eta_word = spaced_word(text, speed->second, "ETA");
    if (!eta_word) return std::nullopt;
    const auto eta = spaced_token(text, *eta_word);
    if (!eta) return std::nullopt;
    DownloadLine line;
    line.kind = DownloadLineKind::progress;
    // "42." reads as 42, as the digits before the point.
    (void)std::from_chars(number.data(), number.data() + number.size(), line.progress);
    line.file_size =
        (estimated ? "~" : "") + std::string(text.substr(size->first, size->second - size->first));
    line.speed = std::string(text.substr(speed->first, speed->second - speed->first));
    line.eta = std::string(text.substr(eta->first, eta->second - eta->first));
    return line;
  });
}

/// "<marker>\s+<words>\s+(.+)": the cleaned capture.
std::optional<std::string> read_named_path(std::string_view text, std::string_view marker,
                                           std::string_view words) {
  return at_line_start<std::string>(text, marker, [&](std::size_t pos) -> std::optional<std::string> {
    const std::size_t start = skip_spaces(text, pos);
    if (start == pos || text.substr(start, words.size()) != words) return std::nullopt;
    const auto rest = spaced_rest(text, start + words.size());
    if (!rest) return std::nullopt;
    return clean_output_path(*rest);
  });
}

/// "[download]\s+(.+)\s+has already been downloaded" at the start of the line: the capture runs
/// to the white space right before the last such phrase that has white space before it.
std::optional<std::string> read_already_downloaded(std::string_view text) {
  constexpr std::string_view PHRASE = "has already been downloaded";
  std::optional<std::size_t> capture_end;
  for (std::size_t at = text.find(PHRASE); at != std::string_view::npos; at = text.find(PHRASE, at + 1)) {
    if (const auto space = space_before(text, at)) capture_end = *space;
  }
  if (!capture_end) return std::nullopt;
  return at_line_start<std::string>(text, "[download]", [&](std::size_t pos) -> std::optional<std::string> {
    const std::size_t start = skip_spaces(text, pos);
    // The capture starts at a non-space character, so it is never empty when it ends later.
    if (start == pos || *capture_end <= start) return std::nullopt;
    return clean_output_path(text.substr(start, *capture_end - start));
  });
}

/// "[MoveFiles]\s+Moving file\s+.+\s+to\s+(.+)": the split falls at the last " to " that
/// leaves a source of at least one character and a destination.
std::optional<std::string> read_moved_file(std::string_view text) {
  // The latest "to" standing between white space, with something after its spaces.
  struct Split {
    std::size_t space_start;
    std::string_view destination;
  };
  std::optional<Split> split;
  for (std::size_t at = text.rfind("to"); at != std::string_view::npos && !split;
       at = at == 0 ? std::string_view::npos : text.rfind("to", at - 1)) {
    const auto before = space_before(text, at);
    if (!before) continue;
    const auto rest = spaced_rest(text, at + 2);
    if (rest) split = Split{*before, *rest};
  }
  if (!split) return std::nullopt;
  return at_line_start<std::string>(text, "[MoveFiles]", [&](std::size_t pos) -> std::optional<std::string> {
    const std::size_t words = skip_spaces(text, pos);
    constexpr std::string_view MOVING = "Moving file";
    if (words == pos || text.substr(words, MOVING.size()) != MOVING) return std::nullopt;
    const std::size_t spaces = words + MOVING.size();
    const std::size_t first_space = space_length(text, spaces);
    // One space at least, then a source of one character at least, then
    // the split's spaces.
    if (first_space == 0 || split->space_start <= spaces + first_space) return std::nullopt;
    return clean_output_path(split->destination);
  });
}

/// A folder name from a title: its letters, digits, blanks, "-" and "_" (any script), trimmed;
/// else the same of `fallback`; else `last_resort`. A name the file system reads as a way out
/// ("." or "..") or as hidden (a leading dot) never comes out.
std::string collection_folder(std::string_view title, std::string_view fallback,
                              std::string_view last_resort) {
  const auto filtered = [](std::string_view text) {
    std::u32string kept;
    for (const char32_t c : unicode::to_u32(text)) {
      if (unicode::is_letter_or_digit(c) || c == U' ' || c == U'-' || c == U'_') kept.push_back(c);
    }
    std::string name = unicode::to_utf8(unicode::trim(kept));
    return name.starts_with('.') ? std::string() : name;
  };
  if (std::string name = filtered(title); !name.empty()) return name;
  if (std::string name = filtered(fallback); !name.empty()) return name;
  return std::string(last_resort);
}

}  // namespace

std::string channel_folder(std::string_view title, std::string_view fallback) {
  return collection_folder(title, fallback, FALLBACK_CHANNEL_FOLDER);
}

std::string playlist_folder(std::string_view title, std::string_view fallback) {
  return collection_folder(title, fallback, FALLBACK_PLAYLIST_FOLDER);
}

std::string collection_subfolder(const DownloadItem& item, bool create_subfolder,
                                 std::string_view playlist_fallback, std::string_view channel_fallback) {
  if (!create_subfolder) return {};
  // Named by the title the user saw, filtered: yt-dlp's own playlist title (".." for one)
  // would be taken as a path.
  if (item.download_type() == DownloadType::PLAYLIST) return playlist_folder(item.title(), playlist_fallback);
  if (item.download_type() == DownloadType::CHANNEL) return channel_folder(item.title(), channel_fallback);
  return {};
}

std::vector<std::string> build_download_command(const DownloadItem& item, const std::string& ytdlp_exe,
                                                const std::string& ffmpeg_dir,
                                                const DownloadCommandSettings& settings) {
  std::vector<std::string> command{ytdlp_exe};
  command.insert(command.end(), settings.base_args.begin(), settings.base_args.end());
  // Both names are relative to the staging folder yt-dlp runs in, with nothing in them that
  // yt-dlp expands; the finished entries are named in a file only yt-dlp writes.
  command.insert(command.end(), {"--newline", "--no-warnings", "--retries", "3", "--fragment-retries", "3",
                                 "-o", std::string(STAGING_FILE_TEMPLATE), "--print-to-file",
                                 std::string(FINISHED_LINE_TEMPLATE), std::string(FINISHED_LINES_FILE)});
  command.insert(command.end(), settings.js_runtime_args.begin(), settings.js_runtime_args.end());
  std::error_code error;
  if (!ffmpeg_dir.empty() && fs::is_directory(ffmpeg_dir, error)) {
    command.insert(command.end(), {"--ffmpeg-location", ffmpeg_dir});
  }
  if (!settings.cookie_browser.empty()) {
    command.insert(command.end(), {"--cookies-from-browser", settings.cookie_browser});
  }
  if (item.output_format() == OutputFormat::AUDIO) {
    const std::string& audio =
        item.audio_format().empty() ? settings.default_audio_format : item.audio_format();
    command.insert(command.end(),
                   {"-f", "bestaudio/best", "-x", "--audio-format", audio, "--audio-quality", "192K"});
  } else {
    std::string format;
    if (const auto quality = item.video_quality(); quality && *quality != 0) {
      const std::string h = std::to_string(*quality);
      format = "bestvideo[height<=" + h + "][vcodec^=avc1]+bestaudio[acodec^=mp4a]/bestvideo[height<=" + h +
               "]+bestaudio/best[height<=" + h + "]/best";
    } else {
      format =
          "bestvideo[vcodec^=avc1]+bestaudio[acodec^=mp4a]/bestvideo[vcodec^=avc1]+bestaudio/"
          "bestvideo+bestaudio/best";
    }
    command.insert(command.end(), {"-f", format, "--merge-output-format", "mp4"});
  }
  if (settings.embed_metadata) command.emplace_back("--embed-metadata");
  command.emplace_back("--");
  command.push_back(item.url());
  return command;
}

DownloadLine parse_download_line(std::string_view line) {
  // yt-dlp colours some of its lines; what follows the colour codes is the line.
  const std::string_view text = after_leading_escapes(line);
  if (auto progress = read_progress(text)) return *progress;
  DownloadLine read;
  if (auto path = read_named_path(text, "[download]", "Destination:")) {
    read.kind = DownloadLineKind::destination;
    read.path = std::move(*path);
    return read;
  }
  if (auto path = read_already_downloaded(text)) {
    read.kind = DownloadLineKind::already_downloaded;
    read.path = std::move(*path);
    read.progress = 100.0;
    return read;
  }
  auto path = read_named_path(text, "[Merger]", "Merging formats into");
  if (!path) path = read_named_path(text, "[ExtractAudio]", "Destination:");
  if (!path) path = read_moved_file(text);
  if (path) {
    read.kind = DownloadLineKind::post_processed;
    read.path = std::move(*path);
    read.progress = 95.0;
    return read;
  }
  if (text.starts_with("[Merger]") || text.starts_with("[ExtractAudio]")) {
    read.kind = DownloadLineKind::post_processing;
    read.progress = 95.0;
  }
  return read;
}

bool apply_download_line(DownloadItem& item, const DownloadLine& line) {
  switch (line.kind) {
    case DownloadLineKind::other:
    case DownloadLineKind::destination:
      return false;
    case DownloadLineKind::progress:
      item.set_transfer(line.progress, line.file_size, line.speed, line.eta);
      return true;
    case DownloadLineKind::already_downloaded:
      item.set_progress(line.progress);
      return false;
    case DownloadLineKind::post_processed:
    case DownloadLineKind::post_processing:
      item.set_progress(line.progress);
      return true;
  }
  return false;
}

namespace {

std::optional<unsigned> read_hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hex_digit_value(text[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t skip_json_space(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
    ++at;
  return at;
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> read_json_string(std::string_view text) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t at = 1; at < text.size();) {
    const char c = text[at];
    if (c == '"') return std::pair{std::move(out), at + 1};
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      out += c;
      ++at;
      continue;
    }
    if (at + 1 >= text.size()) return std::nullopt;
    const char escape = text[at + 1];
    at += 2;
    switch (escape) {
      case '"':
        out += '"';
        continue;
      case '\\':
        out += '\\';
        continue;
      case '/':
        out += '/';
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'u':
        break;
      default:
        return std::nullopt;
    }
    const auto unit = read_hex4(text, at);
    if (!unit) return std::nullopt;
    at += 4;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      // A pair, or nothing a file name on disk can hold.
      if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
      const auto low = read_hex4(text, at + 2);
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
      at += 6;
      append_utf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
    } else if (*unit >= 0xDC80 && *unit <= 0xDCFF) {
      out += static_cast<char>(*unit - 0xDC00);  // Python's escape for a byte that was no UTF-8
    } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      append_utf8(out, *unit);
    }
  }
  return std::nullopt;
}

std::optional<FinishedEntry> parse_finished_line(std::string_view line) {
  std::size_t at = skip_json_space(line, 0);
  if (at >= line.size() || line[at] != '[') return std::nullopt;
  at = skip_json_space(line, at + 1);
  auto id = read_json_string(line.substr(at));
  if (!id) return std::nullopt;
  at = skip_json_space(line, at + id->second);
  if (at >= line.size() || line[at] != ',') return std::nullopt;
  at = skip_json_space(line, at + 1);
  auto path = read_json_string(line.substr(at));
  if (!path) return std::nullopt;
  at = skip_json_space(line, at + path->second);
  if (at >= line.size() || line[at] != ']' || skip_json_space(line, at + 1) != line.size())
    return std::nullopt;
  return FinishedEntry{std::move(id->first), std::move(path->first)};
}

std::string clean_output_path(std::string_view raw_path) {
  std::string_view text = utf8::strip(raw_path);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace vt::services
