// SPDX-License-Identifier: MIT
#include "app/playback/media_playback.h"

#include <wx/dataview.h>

#include "app/playback/play_launch.h"
#include "base/dispatcher.h"
#include "base/stdout_lines.h"
#include "base/thread_starts.h"
#include "core/config.h"
#include "core/translations.h"
#include "services/playback/playlist_navigation.h"
#include "services/tools/youtube_extraction.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/video_info.h"
#include "ui/lists/base_media_list_ctrl.h"
#include "ui/lists/media_list_texts.h"
#include "ui/lists/selectable_list.h"
#include "utils/error_logger.h"
#include "utils/gui/clipboard.h"
#include "utils/gui/modal.h"
#include "utils/media_items.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

// Turns a play command on a media row into a player launch, and also handles row activation, item
// details and clipboard copies. play_item cleans the record, hands collections back to the host,
// may make the source list the current play list, then calls launch, which posts to the
// dispatcher; launch_now plans the target, opens the window and loads it. Details are looked up on
// a worker and come back through the dispatcher, where a generation number decides whether the
// answer still counts. Posted work holds the controller weakly, so it must be owned by a
// shared_ptr.
Record value_or_none(const Record& record, std::string_view key) {
  const Record* value = find_value(record, key);
  return value != nullptr ? *value : Record(nullptr);
}

/// Whether a record's type is "video"; a record without a type is not taken for a video here,
/// though the lists take it for one.
bool says_it_is_a_video(const Record& record) {
  return find_value(record, "type") != nullptr && ui::media_item_type(record) == "video";
}

/// Whether the rows of a list hold the played record. The played record is a cleaned copy and
/// the rows are kept as they were received, so rows are matched by item identity (a record
/// with neither id nor address, whose identity is its title, by its cleaned form): a list whose
/// stored text differs from its cleaned form still holds its own rows.
bool list_holds(const std::vector<Record>& rows, const Record& cleaned) {
  const auto identity = media_item_identity(cleaned);
  // A title-only identity is not trusted for matching, since two different rows may share a title;
  // such records must equal the whole cleaned row instead.
  const bool by_identity = identity && (is_set(cleaned, "id") || is_set(cleaned, "url"));
  for (const Record& row : rows) {
    if (by_identity) {
      if (media_item_identity(row) == identity) return true;
    } else if (clean_media_item_text(row) == cleaned) {
      return true;
    }
  }
  return false;
}

/// The item of `row` in a list whose model is a list model; not ok otherwise.
wxDataViewItem row_item(const wxDataViewCtrl& view, long row) {
  // The negative test comes before the cast, which would turn -1 into a huge unsigned index.
  if (row < 0) return {};
  const auto index = static_cast<unsigned int>(row);
  // The virtual and the index list model are separate wx classes, each with its own GetItem, so
  // both are tried. The count check turns a row that is past the end, as after the list shrank,
  // into an item that is not ok.
  if (const auto* model = dynamic_cast<const wxDataViewVirtualListModel*>(view.GetModel()))
    return index < model->GetCount() ? model->GetItem(index) : wxDataViewItem();
  if (const auto* model = dynamic_cast<const wxDataViewIndexListModel*>(view.GetModel()))
    return index < model->GetCount() ? model->GetItem(index) : wxDataViewItem();
  return {};
}

// Keeps a missing hint apart from one that is present but empty: none stays none, and only a given
// text is cleaned.
std::optional<std::string> cleaned_hint(const std::optional<std::string>& hint) {
  if (!hint) return std::nullopt;
  return clean_display_text(*hint);
}

}  // namespace

std::optional<std::string> current_video_id_in_items(const std::optional<std::string>& current_video_id,
                                                     const std::vector<Record>* items) {
  if (!current_video_id || current_video_id->empty() || items == nullptr) return std::nullopt;
  for (const Record& item : *items) {
    const Record* id = find_value(item, "id");
    // The type is tested before get, which would throw on an id that is a number or null.
    if (id != nullptr && id->is_string() && id->get<std::string>() == *current_video_id)
      return current_video_id;
  }
  return std::nullopt;
}

