// SPDX-License-Identifier: MIT
#include "services/downloads/process.h"

#include <algorithm>
#include <deque>

#include "base/strings.h"
#include "base/utf8.h"
#include "utils/unicode_text.h"

namespace vt::services {

namespace {

// Runs one yt-dlp child for an item and turns its output into progress callbacks and a readable
// failure reason. run() launches the child, hands it to the item, then reads line by line, looking
// at the item's status between reads; setting that status to cancelled is how another thread stops
// the run. The newest lines, from both output streams, are kept and returned as the error text.
// The free functions below take such text, strip terminal escapes, and pick out the reason or
// recognise a refused media address.
constexpr std::size_t MAX_REASON_CHARACTERS = 500;
constexpr char ESC = '\x1b';

/// Where "error:" stands in `line` in any letter case, or npos.
std::size_t find_error_marker(std::string_view line) {
  constexpr std::string_view MARKER = "error:";
  // Written as an addition because the size is unsigned: size minus 6 would wrap round for a line
  // shorter than the marker.
  for (std::size_t at = 0; at + MARKER.size() <= line.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < MARKER.size() && same; ++i) {
      char c = line[at + i];
      // Letters are lowered one by one, so the position found is valid in the original line; case
      // folding the whole line could change its length.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == MARKER[i];
    }
    if (same) return at;
  }
  return std::string_view::npos;
}

/// "[download]", white space, digits, optionally "." and digits, "%": at the start of a cleaned
/// line (its white space is single blanks).
bool is_progress_line(std::string_view line) {
  constexpr std::string_view MARKER = "[download]";
  if (line.substr(0, MARKER.size()) != MARKER) return false;
  std::size_t at = MARKER.size();
  if (at >= line.size() || line[at] != ' ') return false;
  ++at;
  const std::size_t digits = at;
  while (at < line.size() && is_ascii_digit(line[at])) ++at;
  // Tells "[download] 42.5% of 10MiB" from "[download] Destination: a.mp4", which has no digits
  // after the blank and may still serve as an error text.
  if (at == digits) return false;
  if (at + 1 < line.size() && line[at] == '.' && is_ascii_digit(line[at + 1])) {
    at += 2;
    while (at < line.size() && is_ascii_digit(line[at])) ++at;
  }
  return at < line.size() && line[at] == '%';
}

bool is_noise_line(const std::string& line) {
  if (is_progress_line(line)) return true;
  const std::string folded = unicode::casefold(line);
  if (folded.starts_with("[youtube] extracting url:")) return true;
  if (folded.starts_with("[youtube] ") && folded.find("downloading") != std::string::npos) return true;
  return line.starts_with("http://") || line.starts_with("https://");
}

std::string first_reason_characters(std::string_view text) {
  return std::string(utf8::first_characters(text, MAX_REASON_CHARACTERS));
}

}  // namespace

DownloadProcessRunner::DownloadProcessRunner(ProcessLauncher launcher,
                                             std::chrono::milliseconds terminate_timeout)
    : launcher_(std::move(launcher)), terminate_timeout_(terminate_timeout) {}

DownloadProcessResult DownloadProcessRunner::run(DownloadItem& item, const std::vector<std::string>& command,
                                                 const OutputLineCallback& line_callback,
                                                 const OutputLineCallback& after_cancel,
                                                 const platform::ChildProcess::Options& options) const {
  // A launcher that throws does so before the item holds a child, so there is nothing to clean up
  // and the error goes straight to the caller.
  std::shared_ptr<platform::ChildProcess> process = launcher_(command, options);
  // Set before the first read, so that the item shows as running and others can reach the child
  // while this thread waits for output.
  item.set_process(process);
  std::deque<std::string> kept;
  const auto keep = [&kept](const std::string& line) {
    kept.push_back(line);
    // The oldest line goes first: what remains is the end of the output.
    if (kept.size() > KEPT_LINES) kept.pop_front();
  };
  // The child is ended: what it wrote before goes to `after_cancel`, to the end of its output.
  // A helper that escaped it and holds the output open stops the reading after a moment of
  // silence, or once the grace period of an end has passed.
  const auto end_for_cancel = [&](const std::string* seen_line) {
    terminate(process, terminate_timeout_);
    if (!after_cancel) return;
    // This line had been read, and kept, before the cancel was noticed, so it is passed on first
    // and not kept a second time.
    if (seen_line != nullptr) after_cancel(item, *seen_line);
    const auto deadline = std::chrono::steady_clock::now() + terminate_timeout_;
    std::string rest;
    while (std::chrono::steady_clock::now() < deadline &&
           process->read_line(rest, CANCEL_CHECK_INTERVAL) == platform::ChildProcess::Read::line) {
      std::string trimmed(utf8::strip(rest));
      keep(trimmed);
      after_cancel(item, trimmed);
    }
  };
  try {
    std::string line;
    platform::ChildProcess::Source source = platform::ChildProcess::Source::output;
    for (bool reading = true; reading;) {
      // The wait is bounded by the interval, so that a child that prints nothing cannot delay the
      // next look at the status.
      switch (process->read_line(line, CANCEL_CHECK_INTERVAL, &source)) {
        case platform::ChildProcess::Read::line: {
          std::string trimmed(utf8::strip(line));
          keep(trimmed);
          // Checked before the callback: a line that arrives after the cancel no longer counts as
          // progress.
          if (item.status() == DownloadStatus::CANCELLED) {
            end_for_cancel(&trimmed);
            // A flag ends the loop, since a break in here would only leave the switch.
            reading = false;
          } else if (line_callback && source == platform::ChildProcess::Source::output) {
            line_callback(item, trimmed);
          }
          break;
        }
        case platform::ChildProcess::Read::timeout:
          // A silent child still hears a cancel within the interval.
          if (item.status() == DownloadStatus::CANCELLED) {
            end_for_cancel(nullptr);
            reading = false;
          }
          break;
        case platform::ChildProcess::Read::end:
          reading = false;
          break;
      }
    }
    DownloadProcessResult result;
    result.return_code = process->wait();
    // Read again after the child has ended, so a cancel that came during its last moments is still
    // reported as one.
    result.cancelled = item.status() == DownloadStatus::CANCELLED;
    result.error_output = join(kept, "\n");
    process->close_output();
    // The local pointer still owns the child here, so it is not destroyed while the item's lock is
    // held.
    item.set_process(nullptr);
    return result;
  } catch (...) {
    // Whatever failed, the child does not outlive the run, and is reaped.
    terminate(process, terminate_timeout_);
    process->close_output();
    item.set_process(nullptr);
    throw;
  }
}

