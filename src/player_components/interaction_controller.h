// SPDX-License-Identifier: MIT
// Owns authenticated video actions and their modeless dialogs: the comments and the information
// of the playing video, rating it, and adding it to one of the account's playlists.
//
// The two dialogs are top-level windows without a parent, tracked in two slots that hold weak
// references: a repeated request raises the open dialog, a dialog's own close empties its slot
// (only while the slot still holds it) and destroys it, and the player's close empties both
// slots before destroying what they held. The dialogs themselves belong to the dialog layer,
// which this layer cannot name: start-up puts their factories in place, tests give their own.
#pragma once

#include <wx/weakref.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "player_components/controller_interfaces.h"
#include "player_components/player_core.h"

class wxDialog;

namespace vt::services {
class YoutubeApiService;
}

namespace vt::player {

/// The names of the rating and information threads.
inline constexpr const char* RATING_THREAD_NAME = "PlayerVideoRating";
inline constexpr const char* INFO_LOOKUP_THREAD_NAME = "PlayerInfoDialogLookup";

using ApiServicePtr = std::shared_ptr<services::YoutubeApiService>;

/// The dialog layer's dialogs as the interactions open them: each returns a new top-level
/// dialog (no parent), built but not shown, that ends in a close request however the user
/// closes it. GUI thread.
struct InteractionDialogs {
  /// The comments of `video_id`, read and written with `service`.
  std::function<wxDialog*(const std::string& video_id, const std::string& video_title,
                          const ApiServicePtr& service, const SpeakCallback& speak)>
      comments;
  /// Whether a comments dialog it made has met the end of the sign-in it reads with: it then
  /// asks nothing more, and asking for the comments again opens one with the sign-in held now.
  std::function<bool(const wxDialog& dialog)> comments_sign_in_ended;
  /// The information dialog of one video's details ("title", "channel", "duration",
  /// "view_count", "description").
  std::function<wxDialog*(const Record& details, const SpeakCallback& speak)> video_info;
};
/// Puts the program's dialogs in place and returns the ones replaced. GUI thread.
InteractionDialogs set_interaction_dialogs(InteractionDialogs dialogs);
/// The dialogs in place; empty until start-up sets them (a request then says it failed).
[[nodiscard]] const InteractionDialogs& interaction_dialogs();

/// What the controller reaches besides the player; every empty entry gets the program's own.
struct InteractionDependencies {
  InteractionDialogs dialogs;  ///< none: the ones in place
  /// The signed-in account's service, or none. On the GUI thread (the comments and the rating)
  /// only a service held counts and a worker asks again; on a worker (the information lookup,
  /// that second ask) it may wait for the token's refresh. None: the player's auth manager.
  std::function<ApiServicePtr()> authenticated_service;
  /// The details of a video (blocking; a worker calls it). None: the Data API, else yt-dlp.
  std::function<std::optional<Record>(const std::string& video_id, const ApiServicePtr& service,
                                      const std::string& title_fallback)>
      video_details;
  /// Starts `work` on a thread named `name`. None: a spawned thread.
  std::function<void(const std::string& name, std::function<void()> work)> start_thread;
};

/// The tracked dialogs, in the order the player's close handles them.
enum class TrackedDialog { Comments, VideoInfo };

class PlayerInteractionController final : public InteractionApi {
 public:
  explicit PlayerInteractionController(PlayerCore& player, InteractionDependencies dependencies = {});
  ~PlayerInteractionController() override;

  /// Alive: not null, not being deleted, with a native window.
  [[nodiscard]] static bool is_dialog_available(const wxDialog* dialog);
  /// Restores, raises and focuses; errors are ignored.
  static void raise_dialog(wxDialog* dialog);
  /// Keeps `dialog` in `slot`, forgets it when it closes, shows it modeless and raises it.
  void show_tracked_dialog(TrackedDialog slot, wxDialog* dialog);
  /// The dialog a slot holds, none when empty or destroyed.
  [[nodiscard]] wxDialog* tracked_dialog(TrackedDialog slot) const;

  // InteractionApi
  void show_comments() override;
  void add_current_video_to_playlist() override;
  void rate_current_video(const std::string& rating) override;
  void show_video_info() override;
  void close_tracked_dialogs() override;
  void invalidate_info_requests() override;

  /// Opens the comments dialog, or raises the one open (which keeps its own video).
  void show_comments_dialog(const std::string& video_id, const std::string& video_title,
                            const ApiServicePtr& service);
  /// The answer of a rating request (GUI thread).
  void on_video_rated(const std::string& video_id, const Record& result);
  /// The answer of an information lookup (GUI thread); stale answers are dropped silently.
  void on_video_info_loaded(std::uint64_t generation, const std::string& expected_video_id,
                            const std::string& expected_source_url, const std::string& expected_title,
                            const std::optional<Record>& dialog_data);
  /// The translated "already" text of a rating.
  [[nodiscard]] static std::string rating_already_message(const std::string& rating);

  [[nodiscard]] std::uint64_t info_generation() const { return info_generation_; }
  [[nodiscard]] const std::optional<std::string>& info_in_flight_video_id() const {
    return info_in_flight_video_id_;
  }

 private:
  void say(const std::string& text) const;
  /// Runs `then` with the signed-in service (none when nobody is signed in) on the live
  /// player's interaction controller, once a held token that had expired is refreshed
  /// (services/sign_in/signed_in_service.h).
  void when_signed_in(std::function<void(PlayerInteractionController&, const ApiServicePtr&)> then);
  /// Sends the rating request for `video_id` on its thread, unless it is the one known.
  void send_rating(const std::string& video_id, const std::string& rating, const ApiServicePtr& service);
  void start_thread(const std::string& name, std::function<void()> work) const;
  [[nodiscard]] std::optional<std::string> current_video_id() const;

  /// Shared with the close handlers of the dialogs, which may outlive the controller.
  struct Slots {
    std::array<wxWeakRef<wxDialog>, 2> dialogs;
  };

  InteractionDependencies dependencies_;
  std::uint64_t info_generation_ = 0;
  std::optional<std::string> info_in_flight_video_id_;
  std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

}  // namespace vt::player