VideoDetailsLookup video_details_lookup(ApiServiceSource service) {
  // The service source is kept and called anew for each lookup, so a later lookup does not reuse
  // an earlier service. An empty source means the lookup runs with a null service.
  return [service = std::move(service)](const std::string& video_id, const std::string& title) {
    // Asked on the lookup worker: getting a signed-in service may refresh the sign-in.
    return services::youtube_extraction::get_video_dialog_data(video_id, service ? service() : nullptr,
                                                               title);
  };
}

MediaPlaybackController::MediaPlaybackController(std::shared_ptr<PlayerPort> player,
                                                 std::shared_ptr<Dispatcher> dispatcher,
                                                 MediaPlaybackHooks hooks)
    : player_(std::move(player)), dispatcher_(std::move(dispatcher)), hooks_(std::move(hooks)) {
  // Both hooks are called later without a test, and calling an empty std::function throws, so the
  // defaults are set here once.
  if (!hooks_.copy_text) hooks_.copy_text = copy_text_to_clipboard;
  if (!hooks_.video_details) hooks_.video_details = video_details_lookup(nullptr);
}

void MediaPlaybackController::speak(const std::string& message) {
  if (host_) host_->speak(message);
}

void MediaPlaybackController::play_video_item(const Record& item, bool /*from_context*/, wxWindow* list,
                                              std::string_view media_mode) {
  play_item(item, list, media_mode);
}

void MediaPlaybackController::activate_selected() {
  if (!host_ || !host_->is_alive()) return;
  const ui::CommandItem target = host_->active_command_item();
  // An empty record or a negative row counts as no selection, the same as a missing list.
  if (target.list == nullptr || !target.item || !target.item->is_object() || target.item->empty() ||
      target.row < 0) {
    speak(_("no_item_selected"));
    return;
  }
  // The row goes through the list's own handling of an activated row, so Ctrl+Enter does what
  // Enter on the row does, wherever the keyboard focus is.
  auto* view = dynamic_cast<wxDataViewCtrl*>(target.list->list_window());
  if (view == nullptr) return;
  const wxDataViewItem item = row_item(*view, target.row);
  if (!item.IsOk()) return;
  wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_ACTIVATED, view, item);
  event.SetEventObject(view);
  (void)view->ProcessWindowEvent(event);
}

void MediaPlaybackController::play_item(const Record& item_data, wxWindow* list_ctrl_source,
                                        std::string_view media_mode) {
  if (!host_ || !host_->is_alive()) return;
  // Everything below works on the cleaned copy, while the play list is loaded from the rows as the
  // list holds them.
  const Record copy = clean_media_item_text(item_data);
  const std::string item_id = get_text_if_set(copy, "id");
  const std::string item_type = ui::media_item_type(copy);
  const std::string address = get_text_if_set(copy, "url");
  const std::string title = clean_display_string(value_or_none(copy, "title"), _("unknown_title"));
  std::optional<std::string> channel;
  // A null or missing channel stays none, so the player gets no channel hint instead of an empty
  // one.
  if (const Record channel_value = value_or_none(copy, "channel"); !channel_value.is_null())
    channel = clean_display_string(channel_value);
  std::optional<double> resume;

  // Handled before the play list is touched: opening a collection starts no playback and leaves
  // the current list as it is.
  if (is_collection_item(copy)) {
    host_->open_collection_item(copy);
    return;
  }
  if (item_type == "video") {
    // The list the command came from wins over the active one.
    wxWindow* active = list_ctrl_source != nullptr ? list_ctrl_source : host_->active_list();
    auto* list = dynamic_cast<ui::SelectableList*>(active);
    const std::vector<Record>* rows = list != nullptr ? list->list_media_items() : nullptr;
    // The queue's own rows play without replacing the current list.
    if (active != nullptr && active != host_->queue_list() && rows != nullptr && list_holds(*rows, copy)) {
      std::shared_ptr<const services::PlayListSource> source;
      // Lists of another class leave the source null, and their rows are loaded without one.
      if (auto* media_list = dynamic_cast<ui::BaseMediaListCtrl*>(active))
        source = media_list->play_list_source();
      const auto context = collection_context_from_item(copy);
      host_->playlist_manager().load_search_results(*rows, item_id, source,
                                                    context ? *context : Record(nullptr));
      // Only playback history sets a resume position. A saved position of 90 resumes at 90 and is
      // announced; 5 or less, or none saved, gives 0.0, an explicit start from the beginning. For
      // other lists resume stays none, which leaves the position unspecified.
      if (host_->is_playback_history(active)) {
        const double position = get_double(copy, "last_position_seconds", 0.0);
        if (position > 5) {
          speak(_("attempting_resume", {{"title", title}}));
          resume = position;
        } else {
          resume = 0.0;
        }
      }
    }
  }
  // The id is preferred and the address is the fallback, so an item with only an address can still
  // be played.
  const std::string target = !item_id.empty() ? item_id : address;
  if (target.empty()) {
    speak(_("cannot_play_missing_info"));
    return;
  }
  launch(target, item_type, title, channel, resume, std::string(media_mode));
}

