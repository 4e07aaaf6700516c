// SPDX-License-Identifier: MIT
// A headless player whose navigation is the real one: a play queue and current list shown by
// a list control, a main window that stores the player preferences, a list source the test
// answers by hand, and a loader that records every load.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/translations.h"
#include "headless_player.h"
#include "player_components/navigation_controller.h"
#include "services/playback/playlist_navigation.h"

namespace vt::test {

struct LoadRecord {
  std::string id;
  std::optional<std::string> title, channel, mode;
  std::optional<double> resume;
};

/// Records the loads and answers the loading diagnostics it is given.
class RecordingLoader final : public vt::player::MediaLoadingApi {
 public:
  RecordingLoader(vt::player::PlayerCore& p, std::shared_ptr<std::vector<LoadRecord>> loads,
                  std::shared_ptr<std::pair<std::string, double>> diagnostics)
      : MediaLoadingApi(p), loads_(std::move(loads)), diagnostics_(std::move(diagnostics)) {}
  void play_url(const std::string&, const vt::player::LoadRequest&) override {}
  void load_video_by_id(const std::string& id, const vt::player::LoadRequest& r) override {
    loads_->push_back({id, r.title_hint, r.channel_hint, r.media_mode, r.resume_from_seconds});
  }
  void start_info_lookup(const std::string&, const std::optional<std::string>&, bool) override {}
  void attempt_resume_seek() override {}
  void invalidate_pending_lookup() override {}
  void on_start_file() override {}
  void on_file_loaded() override {}
  void start_deferred_info_lookup() override {}
  void restart_loading_deadline() override {}
  void restart_authenticated_loading_deadline() override {}
  std::pair<std::string, double> loading_diagnostics() const override { return *diagnostics_; }

 private:
  std::shared_ptr<std::vector<LoadRecord>> loads_;
  std::shared_ptr<std::pair<std::string, double>> diagnostics_;
};

/// The main window's store of the player preferences.
class PreferencesStandIn final : public vt::player::PlayerMainWindow {
 public:
  PlayerSettingsValues& player_settings_values() override { return values; }
  void save_player_settings() override { ++saves; }
  void save_recovery_state_from_player(vt::player::PlayerCore&) override {}
  void clear_playback_recovery_state() override {}
  PlayerSettingsValues values;
  int saves = 0;
};

/// The main window's list as the player asks it for further rows; the test answers.
class ScriptedListSource final : public vt::player::PlayerListSource {
 public:
  bool request_more_for_player(std::function<void(bool)> done) override {
    ++requests;
    if (!sends) return false;
    pending = std::move(done);
    return true;
  }
  /// Calls the waiting continuation once, as the main window does when the page is handled.
  void answer(bool loaded_any) {
    auto done = std::move(pending);
    pending = {};
    if (done) done(loaded_any);
  }
  bool sends = false;
  int requests = 0;
  std::function<void(bool)> pending;
};

/// The list control the current list was loaded from; pages are appended to it.
class ShownRows final : public services::PlayListSource {
 public:
  std::optional<std::uint64_t> content_generation() const override { return 1; }
  std::optional<std::vector<Record>> media_items() const override { return rows; }
  std::vector<Record> rows;
};

inline Record video(const std::string& id) {
  return Record{{"id", id}, {"title", "Title " + id}, {"channel", "Channel " + id}, {"type", "video"}};
}

/// The translated texts of `keys`, in order.
inline std::vector<std::string> texts(std::initializer_list<const char*> keys) {
  std::vector<std::string> out;
  for (const char* key : keys) out.push_back(vt::_(key));
  return out;
}

struct NavigationPlayer {
  /// `events`: the event controller's factory (none: the recording one).
  explicit NavigationPlayer(bool with_manager = true, bool with_main_window = true,
                            vt::player::ControllerFactory events = {})
      : player(
            [loads = loads, diagnostics = diagnostics](vt::player::PlayerCore& p,
                                                       const std::shared_ptr<vt::player::MpvLayer>&) {
              return std::unique_ptr<vt::player::PlayerController>(
                  std::make_unique<RecordingLoader>(p, loads, diagnostics));
            },
            std::move(events), nullptr,
            [this, with_manager, with_main_window](vt::player::PlayerDependencies& deps,
                                                   vt::player::ControllerFactories& factories) {
              if (with_manager) deps.playlist_manager = &manager;
              if (with_main_window) deps.parent_frame = &main;
              deps.list_source = list_source;
              factories[static_cast<std::size_t>(vt::player::ControllerSlot::NavigationController)] =
                  [](vt::player::PlayerCore& p, const std::shared_ptr<vt::player::MpvLayer>&) {
                    return std::unique_ptr<vt::player::PlayerController>(
                        std::make_unique<vt::player::PlayerNavigationController>(p));
                  };
            }) {
    auto* hub = player.hub.get();
    hub->apply_repeat_mode_hook = [hub] {
      hub->controller<vt::player::BackendSlot>(vt::player::ControllerSlot::BackendController)
          .backend()
          .apply_repeat_mode();
    };
  }

  vt::player::PlayerNavigationController& navigation() {
    return player.hub->controller<vt::player::PlayerNavigationController>(
        vt::player::ControllerSlot::NavigationController);
  }
  vt::player::PlayerRuntimeState& state() { return player.hub->state; }
  PlayerSettings& settings() { return player.hub->player_settings(); }

  /// Shows `ids` as the current list, playing `playing` (none: before the first row).
  void show_list(const std::vector<std::string>& ids, const std::string& playing = {},
                 const Record& context = nullptr) {
    shown->rows.clear();
    for (const auto& id : ids) shown->rows.push_back(video(id));
    manager.load_search_results(shown->rows, playing, shown, context);
    if (!playing.empty()) state().current_video_id.set(playing);
  }
  /// A YouTube playlist of `count` entries in the core, at `position` (none: unknown).
  void youtube_playlist(std::optional<std::int64_t> count, std::optional<std::int64_t> position,
                        std::size_t entries = 5) {
    Record list = Record::array();
    for (std::size_t i = 0; i < entries; ++i) list.push_back(Record{{"id", "pl" + std::to_string(i)}});
    state().current_youtube_playlist_entries.set(list);
    state().current_youtube_playlist_index = position.value_or(0);
    std::lock_guard lock(player.core->mutex);
    if (count) player.core->properties["playlist-count"] = *count;
    if (position) player.core->properties["playlist-pos"] = *position;
  }
  std::vector<std::string> loaded_ids() const {
    std::vector<std::string> ids;
    for (const auto& load : *loads) ids.push_back(load.id);
    return ids;
  }
  std::vector<std::string> loop_options() {
    std::vector<std::string> out;
    for (const auto& text : player.core->option_texts())
      if (text.rfind("loop-", 0) == 0) out.push_back(text);
    return out;
  }

  services::PlaylistManager manager;
  PreferencesStandIn main;
  std::shared_ptr<ScriptedListSource> list_source = std::make_shared<ScriptedListSource>();
  std::shared_ptr<ShownRows> shown = std::make_shared<ShownRows>();
  std::shared_ptr<std::vector<LoadRecord>> loads = std::make_shared<std::vector<LoadRecord>>();
  std::shared_ptr<std::pair<std::string, double>> diagnostics =
      std::make_shared<std::pair<std::string, double>>("resolution", 0.0);
  HeadlessPlayer player;
};

}  // namespace vt::test
