// SPDX-License-Identifier: MIT
#include "player_components/player_core.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/strings.h"
#include "base/threads.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "player_components/mpv/mpv_layer.h"
#include "player_components/player_debug.h"

namespace vt::player {

namespace {

/// The playback history kept by the main window's data manager.
class DataManagerHistory final : public PlaybackHistoryStore {
 public:
  // The data manager is borrowed, not owned, so it must outlive every holder of this store.
  explicit DataManagerHistory(persistence::DataManager& data) : data_(data) {}
  void add_playback_item(const std::string& video_id, const std::optional<std::string>& title,
                         const std::optional<std::string>& channel,
                         std::optional<double> last_position_seconds) override {
    data_.add_playback_item(video_id, title, channel, last_position_seconds);
  }
  void update_playback_position(const std::string& video_id, double last_position_seconds) override {
    data_.update_playback_position(video_id, last_position_seconds);
  }
  // The first row with this id decides. If it holds no numeric position the answer is none, and
  // later rows for the same video are not looked at.
  std::optional<double> resume_position(const std::string& video_id) override {
    for (const Record& row : data_.get_playback_history()) {
      if (row.value("video_id", std::string()) != video_id) continue;
      const auto found = row.find("last_position_seconds");
      if (found != row.end() && found->is_number()) return found->get<double>();
      return std::nullopt;
    }
    return std::nullopt;
  }

