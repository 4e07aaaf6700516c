// SPDX-License-Identifier: MIT
#include "support/bench_timing.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace vt::bench {

// Read from the steady clock, so a wall-clock change can't bend an interval. The value has no
// meaning as a date; only the difference between two readings does.
long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: {4, 1,
// 3, 2} gives 2.5. Empty input gives -1, which ratio_text prints as "-".
double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Sums the per-mapping figures of smaps, split by whether a file backs the mapping. If smaps can't
// be opened, the result keeps its default values.
ResidentMemory resident_memory(int pid, std::size_t files_named) {
  ResidentMemory memory;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  if (!in) return memory;
  std::map<std::string, double> by_file;
  double anonymous_kib = 0;
  double files_kib = 0;
  double anonymous_pss_kib = 0;
  double files_pss_kib = 0;
  double files_shared_kib = 0;
  std::string mapped;  // the file of the mapping being read; empty for an anonymous one
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    // A leading hex digit alone doesn't mark a mapping header, since "Anonymous:" starts with one
    // too; the dash of the address range must also come before the first space.
    if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      // "start-end perms offset dev inode   path": the path is the sixth field, when there is one.
      std::istringstream fields(line);
      std::string skip;
      for (int i = 0; i < 5; ++i) fields >> skip;
      // Cleared first because getline leaves the string untouched when no path follows, and an
      // anonymous mapping would then be charged to the previous file.
      mapped.clear();
      std::getline(fields >> std::ws, mapped);
      if (!mapped.empty() && mapped[0] != '/') mapped.clear();  // [heap], [stack], [vdso] ...
      continue;
    }
    if (line.rfind("Pss:", 0) == 0) {
      (mapped.empty() ? anonymous_pss_kib : files_pss_kib) += std::atof(line.c_str() + 4);
      continue;
    }
    // Both prefixes are 13 characters long, so one offset reaches either number.
    if (!mapped.empty() && (line.rfind("Shared_Clean:", 0) == 0 || line.rfind("Shared_Dirty:", 0) == 0)) {
      files_shared_kib += std::atof(line.c_str() + 13);
      continue;
    }
    if (line.rfind("Rss:", 0) != 0) continue;
    const double kib = std::atof(line.c_str() + 4);
    if (mapped.empty()) {
      anonymous_kib += kib;
    } else {
      files_kib += kib;
      // A library is usually mapped in several pieces, which add up here under its file name.
      // Files of the same name in different folders share one entry.
      by_file[std::filesystem::path(mapped).filename().string()] += kib;
    }
  }
  memory.anonymous = anonymous_kib / 1024.0;
  memory.files = files_kib / 1024.0;
  memory.total = memory.anonymous + memory.files;
  memory.files_shared = files_shared_kib / 1024.0;
  memory.anonymous_pss = anonymous_pss_kib / 1024.0;
  memory.files_pss = files_pss_kib / 1024.0;
  for (const auto& [name, kib] : by_file) memory.heaviest_files.emplace_back(name, kib / 1024.0);
  std::sort(memory.heaviest_files.begin(), memory.heaviest_files.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  // Cut after the sort, so the largest entries are the ones kept.
  if (memory.heaviest_files.size() > files_named) memory.heaviest_files.resize(files_named);
  return memory;
}

std::string ratio_text(double program, double baseline) {
  if (program < 0 || baseline <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", program / baseline);
  return text;
}

ProbeLog::ProbeLog(std::string label) : label_(std::move(label)) {
  char pattern[] = "/tmp/vt-probe-XXXXXX";
  dir_ = mkdtemp(pattern);
  file_ = dir_ / "moments.txt";
}

ProbeLog::~ProbeLog() {
  std::error_code ignored;
  // The copy has to come before remove_all deletes the log. The counter is shared by all logs of
  // the process, which keeps equal labels apart; a later run overwrites the same names.
  if (const char* keep = std::getenv("VT_BENCH_PROBE_DIR"); keep != nullptr && *keep != '\0') {
    static int kept = 0;
    const std::filesystem::path target =
        std::filesystem::path(keep) / (label_ + "-" + std::to_string(++kept) + ".txt");
    std::filesystem::copy_file(file_, target, std::filesystem::copy_options::overwrite_existing, ignored);
  }
  std::filesystem::remove_all(dir_, ignored);
}

std::string ProbeLog::preload() const { return VT_TIMING_PROBE; }

// Reads the whole log afresh on each call, so lines added since the last call are seen. Lines not
// starting with a number and a name are skipped.
std::vector<ProbeMoment> ProbeLog::moments() const {
  std::vector<ProbeMoment> out;
  std::ifstream in(file_);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    ProbeMoment moment;
    if (!(words >> moment.at_ns >> moment.name)) continue;
    std::getline(words, moment.detail);
    if (!moment.detail.empty() && moment.detail.front() == ' ') moment.detail.erase(0, 1);
    out.push_back(std::move(moment));
  }
  return out;
}

// First in file order, with from_ns itself included; it must come from the same clock as the
// logged times.
std::optional<long long> ProbeLog::first(const std::string& name, long long from_ns) const {
  for (const ProbeMoment& moment : moments()) {
    if (moment.name == name && moment.at_ns >= from_ns) return moment.at_ns;
  }
  return std::nullopt;
}

// Returns the logged time, not the time it was noticed, so the 5 ms polling adds no error to the
// result.
std::optional<long long> ProbeLog::wait_for(const std::string& name, long long from_ns,
                                            std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto at = first(name, from_ns)) return at;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

// Both ends of the range are included.
std::vector<ProbeMoment> ProbeLog::between(const std::string& name, long long from_ns,
                                           long long to_ns) const {
  std::vector<ProbeMoment> out;
  for (ProbeMoment& moment : moments()) {
    if (moment.name == name && moment.at_ns >= from_ns && moment.at_ns <= to_ns)
      out.push_back(std::move(moment));
  }
  return out;
}

KeySender::KeySender(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

KeySender::~KeySender() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

// Nothing is sent, and no time returned, without a display or when the name has no key on the
// current keyboard map.
std::optional<long long> KeySender::tap(const std::string& keysym) {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return std::nullopt;
  const KeySym sym = XStringToKeysym(keysym.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (code == 0) return std::nullopt;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  // Taken before XSync, which pushes out the buffered events and waits for the server, so that
  // round trip counts as part of the measured delay.
  const long long sent = now_ns();
  XSync(display, False);
  return sent;
}

}  // namespace vt::bench
