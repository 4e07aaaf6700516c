// SPDX-License-Identifier: MIT
#include "player_components/player_debug.h"

#include <atomic>
#include <mutex>
#include <string>

#include "base/stdout_lines.h"
#include "core/config.h"

namespace vt::player {

namespace {

std::atomic<bool> g_enabled{config::DEBUG_PLAYER};
std::mutex g_sink_mutex;
// Built on the first call. Callers hold `g_sink_mutex` for as long as they use the reference.
std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> value;
  return value;
}

}  // namespace

bool debug_player_enabled() { return g_enabled.load(); }

void debug_line(std::string_view line) {
  if (!debug_player_enabled()) return;
  // Held until the line is written, so lines from several threads come out one at a time. The
  // mutex is not recursive: a sink must not call `debug_line` or replace the sink.
  std::lock_guard lock(g_sink_mutex);
  if (sink()) {
    sink()(line);
  } else {
    print_line(line);
  }
}

void set_debug_player_for_testing(bool enabled) { g_enabled = enabled; }

void set_debug_sink_for_testing(std::function<void(std::string_view)> value) {
  std::lock_guard lock(g_sink_mutex);
  sink() = std::move(value);
}

}  // namespace vt::player