void MediaPlaybackController::launch(const std::string& value, const std::string& item_type_hint,
                                     const std::optional<std::string>& title_hint,
                                     const std::optional<std::string>& channel_hint,
                                     std::optional<double> resume_from_seconds,
                                     const std::string& media_mode) {
  if (!dispatcher_) return;
  // The arguments are copied into the task because the caller's references may be gone when it
  // runs. The weak pointer lets a task that outlives the controller do nothing.
  dispatcher_->post([weak = weak_from_this(), value, hint = item_type_hint, title = title_hint,
                     channel = channel_hint, resume_from_seconds, mode = media_mode] {
    if (auto self = weak.lock()) self->launch_now(value, hint, title, channel, resume_from_seconds, mode);
  });
}

void MediaPlaybackController::launch_now(const std::string& value, const std::string& item_type_hint,
                                         const std::optional<std::string>& title_hint,
                                         const std::optional<std::string>& channel_hint,
                                         std::optional<double> resume_from_seconds,
                                         const std::string& media_mode) {
  // A launch posted while the main window closes finds nothing to launch from.
  if (!host_ || !host_->is_alive()) return;
  // Planned before the window is opened, so a refused value speaks its reason without bringing up
  // a player.
  const LaunchPlan plan = plan_launch(value, item_type_hint);
  if (plan.action == LaunchPlan::Action::Refused) {
    speak(_(plan.refusal_key));
    return;
  }
  const PlayerSettings settings = host_->player_settings_values();
  // The window has to be there before the load calls below, which do nothing without one. The
  // settings matter only for a new window; an open one keeps its own.
  if (!player_ || !player_->open_window(settings)) {
    speak(_("player_error"));
    return;
  }
  if constexpr (config::DEBUG_MAIN_APP) {
    print_line("Launching player for: " + value + ", hint: " + item_type_hint +
               ", resume: " + (resume_from_seconds ? to_text(Record(*resume_from_seconds)) : "None") +
               ", mode: " + media_mode);
  }
  // The resume position goes along only when the plan allows it; otherwise the player sees none,
  // even if the caller gave 90.
  const PlayerLoad load{cleaned_hint(title_hint), cleaned_hint(channel_hint),
                        plan.passes_resume ? resume_from_seconds : std::nullopt, media_mode};
  if (plan.action == LaunchPlan::Action::LoadVideoId) {
    player_->load_new_video_by_id(plan.target, load);
  } else {
    player_->play_url(plan.target, load);
  }
}

