// SPDX-License-Identifier: MIT
// What the timed benchmarks share: medians, the timing probe's log (bench/probe), and keys sent
// straight to a display through XTest, so the moment a key leaves is known to the microsecond
// (a key sent by starting xdotool would add the tool's own start to both sides).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::bench {

/// The monotonic clock in nanoseconds: the clock the probe writes.
[[nodiscard]] long long now_ns();
[[nodiscard]] double median(std::vector<double> values);
/// "1.23x", or "-" when either side is missing.
[[nodiscard]] std::string ratio_text(double program, double baseline);

/// A process's resident memory in MiB, from /proc/<pid>/smaps: the whole, what is anonymous
/// (heap, thread stacks, buffers the program made) and what is mapped from files (code and data
/// of the libraries it loaded), each also as its proportional share (Pss); `heaviest_files`
/// names the files that weigh most, heaviest first.
struct ResidentMemory {
  double total = -1;
  double anonymous = -1;
  double files = -1;
  /// Of `files`, the pages another process maps too (the same libraries in other programs).
  double files_shared = -1;
  /// Proportional set sizes: a shared page counts for each of its sharers' part.
  double anonymous_pss = -1;
  double files_pss = -1;
  std::vector<std::pair<std::string, double>> heaviest_files;
};
[[nodiscard]] ResidentMemory resident_memory(int pid, std::size_t files_named = 6);

/// One moment the probe wrote.
struct ProbeMoment {
  long long at_ns = 0;
  std::string name;
  std::string detail;
};

/// The log the probe writes for one measured program, in a folder of its own. When
/// VT_BENCH_PROBE_DIR names a folder, the log is kept there as "<label>-<n>.txt" when it goes.
class ProbeLog {
 public:
  explicit ProbeLog(std::string label);
  ~ProbeLog();
  ProbeLog(const ProbeLog&) = delete;
  ProbeLog& operator=(const ProbeLog&) = delete;

  /// "LD_PRELOAD=<probe>" and "VT_PROBE_LOG=<file>": set them (ScopedEnv) while the measured
  /// program starts.
  [[nodiscard]] std::string preload() const;
  [[nodiscard]] std::string file() const { return file_.string(); }
  [[nodiscard]] std::vector<ProbeMoment> moments() const;
  /// The first moment called `name` at or after `from_ns`.
  [[nodiscard]] std::optional<long long> first(const std::string& name, long long from_ns) const;
  /// Waits (bounded) for the first moment called `name` at or after `from_ns`.
  [[nodiscard]] std::optional<long long> wait_for(const std::string& name, long long from_ns,
                                                  std::chrono::milliseconds timeout) const;
  /// The moments called `name` between the two times.
  [[nodiscard]] std::vector<ProbeMoment> between(const std::string& name, long long from_ns,
                                                 long long to_ns) const;

 private:
  std::string label_;
  std::filesystem::path dir_;
  std::filesystem::path file_;
};

/// Sends keys to one X display through XTest.
class KeySender {
 public:
  explicit KeySender(const std::string& display);
  ~KeySender();
  KeySender(const KeySender&) = delete;
  KeySender& operator=(const KeySender&) = delete;
  [[nodiscard]] bool ok() const { return display_ != nullptr; }
  /// Presses and releases the key named `keysym` ("Return"); the moment it was sent (just
  /// before the display got it), or none when it could not be sent.
  std::optional<long long> tap(const std::string& keysym);

 private:
  void* display_ = nullptr;
};

}  // namespace vt::bench