void DownloadProcessRunner::terminate(const std::shared_ptr<platform::ChildProcess>& process,
                                      std::chrono::milliseconds timeout) noexcept {
  if (!process) return;
  try {
    // A child that has already ended gets no signal.
    if (process->poll()) return;
    process->terminate();
    // Asked to stop first and killed only when the timeout passes; with the wait after the kill
    // this call may take up to twice the timeout.
    if (process->wait_for(timeout)) return;
    process->kill();
    (void)process->wait_for(timeout);
  } catch (...) {
    // Ending a child never fails its caller; the child's own end reaps it.
  }
}

std::size_t terminal_escape_length(std::string_view text, std::size_t pos) {
  // An escape character at the very end has no second byte to look at and does not count as a
  // sequence.
  if (pos + 1 >= text.size() || text[pos] != ESC) return 0;
  const auto next = static_cast<unsigned char>(text[pos + 1]);
  // The two ranges leave out 0x5B, "[", which opens the longer form handled below.
  if ((next >= 0x40 && next <= 0x5A) || (next >= 0x5C && next <= 0x5F)) return 2;
  if (next != '[') return 0;
  std::size_t end = pos + 2;
  while (end < text.size() && text[end] >= 0x30 && text[end] <= 0x3F) ++end;
  while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2F) ++end;
  // For ESC "[0;31m" the parameters end at 6, where "m" is the final byte, so the length is 7. A
  // sequence cut off before its final byte gives 0 and is treated as plain text.
  if (end < text.size() && text[end] >= 0x40 && text[end] <= 0x7E) return end + 1 - pos;
  return 0;
}

std::string_view after_leading_escapes(std::string_view line) {
  while (const std::size_t length = terminal_escape_length(line, 0)) line.remove_prefix(length);
  return line;
}

std::string clean_output_line(std::string_view line) {
  std::string plain;
  plain.reserve(line.size());
  for (std::size_t pos = 0; pos < line.size();) {
    if (const std::size_t length = terminal_escape_length(line, pos)) {
      pos += length;
      continue;
    }
    plain += line[pos++];
  }
  plain.erase(std::remove(plain.begin(), plain.end(), '\0'), plain.end());
  return utf8::collapse_white_space(plain);
}

namespace {

/// The output's lines, cleaned, without those that are empty then.
std::vector<std::string> cleaned_lines(std::string_view output) {
  std::vector<std::string> lines;
  for (const std::string_view raw : utf8::split_lines(output)) {
    std::string cleaned = clean_output_line(raw);
    // A line of nothing but escapes or blanks is empty after cleaning and would otherwise be taken
    // for the last message.
    if (!cleaned.empty()) lines.push_back(std::move(cleaned));
  }
  return lines;
}

std::optional<std::string> error_reason_of(const std::vector<std::string>& lines) {
  std::vector<std::string> reasons;
  for (const std::string& line : lines) {
    const std::size_t marker = find_error_marker(line);
    if (marker == std::string::npos) continue;
    // The marker is six characters long, so "ERROR: Video unavailable" gives "Video unavailable".
    // A bare "ERROR:" gives no reason.
    std::string reason(utf8::strip(std::string_view(line).substr(marker + 6)));
    if (!reason.empty() && std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) {
      reasons.push_back(std::move(reason));
    }
  }
  if (reasons.empty()) return std::nullopt;
  // The last distinct reason wins. A repeat does not move to the end: the reasons A, B, A are held
  // as A, B and give B.
  return first_reason_characters(reasons.back());
}

}  // namespace

std::optional<std::string> download_error_reason(std::string_view output) {
  return error_reason_of(cleaned_lines(output));
}

std::string summarize_download_error(std::string_view output, int return_code) {
  const std::vector<std::string> lines = cleaned_lines(output);
  if (auto reason = error_reason_of(lines)) return std::move(*reason);
  // Without an error line, the search runs from the end past progress, extraction and address
  // lines to the last one that says something.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!is_noise_line(*it)) return first_reason_characters(*it);
  }
  return "yt-dlp exited with code " + std::to_string(return_code);
}

bool is_refreshable_media_url_error(std::string_view output) {
  // Folded and collapsed as one text, so the phrases are found in any letter case and with any
  // spacing between their words.
  const std::string text = utf8::collapse_white_space(unicode::casefold(output));
  // Both phrases are needed: a 403 met while fetching a web page does not count, only one together
  // with a failed download of the media data.
  return text.find("http error 403") != std::string::npos &&
         (text.find("unable to download video data") != std::string::npos ||
          text.find("unable to download audio data") != std::string::npos);
}

}  // namespace vt::services
