// SPDX-License-Identifier: MIT
// Starting a track: the per-track reset, the history record, the loading announcement and
// `loadfile`; the one-shot loading deadline through its two phases; the resume seek; and the
// information lookup on a "PlayerInfoLookup" thread whose result applies only while its
// generation is current and the track is still the one playing. GUI thread throughout; the
// lookup thread touches nothing of the player.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "player_components/controller_interfaces.h"
#include "player_components/media_info_source.h"
#include "utils/media_navigation.h"

namespace vt::player {

/// Only web addresses on the video site's hosts reach libmpv (the one gate, shared with the
/// launch from lists).
using vt::is_playable_site_address;

class MediaLoadingController final : public MediaLoadingApi {
 public:
  MediaLoadingController(PlayerCore& player, std::shared_ptr<MediaInfoSource> info_source);
  ~MediaLoadingController() override;

  void play_url(const std::string& url, const LoadRequest& request) override;
  void load_video_by_id(const std::string& video_id, const LoadRequest& request) override;
  void reset_playback_state();
  void extract_video_id(const std::string& url);
  /// Turns the browser's cookies on for this load when the video is one already found
  /// age-restricted in this run and a browser is saved (the backend decides).
  void prepare_access_for_video(const std::string& video_id);
  void attempt_resume_seek() override;

  // Loading phases and deadlines
  void on_start_file() override;
  void on_file_loaded() override;
  void restart_loading_deadline() override;
  void restart_authenticated_loading_deadline() override;
  /// ("resolution" or "stream-start", seconds since the latest start of the resolution phase).
  [[nodiscard]] std::pair<std::string, double> loading_diagnostics() const override;

  // Information lookup
  void start_info_lookup(const std::string& source_url, const std::optional<std::string>& expected_video_id,
                         bool is_playlist) override;
  void defer_info_lookup(const std::string& source_url, const std::optional<std::string>& expected_video_id);
  void start_deferred_info_lookup() override;
  void invalidate_pending_lookup() override;
  void apply_info_result(const std::string& expected_source_url,
                         const std::optional<std::string>& expected_video_id,
                         const std::optional<Record>& info, bool is_playlist,
                         std::optional<std::uint64_t> generation = std::nullopt);

  [[nodiscard]] std::uint64_t lookup_generation() const { return lookup_generation_; }
  using LookupSignature = std::tuple<std::string, std::optional<std::string>, bool>;
  [[nodiscard]] const std::optional<LookupSignature>& active_lookup_signature() const {
    return active_signature_;
  }
  [[nodiscard]] const std::optional<std::pair<std::string, std::optional<std::string>>>& deferred_lookup()
      const {
    return deferred_;
  }

 private:
  /// The start shared by both entry points once the address is known.
  void start_track(const std::string& address, const LoadRequest& request, bool is_playlist);
  void restart_loading_timer(int milliseconds);
  [[nodiscard]] MpvBackendController* backend();
  void speak(const std::string& text);
  [[nodiscard]] std::chrono::milliseconds now() const;

  struct Liveness {
    MediaLoadingController* owner;
  };
  std::shared_ptr<Liveness> liveness_;
  std::shared_ptr<MediaInfoSource> info_source_;
  std::uint64_t lookup_generation_ = 0;
  std::optional<LookupSignature> active_signature_;
  std::optional<std::pair<std::string, std::optional<std::string>>> deferred_;
  std::optional<std::chrono::milliseconds> load_started_at_;
  bool file_loaded_ = false;
  int resolution_timeout_ms_ = 30000;
};

}  // namespace vt::player
