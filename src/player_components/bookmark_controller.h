// SPDX-License-Identifier: MIT
// Bookmarks of the playing video: a labelled whole-second position stored under the video's id.
// B adds one at the current position with a label the user confirms (the video, its title and
// the position are taken before the prompt opens, so a track that changes meanwhile cannot get
// the bookmark); Ctrl+B lists the video's bookmarks in a modal dialog to jump to or delete.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "player_components/controller_interfaces.h"

class wxWindow;

namespace vt::player {

/// Asks for one line of text over `parent` (message, window title, pre-filled value): what was
/// typed, or none when cancelled. The dialog layer's prompt; start-up puts it in place.
using BookmarkLabelPrompt = std::function<std::optional<std::string>(
    wxWindow* parent, const std::string& message, const std::string& title, const std::string& value)>;
/// Puts `prompt` in place and returns the one it replaces. GUI thread.
BookmarkLabelPrompt set_bookmark_label_prompt(BookmarkLabelPrompt prompt);
/// The prompt in place; empty until start-up sets one.
[[nodiscard]] const BookmarkLabelPrompt& bookmark_label_prompt();

class BookmarkController final : public BookmarkApi {
 public:
  /// `prompt` none: the one in place when a label is asked for.
  explicit BookmarkController(PlayerCore& player, BookmarkLabelPrompt prompt = {});

  /// The playback position in whole seconds (at least 0): the core's, else the last known.
  [[nodiscard]] long long current_position_seconds() const;

  // BookmarkApi
  void add_current() override;
  void show_dialog() override;

 private:
  void say(const std::string& text) const;

  BookmarkLabelPrompt prompt_;
};

}  // namespace vt::player
