// SPDX-License-Identifier: MIT
// The media playback controller: an activated list row becomes a collection opened in the
// shared result list or a launch into the one player window (the row's list becoming the
// play queue's current list first); and the player queries, the details of a video and the
// clipboard copy of the main window. GUI thread, except the details lookup worker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/wiring/main_services.h"
#include "base/json.h"
#include "services/youtube/api_read.h"
#include "ui/navigation/focus_controller.h"
#include "utils/player_settings_values.h"

class wxWindow;

namespace vt {
class Dispatcher;
}

namespace vt::app {

/// What the controller needs of the main window. GUI thread.
class PlayLaunchHost {
 public:
  virtual ~PlayLaunchHost() = default;
  /// False once the window is closing or gone.
  [[nodiscard]] virtual bool is_alive() const = 0;
  virtual void speak(const std::string& message) = 0;
  virtual void open_collection_item(const Record& item) = 0;
  [[nodiscard]] virtual services::PlaylistManager& playlist_manager() = 0;
  [[nodiscard]] virtual PlayerSettingsValues player_settings_values() = 0;
  /// The list of the page shown (on the Search page, the shared result list), or null.
  [[nodiscard]] virtual wxWindow* active_list() = 0;
  /// The list of the page shown, the record a list command acts on and its row.
  [[nodiscard]] virtual ui::CommandItem active_command_item() = 0;
  /// The Queue page's list, or null.
  [[nodiscard]] virtual wxWindow* queue_list() = 0;
  /// `list` is the History page's list while it shows the playback history.
  [[nodiscard]] virtual bool is_playback_history(const wxWindow* list) = 0;
  /// The window that the details dialog belongs to.
  [[nodiscard]] virtual wxWindow* dialog_parent() = 0;
};

/// The id in `current_video_id` when one of `items` has it as its "id"; none otherwise (also
/// for a none or empty id and for no items).
[[nodiscard]] std::optional<std::string> current_video_id_in_items(
    const std::optional<std::string>& current_video_id, const std::vector<Record>* items);

/// The details of a video for its information dialog, or none when no source has them.
/// Blocking, on the lookup worker; may throw.
using VideoDetailsLookup =
    std::function<std::optional<Record>(const std::string& video_id, const std::string& title)>;
/// Gives the signed-in Data API service, or null when nobody is signed in.
using ApiServiceSource = std::function<std::shared_ptr<const services::ApiReadService>()>;
/// The program's lookup: the Data API through `service` (when it gives one), then yt-dlp.
[[nodiscard]] VideoDetailsLookup video_details_lookup(ApiServiceSource service);

/// The seams of the controller; an empty one gets the program's own.
struct MediaPlaybackHooks {
  /// The lookup; empty: `video_details_lookup` without a Data API service.
  VideoDetailsLookup video_details;
  /// Puts a text on the clipboard; true only when it took it.
  std::function<bool(const std::string& text)> copy_text;
};

class MediaPlaybackController final : public MediaPlaybackPort,
                                      public std::enable_shared_from_this<MediaPlaybackController> {
 public:
  /// Launches and lookup results reach the GUI thread through `dispatcher`.
  MediaPlaybackController(std::shared_ptr<PlayerPort> player, std::shared_ptr<Dispatcher> dispatcher,
                          MediaPlaybackHooks hooks = {});

  /// The main window, once it exists; nothing is played or spoken before.
  void attach(std::shared_ptr<PlayLaunchHost> host) { host_ = std::move(host); }

  // MediaPlaybackPort
  void play_video_item(const Record& item, bool from_context, wxWindow* list,
                       std::string_view media_mode) override;
  /// Activates the active row of the current page through its list's own activation (a list
  /// that has none is left alone); says "no_item_selected" when there is no row.
  void activate_selected() override;
  void copy_to_clipboard(const std::string& text, const std::string& data_type_name) override;
  void show_item_info_dialog(const Record& item) override { show_item_info(item); }

  /// Opens a playlist or channel row; makes a video row's list the current list (not the
  /// queue's) and launches it, resuming a playback-history row past 5 seconds.
  void play_item(const Record& item_data, wxWindow* list_ctrl_source = nullptr,
                 std::string_view media_mode = "video");
  /// Posts the launch to the GUI thread and returns; safe from any thread.
  void launch(const std::string& value, const std::string& item_type_hint,
              const std::optional<std::string>& title_hint, const std::optional<std::string>& channel_hint,
              std::optional<double> resume_from_seconds, const std::string& media_mode) override;
  void launch(const std::string& value) {
    launch(value, "video", std::nullopt, std::nullopt, std::nullopt, "video");
  }

  /// The id of the video in the open player window; never opens or raises one.
  [[nodiscard]] std::optional<std::string> current_player_video_id() const;
  [[nodiscard]] std::optional<std::string> current_player_video_id_in_items(
      const std::vector<Record>* items) const;

  /// Looks the details of a video up on a "VideoInfoFetch" worker and shows them (or says
  /// they could not be had); a second request for the video still pending is ignored.
  void show_item_info(const Record& item_data);

  [[nodiscard]] std::uint64_t info_generation() const { return info_generation_; }
  [[nodiscard]] const std::optional<std::string>& info_in_flight_item_id() const {
    return info_in_flight_item_id_;
  }

 private:
  void launch_now(const std::string& value, const std::string& item_type_hint,
                  const std::optional<std::string>& title_hint,
                  const std::optional<std::string>& channel_hint, std::optional<double> resume_from_seconds,
                  const std::string& media_mode);
  void finish_item_info(std::uint64_t generation, const std::string& title,
                        const std::optional<Record>& dialog_data);
  void show_info_dialog(const Record& dialog_data);
  void speak(const std::string& message);

  std::shared_ptr<PlayerPort> player_;
  std::shared_ptr<Dispatcher> dispatcher_;
  MediaPlaybackHooks hooks_;
  std::shared_ptr<PlayLaunchHost> host_;
  std::uint64_t info_generation_ = 0;
  std::optional<std::string> info_in_flight_item_id_;
};

}  // namespace vt::app
