// SPDX-License-Identifier: MIT
// A player key that changes a preference, from the press to its spoken answer, with the disk
// work it costs: the player's speed key (`]` or `[`) and its volume key (Up or Down), each on a
// player whose preferences are saved through the program's own settings controller into a
// settings folder on the disk. Timed from the key's handler being called to the answer handed
// to speech (the speech queue then says it on its own thread). The renames and fsyncs of the
// settings file are counted through the atomic file's fault seam, which every step of a rewrite
// passes, and given per press ("renames", "fsyncs"), the writes the press set off included.
//
// Arguments: "load" 1 runs with the disk under load (a writer beside it keeps rewriting and
// syncing a 4 MiB file in the same folder, as a download or a database on the same disk does);
// "settled" 1 waits, untimed, for the press's writes to be on disk before the next press, as a
// user's presses a moment apart find them: each press then costs its own rewrite, where presses
// in a burst share one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/settings_controller.h"
#include "app/wiring/application_ports.h"
#include "core/config.h"
#include "player_components/headless_player.h"
#include "player_components/playback_controls.h"
#include "support/rewrite_watch.h"
#include "support/temp_env.h"
#include "utils/registry_config.h"
#include "utils/settings_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int SETTLED_PRESSES = 100;

/// Rewrites and syncs a large file in `folder` until stopped.
class DiskLoad {
 public:
  DiskLoad(const std::filesystem::path& folder, bool on) {
    if (!on) return;
    thread_ = std::thread([this, file = folder / "load.bin"] {
      const std::string block(4 << 20, 'x');
      while (!stop_) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        (void)!::write(fd, block.data(), block.size());
        (void)::fsync(fd);
        ::close(fd);
      }
    });
  }
  ~DiskLoad() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  DiskLoad(const DiskLoad&) = delete;
  DiskLoad& operator=(const DiskLoad&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

/// A player whose preferences go through the program's settings controller to a hive whose
/// rewrites are counted.
struct CountedPlayer {
  vt::test::TempAppData app;
  vt::test::RewriteWatch rewrites;
  std::shared_ptr<vt::RegistryConfig> config = std::make_shared<vt::RegistryConfig>(
      vt::config::APP_NAME,
      vt::platform::RegistryStore(vt::platform::RegistryStore::default_folder(), rewrites.hook()));
  std::shared_ptr<vt::app::SettingsController> settings =
      std::make_shared<vt::app::SettingsController>(config);
  std::shared_ptr<vt::app::StoredLifecycleSettings> stored =
      std::make_shared<vt::app::StoredLifecycleSettings>(settings);
  vt::app::MainWindowPlayerLink link{stored};
  std::atomic<Clock::rep> spoken_at{0};
  vt::test::HeadlessPlayer player{
      {},
      {},
      &link,
      [this](vt::player::PlayerDependencies& deps, vt::player::ControllerFactories& factories) {
        deps.speak_callback = [this](const std::string&, bool) {
          spoken_at = Clock::now().time_since_epoch().count();
        };
        factories[static_cast<std::size_t>(vt::player::ControllerSlot::PlaybackControls)] =
            [](vt::player::PlayerCore& core, const std::shared_ptr<vt::player::MpvLayer>&) {
              return std::unique_ptr<vt::player::PlayerController>(
                  std::make_unique<vt::player::PlaybackControls>(core));
            };
      }};
  vt::player::PlaybackControls* controls = nullptr;

  CountedPlayer() {
    settings->load_player();
    player.core->options_are_properties = true;
    player.core->properties["speed"] = 1.0;
    player.core->properties["volume"] = 100.0;
    controls = player.hub->controllers.get_as<vt::player::PlaybackControls>(
        vt::player::ControllerSlot::PlaybackControls);
  }

  /// Runs one press and what it posted; the time from the press to its answer. `settled`: then
  /// waits for its writes to be on disk.
  double press(const std::function<void()>& key, bool settled) {
    spoken_at = 0;
    const auto pressed = Clock::now();
    key();
    player.dispatcher->run_pending();
    const Clock::time_point spoken{Clock::duration(spoken_at.load())};
    if (settled) (void)settings->settings_writer()->flush();
    return std::chrono::duration<double>(spoken - pressed).count();
  }

  /// Every write the presses set off, on disk, then the counts per press.
  void report(benchmark::State& state) {
    (void)settings->settings_writer()->flush();
    state.counters["renames"] = benchmark::Counter(rewrites.renames(), benchmark::Counter::kAvgIterations);
    state.counters["fsyncs"] = benchmark::Counter(rewrites.fsyncs(), benchmark::Counter::kAvgIterations);
  }
};

void BM_SpeedKeyPressToSpoken(benchmark::State& state) {
  CountedPlayer counted;
  DiskLoad load(counted.app.root(), state.range(0) != 0);
  bool up = true;
  for (auto _ : state) {
    state.SetIterationTime(
        counted.press([&] { counted.controls->change_speed(up ? 0.25 : -0.25); }, state.range(1) != 0));
    up = !up;
  }
  counted.report(state);
}
BENCHMARK(BM_SpeedKeyPressToSpoken)
    ->ArgsProduct({{0, 1}, {0}})
    ->ArgNames({"load", "settled"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// Settled presses each wait for the disk, untimed: a count of them, not a time to fill.
BENCHMARK(BM_SpeedKeyPressToSpoken)
    ->ArgsProduct({{0, 1}, {1}})
    ->ArgNames({"load", "settled"})
    ->Iterations(SETTLED_PRESSES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_VolumeKeyPressToSpoken(benchmark::State& state) {
  CountedPlayer counted;
  DiskLoad load(counted.app.root(), state.range(0) != 0);
  bool up = true;
  for (auto _ : state) {
    state.SetIterationTime(
        counted.press([&] { counted.controls->change_volume(up ? 5 : -5); }, state.range(1) != 0));
    up = !up;
  }
  counted.report(state);
}
BENCHMARK(BM_VolumeKeyPressToSpoken)
    ->ArgsProduct({{0, 1}, {0}})
    ->ArgNames({"load", "settled"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// Settled presses each wait for the disk, untimed: a count of them, not a time to fill.
BENCHMARK(BM_VolumeKeyPressToSpoken)
    ->ArgsProduct({{0, 1}, {1}})
    ->ArgNames({"load", "settled"})
    ->Iterations(SETTLED_PRESSES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
