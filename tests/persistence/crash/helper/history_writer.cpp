// SPDX-License-Identifier: MIT
// Writes playback and search history in a loop and prints "committed <n>" after each add has
// returned, until it is killed. Usage: vt_history_writer <first number>
// The database lives in the application-data folder that APPDATA points to.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "persistence/data_manager.h"

namespace {

/// Each reading is one second after the last, starting from the first number, so the rows'
/// times follow their numbers across restarts.
class CountingClock : public vt::Clock {
 public:
  explicit CountingClock(long long start) : seconds_(1600000000LL + start) {}
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds_));
  }
  void set(long long n) { seconds_ = 1600000000LL + n; }

 private:
  long long seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long long first = std::atoll(argv[1]);
  auto clock = std::make_shared<CountingClock>(first);
  vt::persistence::DataManager data(clock);
  for (long long n = first;; ++n) {
    clock->set(n);
    const std::string id = "v" + std::to_string(n);
    data.add_playback_item(id, "Title " + id, "Channel", static_cast<double>(n % 600), false);
    data.add_search_query("query " + std::to_string(n), "videos", false);
    data.update_playback_position(id, static_cast<double>(n % 600 + 1), false);
    std::printf("committed %lld\n", n);
    std::fflush(stdout);
  }
}
