// SPDX-License-Identifier: MIT
#include "app/playback/player_dialogs.h"

#include "player_components/age_verification_chooser.h"
#include "player_components/audio_device_chooser.h"
#include "player_components/bookmark_controller.h"
#include "player_components/interaction_controller.h"
#include "player_components/lyrics_manager.h"
#include "player_components/subtitle_manager.h"
#include "services/tools/browser_sessions.h"
#include "services/youtube/api.h"
#include "ui/dialogs/comments/comments_dialog.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/player/age_verification.h"
#include "ui/dialogs/player/audio_devices.h"
#include "ui/dialogs/player/lyrics.h"
#include "ui/dialogs/player/subtitles.h"
#include "ui/dialogs/text_entry.h"
#include "ui/dialogs/video_info.h"
#include "utils/gui/modal.h"

namespace vt {

// Fills the player's dialog slots with functions that build the dialogs of the ui layer, so the
// player can open them without naming their classes. The browser lookup is started first, then
// each chooser, opener and prompt is handed over. Audio device, subtitle and lyrics dialogs run
// modally inside their function, while the comments and video information functions only build a
// dialog and return it. None of the functions refers to a local of this one, so they stay usable
// after it returns.
void install_player_dialogs(services::DefaultBrowserSources browser_sources) {
  // The chooser preselects the default browser, whose lookup may take seconds: it is looked up
  // now, in the background, and the chooser never waits for it.
  services::start_default_browser_lookup(std::move(browser_sources));
  (void)player::set_age_verification_chooser(
      [](wxWindow* parent, const std::string& selected_browser, std::function<void()> open_browser) {
        return ui::request_age_verification_browser(parent, selected_browser, std::move(open_browser));
      });
  (void)player::set_audio_device_chooser([](wxWindow* parent, const std::vector<Record>& devices,
                                            const std::string& current) -> std::optional<std::string> {
    auto* dialog = new ui::AudioDeviceDialog(parent, devices, current);
    const ui::DestroyOnExit destroy(dialog);
    // An answer other than OK gives none, so the caller can tell a dismissed dialog from a choice.
    if (dialog->ShowModal() != wxID_OK) return std::nullopt;
    // The result is initialized before `destroy` leaves its scope, so the field is read while the
    // dialog still exists.
    return dialog->selected_device;
  });
  (void)player::set_lyrics_dialog_opener([](wxWindow* parent, const std::string& title,
                                            const std::string& lyrics, const std::string& export_hint) {
    auto* dialog = new ui::LyricsDialog(parent, title, lyrics, export_hint);
    const ui::DestroyOnExit destroy(dialog);
    (void)show_modal(*dialog);
  });
  (void)player::set_subtitle_track_chooser(
      [](wxWindow* parent, const std::vector<Record>& tracks) -> std::optional<Record> {
        auto* dialog = new ui::SubtitleTrackDialog(parent, tracks);
        const ui::DestroyOnExit destroy(dialog);
        if (show_modal(*dialog) != wxID_OK) return std::nullopt;
        return dialog->get_selected_track_id();
      });
  (void)player::set_bookmark_label_prompt(ui::prompt_text);
  player::InteractionDialogs interactions;
  interactions.comments = [](const std::string& video_id, const std::string& video_title,
                             const player::ApiServicePtr& service,
                             const player::SpeakCallback& speak) -> wxDialog* {
    // No `DestroyOnExit` here: the pointer goes back to the caller, and a guard would end the
    // dialog before it could be used.
    return new ui::CommentsDialog(nullptr, video_id, video_title, service, speak);
  };
  interactions.comments_sign_in_ended = [](const wxDialog& dialog) {
    // The pointer form of the cast gives null for a dialog of another class, which is answered
    // with false; the reference form would throw.
    const auto* comments = dynamic_cast<const ui::CommentsDialog*>(&dialog);
    return comments != nullptr && comments->sign_in_ended();
  };
  interactions.video_info = [](const Record& details, const player::SpeakCallback& speak) -> wxDialog* {
    // Top-level and centred on the screen; the player's messages never cut off speech.
    return new ui::VideoInfoDialog(nullptr, details, [speak](const std::string& text) {
      // `speak` is captured by copy because the dialog outlives this call. An empty callback is
      // skipped.
      if (speak) speak(text, false);
    });
  };
  (void)player::set_interaction_dialogs(std::move(interactions));
}

}  // namespace vt
