// SPDX-License-Identifier: MIT
#include "player_components/bookmark_controller.h"

#include <wx/frame.h>
#include <wx/listbox.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>

#include "core/translations.h"
#include "persistence/data_manager.h"
#include "player_components/bookmarks_dialog.h"
#include "player_components/player_core.h"
#include "utils/error_logger.h"
#include "utils/gui/modal.h"
#include "utils/unicode_text.h"

namespace vt::player {

namespace {

// Adds a bookmark at the playing position and runs the modal list in which stored ones are jumped
// to or deleted. Both entry points first need a current video id and speak a message when there is
// none. Adding reads the position from the core, asks for a label and hands the result to the data
// manager; listing loads the records and gives the dialog callbacks that seek, delete and speak
// through the player. The label prompt is the controller's own or, failing that, the one in a
// process-wide slot.
BookmarkLabelPrompt& prompt_slot() {
  static BookmarkLabelPrompt prompt;
  return prompt;
}

/// Whole seconds toward zero, never below 0; none for a value that is no finite number.
std::optional<long long> whole_seconds(const MpvValue& value) {
  if (!value.is_number()) return std::nullopt;
  const double seconds = value.get<double>();
  // Casting NaN or an infinity to an integer is undefined behaviour, so such values leave before
  // the cast. After that 83.9 gives 83 and -0.4 gives 0.
  if (!std::isfinite(seconds)) return std::nullopt;
  return seconds > 0 ? static_cast<long long>(std::trunc(seconds)) : 0;
}

}  // namespace

BookmarkLabelPrompt set_bookmark_label_prompt(BookmarkLabelPrompt prompt) {
  // Moved out before the slot is overwritten, so the caller can restore the old prompt by passing
  // it in again.
  BookmarkLabelPrompt previous = std::move(prompt_slot());
  prompt_slot() = std::move(prompt);
  return previous;
}

// The reference is to the slot itself, so a later set_bookmark_label_prompt changes what it refers
// to.
const BookmarkLabelPrompt& bookmark_label_prompt() { return prompt_slot(); }

BookmarkController::BookmarkController(PlayerCore& player, BookmarkLabelPrompt prompt)
    : BookmarkApi(player), prompt_(std::move(prompt)) {}

void BookmarkController::say(const std::string& text) const {
  if (player.speak) player.speak(text, false);
}

long long BookmarkController::current_position_seconds() const {
  if (auto core = player.state.core()) {
    try {
      // A value that is no finite number falls through to the last reported position, just as an
      // exception does.
      if (auto seconds = whole_seconds(core->get_property("time-pos"))) return *seconds;
    } catch (...) {
      // Nothing playing yet, or the core is going: the last reported position serves.
    }
  }
  return std::max<std::int64_t>(0, player.state.last_known_position.load());
}

void BookmarkController::add_current() {
  std::optional<std::string> video_id = player.state.current_video_id.get();
  if (player.state.is_loading.load() || !video_id || video_id->empty()) {
    say(_("player_no_video_loaded"));
    return;
  }
  // What the bookmark points at is fixed now: the track may change while the prompt is open.
  const std::string title = player.get_display_title();
  const long long position = current_position_seconds();
  const std::string time = format_seconds(static_cast<double>(position));
  const std::string default_label = _("bookmark_default_label", {{"time", time}});
  // Looked up on each call, so a prompt installed after this controller was built is still found.
  // With neither one set, nothing is asked or stored.
  const BookmarkLabelPrompt& prompt = prompt_ ? prompt_ : bookmark_label_prompt();
  if (!prompt) return;
  wxWindow* parent = player.window_port ? player.window_port->frame() : nullptr;
  const std::optional<std::string> answer =
      prompt(parent, _("bookmark_label_prompt"), _("bookmark_add_title"), default_label);
  // Cancelling stores nothing, unlike an empty or blank answer, which is trimmed and then replaced
  // by the default label.
  if (!answer) return;
  std::string label = unicode::trim_utf8(*answer);
  if (label.empty()) label = default_label;
  const bool stored = player.data_manager != nullptr &&
                      player.data_manager->add_playback_bookmark(*video_id, title, position, label);
  say(stored ? _("bookmark_added", {{"time", time}}) : _("bookmark_add_failed"));
}

void BookmarkController::show_dialog() {
  const std::optional<std::string> video_id = player.state.current_video_id.get();
  if (!video_id || video_id->empty()) {
    say(_("player_no_video_loaded"));
    return;
  }
  std::vector<Record> bookmarks;
  try {
    // Without a data manager the list stays empty and ends in the "none" message below.
    if (player.data_manager) bookmarks = player.data_manager->get_playback_bookmarks(*video_id);
  } catch (const std::exception& error) {
    // A database fault must not escape a key handler inside the toolkit's loop.
    ErrorLogger::error(std::string("Reading the bookmarks failed: ") + error.what());
    say(_("bookmarks_load_failed"));
    return;
  }
  if (bookmarks.empty()) {
    say(_("bookmarks_none"));
    return;
  }
  BookmarksDialog::Actions actions;
  // The callbacks capture this controller, so it must outlive the dialog's use of them.
  actions.say = [this](const std::string& text) { say(text); };
  actions.seek = [this](long long seconds) {
    return player
        .safe_mpv_command({std::string("seek"), static_cast<std::int64_t>(seconds), std::string("absolute")})
        .has_value();
  };
  actions.remove = [this](const Record& id) {
    try {
      // A missing data manager, a refused deletion and an exception all come out as false, on
      // which the dialog keeps the row.
      return player.data_manager != nullptr && player.data_manager->delete_playback_bookmark(id);
    } catch (const std::exception& error) {
      ErrorLogger::error(std::string("Deleting a bookmark failed: ") + error.what());
      return false;
    }
  };
  wxWindow* parent = player.window_port ? player.window_port->frame() : nullptr;
  // Destroyed however this scope ends.
  std::unique_ptr<BookmarksDialog, void (*)(BookmarksDialog*)> dialog(
      new BookmarksDialog(parent, std::move(bookmarks), std::move(actions)),
      [](BookmarksDialog* shown) { shown->Destroy(); });
  // The focus call is queued before show_modal blocks and runs once events are processed. The weak
  // reference turns null if the list box is destroyed first.
  wxWeakRef<wxWindow> list(dialog->list_box);
  dialog->CallAfter([list] {
    if (list) list->SetFocus();
  });
  (void)show_modal(*dialog);
}

}  // namespace vt::player
