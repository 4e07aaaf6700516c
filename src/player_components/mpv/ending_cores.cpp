// SPDX-License-Identifier: MIT
#include "player_components/mpv/ending_cores.h"

#include <mutex>

namespace vt::player {

namespace {

struct EndingCores {
  std::mutex mutex;
  std::vector<std::shared_ptr<SpawnedThread>> terminations;

  /// Forgets the terminations that have returned. Under the mutex.
  void prune() {
    std::erase_if(terminations,
                  [](const std::shared_ptr<SpawnedThread>& thread) { return !thread->running(); });
  }
};

EndingCores& ending() {
  // Deliberately leaked: a core may still end while the process's statics are destroyed.
  static auto* cores = new EndingCores();
  return *cores;
}

}  // namespace

void track_ending_core(const std::shared_ptr<SpawnedThread>& termination) {
  if (!termination) return;
  EndingCores& cores = ending();
  std::lock_guard lock(cores.mutex);
  cores.prune();
  cores.terminations.push_back(termination);
}

std::vector<std::shared_ptr<SpawnedThread>> ending_cores() {
  EndingCores& cores = ending();
  std::lock_guard lock(cores.mutex);
  cores.prune();
  return cores.terminations;
}

}  // namespace vt::player
