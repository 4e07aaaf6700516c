// SPDX-License-Identifier: MIT
#include "support/bench_timing.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace vt::bench {

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
  if (const char* keep = std::getenv("VT_BENCH_PROBE_DIR"); keep != nullptr && *keep != '\0') {
    static int kept = 0;
    const std::filesystem::path target =
        std::filesystem::path(keep) / (label_ + "-" + std::to_string(++kept) + ".txt");
    std::filesystem::copy_file(file_, target, std::filesystem::copy_options::overwrite_existing, ignored);
  }
  std::filesystem::remove_all(dir_, ignored);
}

std::string ProbeLog::preload() const { return VT_TIMING_PROBE; }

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

std::optional<long long> ProbeLog::first(const std::string& name, long long from_ns) const {
  for (const ProbeMoment& moment : moments()) {
    if (moment.name == name && moment.at_ns >= from_ns) return moment.at_ns;
  }
  return std::nullopt;
}

std::optional<long long> ProbeLog::wait_for(const std::string& name, long long from_ns,
                                            std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto at = first(name, from_ns)) return at;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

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

std::optional<long long> KeySender::tap(const std::string& keysym) {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return std::nullopt;
  const KeySym sym = XStringToKeysym(keysym.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (code == 0) return std::nullopt;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  const long long sent = now_ns();
  XSync(display, False);
  return sent;
}

}  // namespace vt::bench