 private:
  persistence::DataManager& data_;
};

}  // namespace

// Null collaborators are accepted, since complete() is not checked here; that is why the methods
// below test main_app_frame before using it. Missing settings are replaced by a fresh record, so
// player_settings() has one to return.
PlayerCore::PlayerCore(PlayerDependencies dependencies)
    : main_app_frame(dependencies.parent_frame),
      speak(std::move(dependencies.speak_callback)),
      playlist_manager(dependencies.playlist_manager),
      data_manager(dependencies.data_manager),
      auth_manager(dependencies.auth_manager),
      player_settings_(dependencies.player_settings ? std::move(dependencies.player_settings)
                                                    : std::make_shared<PlayerSettings>()) {
  // Runs in the body because it reads the settings, which the initialiser list has just put in
  // place.
  initialize_player_runtime_state(state, *player_settings_);
  // Without a data manager `history` stays null, and its users must test for that.
  if (data_manager != nullptr) history = std::make_shared<DataManagerHistory>(*data_manager);
  // The inert source takes the place of a missing one, so no list and a list that cannot grow look
  // the same to the navigation code.
  list_source = dependencies.list_source ? std::move(dependencies.list_source) : inert_player_list_source();
}

// The two atomic flags come first and can be read on any thread. The native test may touch the
// window, so it runs on the GUI thread alone, and an exception from it counts as a window that is
// gone.
bool PlayerCore::is_window_available() const {
  if (state.is_closing.load()) return false;
  if (!window_alive_.load()) return false;
  if (native_alive_ && is_main_thread()) {
    try {
      return native_alive_();
    } catch (...) {
      return false;
    }
  }
  return true;
}

void PlayerCore::save_recovery_state() {
  if (main_app_frame == nullptr) return;
  try {
    main_app_frame->save_recovery_state_from_player(*this);
  } catch (const std::exception& error) {
    debug_line(std::string("Error saving playback recovery state: ") + error.what());
  }
}

void PlayerCore::clear_recovery_state() {
  if (main_app_frame == nullptr) return;
  try {
    main_app_frame->clear_playback_recovery_state();
  } catch (const std::exception& error) {
    debug_line(std::string("Error clearing playback recovery state: ") + error.what());
  }
}

void PlayerCore::save_player_settings_to_main_app() {
  if (main_app_frame == nullptr) return;
  try {
    // A reference to the main window's own values: each assignment below changes them in place,
    // even if a later step fails.
    PlayerSettingsValues& values = main_app_frame->player_settings_values();
    values.volume = state.volume.load();
    values.repeat_mode = state.current_repeat_mode.get();
    values.autoplay_next_from_app_list = player_settings_->autoplay_next_from_app_list;
    values.speed = state.speed.load();
    // The device is optional. Its own catch keeps a failed read from reaching the outer one, which
    // would skip the save and lose the other settings.
    if (auto core = state.core()) {
      try {
        const MpvValue device = core->get_property("audio-device");
        if (device.is_string()) values.audio_device = device.get<std::string>();
      } catch (...) {
        // An unreadable device leaves the stored one as it was.
      }
    }
    // Comes after all the assignments, because it also applies the values to the open player,
    // where an old value would undo the change just made.
    main_app_frame->save_player_settings();
  } catch (const std::exception& error) {
    debug_line(std::string("Error saving player settings: ") + error.what());
  }
}

std::string PlayerCore::format_seconds_to_time_str(std::optional<double> total_seconds) {
  return format_seconds(total_seconds);
}

// Without a core the call does nothing; the remembered volume in the state is not touched here.
void PlayerCore::set_mpv_volume(int volume) {
  if (auto core = state.core()) core->set_option("volume", static_cast<std::int64_t>(volume));
}

// The hook is empty until the controllers are set up. Until then the mode lives only in the state.
void PlayerCore::apply_repeat_mode_to_mpv() {
  if (apply_repeat_mode_hook) apply_repeat_mode_hook();
}

std::string format_seconds(std::optional<double> total_seconds) {
  if (!total_seconds) return _("not_applicable");
  // Must come before the conversion below, which has no defined result for NaN or infinity.
  if (!std::isfinite(*total_seconds)) throw Error(ErrorKind::InvalidValue, "Not a number of seconds");
  // Negative values become 0, and the upper bound keeps the cast within the range of long long.
  const auto total = static_cast<long long>(std::clamp(std::trunc(*total_seconds), 0.0, 9.0e15));
  // 3725.9 is cut to 3725, giving 1 hour, 2 minutes and 5 seconds, or "1:02:05"; 65 gives "1:05".
  // Minutes are padded only when hours stand before them.
  const long long hours = total / 3600;
  const long long minutes = total % 3600 / 60;
  const long long seconds = total % 60;
  char buffer[48];
  if (hours > 0) {
    std::snprintf(buffer, sizeof(buffer), "%lld:%02lld:%02lld", hours, minutes, seconds);
  } else {
    std::snprintf(buffer, sizeof(buffer), "%lld:%02lld", minutes, seconds);
  }
  return buffer;
}

std::optional<long long> parse_time_string(std::string_view time_text) {
  std::vector<long long> fields;
  std::string_view rest = trim_ascii_view(time_text);
  for (;;) {
    const auto colon = rest.find(':');
    // For the last field `colon` is npos, and substr() then takes all that is left.
    std::string_view field = trim_ascii_view(rest.substr(0, colon));
    // std::from_chars accepts a leading minus but no plus, so the plus is removed by hand. Without
    // the inner test "+-5" would then pass as -5.
    if (!field.empty() && field.front() == '+') {
      field.remove_prefix(1);
      if (!field.empty() && field.front() == '-') return std::nullopt;
    }
    // Refuses an empty text, an empty field as in "1::30", a lone sign "+" and a doubled one as in
    // "++5".
    if (field.empty() || field.front() == '+') return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The number must fill its field: "12a" stops before the letter and is refused, as is a value
    // too large for long long.
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    fields.push_back(value);
    if (fields.size() > 3) return std::nullopt;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  long long total = 0;
  // Each step multiplies the total by 60 and adds the next field: "1:02:03" goes 1, 62, 3723.
  // Fields keep their sign, so "1:-30" gives 60 - 30 = 30, and the total can be negative; the
  // caller has to check for that.
  for (const long long field : fields) {
    if (__builtin_mul_overflow(total, 60LL, &total) || __builtin_add_overflow(total, field, &total))
      return std::nullopt;
  }
  return total;
}

}  // namespace vt::player
