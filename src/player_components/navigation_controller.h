// SPDX-License-Identifier: MIT
// What plays after a track: the end-of-track advance, the user's Next and Previous, and the
// repeat and autoplay switches that decide between them. Two lists can follow a track: a
// YouTube playlist that libmpv plays as its own playlist (moved through with its playlist
// commands), and the application's list, that is the play queue and the current list of the
// playlist manager (each item loaded as a new track). The controller keeps no state: it reads
// and changes the player's, the manager's and the core's. GUI thread throughout.
#pragma once

#include <optional>

#include "base/json.h"
#include "player_components/controller_interfaces.h"

namespace vt::player {

class PlayerNavigationController final : public NavigationApi {
 public:
  using NavigationApi::NavigationApi;

  /// Whether the application's list is itself a playlist or a channel: then it is followed
  /// even while a YouTube playlist's entries are known.
  [[nodiscard]] bool has_app_collection_context() const;
  /// Starts `item` from its beginning in the current media mode; false (nothing started) for
  /// none, an empty record or one without an id.
  bool load_item(const std::optional<Record>& item);

  /// One ended track: the next entry, a repeat, the next item of the application's list, a
  /// request for the list's next page, or the end of playback.
  void play_next_on_eof() override;
  void play_next_manual() override;
  void play_previous_manual() override;
  /// Asks the main window's list for its next page; true when a request was sent, and the
  /// continuation then plays the next item or ends (as Next when `manual`).
  bool request_more_results_then_next(bool manual = false);

  /// "off" -> "one" (autoplay from the application's list goes off) -> "all" -> "off".
  void toggle_repeat_mode() override;
  /// Autoplay from the application's list on or off; turning it on ends any repeat.
  void toggle_autoplay() override;

 private:
  /// Whether the YouTube playlist in the core is the list to follow now.
  [[nodiscard]] bool follows_youtube_playlist() const;
  /// The end of an entry of the core's playlist; true when nothing more is to be done.
  bool handle_youtube_playlist_end();
  /// The list's next page arrived (or did not): load the next item or end.
  void continue_after_load(bool manual, bool loaded_any);
  void end_of_list(bool manual);
  void say(const std::string& text);
  void command(const std::vector<MpvCommandArg>& args);
};

}  // namespace vt::player