std::optional<std::string> MediaPlaybackController::current_player_video_id() const {
  // A player that throws is treated as one showing no video, so callers need no handling of their
  // own.
  try {
    return player_ ? player_->current_video_id() : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> MediaPlaybackController::current_player_video_id_in_items(
    const std::vector<Record>* items) const {
  return current_video_id_in_items(current_player_video_id(), items);
}

void MediaPlaybackController::show_item_info(const Record& item_data) {
  if (!host_) return;
  const Record copy = clean_media_item_text(item_data);
  const std::string item_id = get_text_if_set(copy, "id");
  const std::string title = clean_display_string(value_or_none(copy, "title"), _("not_applicable"));
  if (!says_it_is_a_video(copy) || item_id.empty()) {
    speak(_("details_not_available"));
    return;
  }
  // Asking again for the item already being looked up is ignored, without speech or a second
  // worker. Asking for another item goes ahead and replaces the pending one.
  if (info_in_flight_item_id_ == item_id) return;
  // Each accepted request takes a new number, which makes the answers to earlier ones stale. If A
  // gets 1 and B then gets 2, A's answer is dropped when it arrives, whichever finishes first.
  const std::uint64_t generation = ++info_generation_;
  info_in_flight_item_id_ = item_id;
  speak(_("fetching_details", {{"title", title}}));
  // The worker gets copies of all it needs and touches no member of the controller, which may be
  // destroyed while the lookup runs.
  spawn_or_else(
      "VideoInfoFetch",
      [weak = weak_from_this(), dispatcher = dispatcher_, lookup = hooks_.video_details, generation, item_id,
       title] {
        std::optional<Record> dialog_data;
        try {
          dialog_data = lookup(item_id, title);
        } catch (const std::exception& error) {
          // A failed lookup ends like one that found nothing, so the video is not left pending.
          ErrorLogger::warning("Video details lookup failed for " + item_id + ": " + error.what());
          dialog_data.reset();
        } catch (...) {
          ErrorLogger::warning("Video details lookup failed for " + item_id);
          dialog_data.reset();
        }
        // Only tests whether the controller is gone. The lock is taken inside the posted task, so
        // the worker never holds a strong reference that could make it the one to destroy the
        // controller.
        if (weak.expired() || !dispatcher) return;
        dispatcher->post([weak, generation, title, dialog_data = std::move(dialog_data)] {
          if (auto self = weak.lock()) self->finish_item_info(generation, title, dialog_data);
        });
      },
      [this, generation, title](const std::string& reason) {
        // No thread, no answer: it ends as a lookup that found nothing, so the next ask looks again.
        ErrorLogger::warning("Video details lookup could not start: " + reason);
        finish_item_info(generation, title, std::nullopt);
      });
}

void MediaPlaybackController::finish_item_info(std::uint64_t generation, const std::string& title,
                                               const std::optional<Record>& dialog_data) {
  // A stale answer returns before the reset, so it cannot clear the pending mark of the newer
  // request.
  if (generation != info_generation_) return;
  // Cleared before the outcome is looked at, so the same item can be asked for again after a
  // failure too.
  info_in_flight_item_id_.reset();
  if (!host_ || !host_->is_alive()) return;
  // A null or empty record counts as a failed lookup, just like no record at all.
  if (dialog_data && !dialog_data->is_null() && !dialog_data->empty()) {
    show_info_dialog(*dialog_data);
  } else {
    speak(_("could_not_fetch_details", {{"title", title}}));
  }
}

void MediaPlaybackController::show_info_dialog(const Record& dialog_data) {
  // The dialog's speech callback holds the host weakly, so the dialog does not keep it alive and
  // speaks nothing once it is gone.
  std::weak_ptr<PlayLaunchHost> weak_host = host_;
  auto* dialog =
      new ui::VideoInfoDialog(host_->dialog_parent(), dialog_data, [weak_host](const std::string& text) {
        if (auto host = weak_host.lock()) host->speak(text);
      });
  ui::DestroyOnExit destroy(dialog);
  (void)show_modal(*dialog);
}

void MediaPlaybackController::copy_to_clipboard(const std::string& text, const std::string& data_type_name) {
  // An empty type name falls back to a general word, so the spoken message always names something.
  const std::string name = !data_type_name.empty() ? data_type_name : _("clipboard_item_text");
  // The clipboard may refuse to open or to take the text; only a copy it took is reported.
  const bool copied = hooks_.copy_text(text);
  speak(copied ? _("copied", {{"item", name}}) : _("copy_failed", {{"item", name}}));
}

}  // namespace vt::app
