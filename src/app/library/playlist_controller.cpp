// SPDX-License-Identifier: MIT
#include "app/library/playlist_controller.h"

#include <wx/window.h>

#include <algorithm>
#include <charconv>

#include "base/dispatcher.h"
#include "base/strings.h"
#include "base/thread_starts.h"
#include "core/translations.h"
#include "services/playback/playlist_navigation.h"
#include "services/sign_in/signed_in_service.h"
#include "services/youtube/playlists.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/dialogs/playlist_picker.h"
#include "ui/dialogs/text_entry.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/panels/library_panel.h"
#include "utils/error_logger.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/gui/window_token.h"
#include "utils/media_items.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"
#include "utils/youtube_errors.h"

namespace vt::app {

namespace {

// Carries out the playlist actions asked for on a row: adding a video to a playlist or to a new
// one, saving, deleting, and removing a video. An action first resolves its row to a target or
// speaks the refusal. Those that need the account then pass through when_signed_in and run, which
// does the service calls on another thread and posts the result back through the dispatcher to an
// on_ method. That method updates the lists and announces the outcome. The window can close
// between any two of these steps, so each later step checks it again, and pending_adds_ keeps the
// same add from running twice.
constexpr const char* PLAYLIST_CONTENTS_VIEW = "playlist_contents";
const std::string SECTION_PLAYLISTS(ui::LibraryPanel::SECTION_PLAYLISTS);
const std::string SECTION_SAVED_PLAYLISTS(ui::LibraryPanel::SECTION_SAVED_PLAYLISTS);

std::string fallback_title() { return _("not_applicable"); }

/// The failure text of a result: its reason, and its HTTP status where the reason has no
/// message of its own (a 404 "playlistNotFound" says the playlist is gone).
std::string error_text(const Record& result) {
  // A result that is not an object gives an empty reason and a null status, so the message
  // function still has something to work on.
  const Record reason = result.is_object() ? result.value("reason", Record("")) : Record("");
  const Record status = result.is_object() ? result.value("status", Record()) : Record();
  return youtube_interaction_error_message(reason, status);
}

// A result that is not an object counts as a failure, as does one without a true "ok".
bool succeeded(const Record& result) { return result.is_object() && get_bool(result, "ok"); }

/// A value as trimmed text; none gives the empty text.
std::string trimmed(const Record& value) {
  if (value.is_null()) return {};
  return trim_ascii(value.is_string() ? value.get<std::string>() : to_text(value));
}

std::string text_or_na(const Record& item, std::string_view key) {
  const std::string value = get_text_if_set(item, key);
  return value.empty() ? fallback_title() : value;
}

/// Replaces what a list shows, as its own kind does it.
void replace_rows(ui::BaseMediaListCtrl& list, std::vector<Record> items) {
  if (auto* video_list = dynamic_cast<ui::VideoListCtrl*>(&list)) {
    video_list->set_media_items(std::move(items));
  } else {
    list.update_items(std::move(items));
  }
}

/// `row`'s video count moved by `change`, when `row` is the playlist `playlist_id` and shows a
/// count ("not_applicable" is the count of an empty playlist); true when it changed.
bool recount(Record& row, const std::string& playlist_id, long long change) {
  const Record* id = find_value(row, "id");
  // The id must be text and match exactly; other rows are left untouched.
  if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>() != playlist_id) return false;
  const std::string text = get_string(row, "item_count_formatted");
  long long count = 0;
  // The whole text must be a number: "12" is read, while "1,234" stops at the comma and leaves the
  // row as it is. For the "not_applicable" text nothing is parsed and the count stays 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text != _("not_applicable") &&
      (text.empty() || error != std::errc() || end != text.data() + text.size()))
    return false;
  // Never goes below zero. A row showing "1" moved by -1 becomes "not_applicable", and that moved
  // by 1 becomes "1" again.
  count = std::max(0LL, count + change);
  row["item_count_formatted"] = count > 0 ? std::to_string(count) : _("not_applicable");
  return true;
}

Record context_of(const Record& item) {
  // A row without a collection context gives JSON null, the form load_search_results is handed for
  // no context.
  const std::optional<Record> context = collection_context_from_item(item);
  return context ? *context : Record(nullptr);
}

}  // namespace

// Returns a copy in the same order. Rows whose id is missing or not text are kept, and
// remove_from_lists compares sizes to learn whether something was dropped.
std::vector<Record> without_playlist(const std::vector<Record>& items, const std::string& playlist_id) {
  std::vector<Record> kept;
  for (const Record& item : items) {
    const Record* id = find_value(item, "id");
    if (id != nullptr && id->is_string() && id->get_ref<const std::string&>() == playlist_id) continue;
    kept.push_back(item);
  }
  return kept;
}

PlaylistController::PlaylistController(std::function<Service()> service,
                                       std::shared_ptr<Dispatcher> dispatcher, PlaylistDialogs dialogs)
    : service_(std::move(service)), dispatcher_(std::move(dispatcher)), dialogs_(std::move(dialogs)) {
  // Each dialog is filled in separately, so a caller can supply some of them and still get the
  // real ones for the rest.
  if (!dialogs_.pick) {
    dialogs_.pick = [](wxWindow* parent, const std::vector<Record>& playlists) {
      auto* dialog = new ui::PlaylistPickerDialog(parent, playlists);
      // The guard destroys the dialog when the function is left, so the button and the chosen
      // playlist are read into the answer before that.
      const ui::DestroyOnExit destroy(dialog);
      PickerAnswer answer;
      answer.result = dialog->ShowModal();
      answer.playlist = dialog->selected_playlist();
      return answer;
    };
  }
  if (!dialogs_.prompt)
    dialogs_.prompt = [](wxWindow* parent, const std::string& message, const std::string& title) {
      return ui::prompt_text(parent, message, title);
    };
  if (!dialogs_.confirm_delete)
    dialogs_.confirm_delete = [](wxWindow* parent, const std::string& title, const std::string& message) {
      return ui::confirm_localized(parent, title, message);
    };
  if (!dialogs_.ask_remove)
    dialogs_.ask_remove = [](wxWindow* parent, const std::string& title, const std::string& message) {
      return ui::confirm_localized(parent, title, message);
    };
}

// Runs `then` with the service once it is known. Without a service the user hears that a sign-in
// is needed and `then` is dropped, so nothing that must happen either way belongs in it.
void PlaylistController::when_signed_in(std::function<void(PlaylistController&, const Service&)> then) {
  (void)services::with_signed_in_service(service_, dispatcher_,
                                         [weak = weak_from_this(), then = std::move(then)](Service service) {
                                           // The callback holds the controller weakly: a sign-in
                                           // that ends after the controller or its window has gone
                                           // does nothing. The locked pointer keeps the controller
                                           // alive while `then` runs.
                                           const auto self = weak.lock();
                                           if (!self || !self->window_ || !self->window_->is_alive()) return;
                                           if (!service) {
                                             self->window_->speak(_("playlist_login_required"));
                                             return;
                                           }
                                           then(*self, service);
                                         });
}

// Speaks the text and leaves it in the status line too. Progress messages and refusals use speak
// alone.
void PlaylistController::announce(const std::string& text) {
  window_->speak(text);
  window_->show_status(text);
}

void PlaylistController::report_failure(const Record& result) {
  // A result that says the sign-in has ended is passed over in silence here; other failures are
  // announced with their reason.
  if (!services::sign_in_ended(result)) announce(error_text(result));
}

// `work` runs on its own thread, so it must hold copies of what it needs and not touch the window
// or the controller. `done` receives its result through the dispatcher and may use both.
void PlaylistController::run(const char* name, std::function<Record()> work,
                             std::function<void(PlaylistController&, const Record&)> done) {
  // Held weakly so a running request does not keep the controller alive. `done` is copied rather
  // than moved into the thread's function, because the function for a failed start needs it as
  // well.
  std::weak_ptr<PlaylistController> self = weak_from_this();
  (void)spawn_or_else(
      name,
      [self, dispatcher = dispatcher_, work = std::move(work), done] {
        Record result;
        try {
          // An exception becomes a failed result, so `done` still gets called; add_to_selected
          // depends on that to release its pending key.
          result = work();
        } catch (const std::exception&) {
          // The services report their failures as results; anything else is a plain failure.
          result = Record{{"ok", false}, {"reason", "unknown"}};
        }
        dispatcher->post([self, done, result = std::move(result)] {
          // When the controller has gone meanwhile, the result is dropped and `done` is not
          // called.
          if (auto controller = self.lock()) done(*controller, result);
        });
      },
      [this, name, done](const std::string& reason) {
        // No thread: the action ends as a failed one, which says so and lets the same ask go again.
        ErrorLogger::warning(std::string(name) + " could not start: " + reason);
        // The same failed result as for an exception, so `done` needs no separate path for it.
        done(*this, Record{{"ok", false}, {"reason", "unknown"}});
      });
}

// ---- Adding a video --------------------------------------------------------------------

void PlaylistController::add_video(const Record& item_data, wxWindow* asked_from) {
  if (!window_) return;
  const PlaylistVideoTarget target = resolve_video_target(item_data);
  if (!target.ok()) {
    // The resolver gives either a non-empty id or a key, so a target that is not ok has a key to
    // read.
    window_->speak(_(tr_key(*target.error_key)));
    return;
  }
  const Record item = target.item;
  // The window is kept as a token rather than a pointer, because both the sign-in and the fetch
  // come between the ask and the picker.
  when_signed_in([item, from = WindowToken<wxWindow>(asked_from)](PlaylistController& controller,
                                                                  const Service& service) {
    controller.window_->speak(_("playlist_loading"));
    // The window it was asked from may close while the playlists load.
    controller.run(
        "PlaylistListFetch", [service] { return Record(services::list_user_playlists(service)); },
        [item, service, from](PlaylistController& self, const Record& result) {
          self.show_picker(item, service, result, from.get());
        });
  });
}

wxWindow* PlaylistController::parent_for(wxWindow* asked_from) {
  // Gives a dialog a living parent: the window it was asked from while that still exists,
  // otherwise the main window's own choice.
  return asked_from != nullptr && is_window_alive(asked_from) ? asked_from : window_->dialog_parent();
}

void PlaylistController::show_picker(const Record& item, const Service& service, const Record& result,
                                     wxWindow* asked_from) {
  // The playlists arrive some time after the ask, so the main window may have closed by now.
  if (!window_->is_alive()) return;
  if (!succeeded(result)) {
    // A failed listing is only spoken; it does not go to the status line as report_failure would
    // have it.
    if (!services::sign_in_ended(result)) window_->speak(error_text(result));
    return;
  }
  std::vector<Record> playlists;
  for (const Record& playlist : get_array(result, "playlists")) playlists.push_back(playlist);
  const PickerAnswer answer = dialogs_.pick(parent_for(asked_from), playlists);
  // OK counts only with a playlist actually chosen. wxID_ADD is the picker's answer for making a
  // new playlist, and other answers end the action without a word.
  if (answer.result == wxID_OK && answer.playlist && is_set(*answer.playlist)) {
    add_to_selected(item, service, *answer.playlist);
  } else if (answer.result == wxID_ADD) {
    create_and_add(item, service, asked_from);
  }
}

void PlaylistController::add_to_selected(const Record& item, const Service& service, const Record& playlist) {
  const auto [selected_id, title] = playlist_selection(playlist, fallback_title());
  // A playlist without an id becomes an empty id, which the test below turns away before a request
  // is made.
  const std::string playlist_id = selected_id.value_or("");
  const std::string video_id = get_string(item, "id");
  // Ids that differ only in surrounding spaces count as the same add. The key goes into the set
  // only after both parts are found non-empty, and on_add_finished has to take it out again, or
  // this pair could not be added later.
  const PendingKey key{trim_ascii(playlist_id), trim_ascii(video_id)};
  // Spoken before the checks, so that asking again while the first add still runs gets an answer
  // too.
  window_->speak(_("playlist_adding"));
  // The same add already running reports for both.
  if (key.first.empty() || key.second.empty() || !pending_adds_.insert(key).second) return;
  run(
      "PlaylistVideoAdd",
      [service, playlist_id, video_id]() -> Record {
        // Looks for the video first, so that adding it again does not make a second entry. A
        // failed check is returned as the result and the add is not tried.
        const Record check = services::playlist_contains_video(service, playlist_id, video_id);
        if (get_bool(check, "ok") && get_bool(check, "exists"))
          return Record{{"ok", true}, {"already_exists", true}};
        if (!get_bool(check, "ok")) return check;
        return services::add_video_to_playlist(service, playlist_id, video_id);
      },
      [title = title, key, playlist_id, item](PlaylistController& controller, const Record& result) {
        controller.on_add_finished(result, title, key, playlist_id, item);
      });
}

void PlaylistController::on_add_finished(const Record& result, const std::string& title,
                                         const PendingKey& key, const std::string& playlist_id,
                                         const Record& item) {
  // Released first, so a later add of the same pair runs even when the window has gone.
  pending_adds_.erase(key);
  if (!window_->is_alive()) return;
  std::string message;
  // Tested before plain success, because this result is "ok" too. Taken as an ordinary add, it
  // would raise the shown video count by one with nothing added.
  if (succeeded(result) && get_bool(result, "already_exists")) {
    message = _("playlist_video_already_exists", {{"playlist", title}});
  } else if (succeeded(result)) {
    window_->invalidate_playlist_details(playlist_id);
    recount_in_library(playlist_id, 1);
    // The new entry's id goes into the row shown in the open playlist; without it
    // resolve_playlist_item_removal_target would refuse to remove that row.
    const Record* entry = find_value(result, "id");
    std::optional<std::string> entry_id;
    if (entry != nullptr && entry->is_string()) entry_id = entry->get<std::string>();
    add_video_to_open_playlist_if_visible(playlist_id, title, item, entry_id);
    message = _("playlist_added", {{"playlist", title}});
  } else {
    report_failure(result);
    return;
  }
  announce(message);
}

void PlaylistController::create_and_add(const Record& item, const Service& service, wxWindow* asked_from) {
  const std::optional<std::string> answer =
      dialogs_.prompt(parent_for(asked_from), _("playlist_create_prompt"), _("playlist_create_title"));
  // No answer means the prompt was cancelled, which ends quietly; a blank title is answered with a
  // message instead.
  if (!answer) return;
  const std::string title = trim_ascii(*answer);
  if (title.empty()) {
    window_->speak(_("playlist_title_required"));
    return;
  }
  window_->speak(_("playlist_creating"));
  const std::string video_id = get_string(item, "id");
  run(
      "PlaylistCreateAndAdd",
      [service, title, video_id]() -> Record {
        // Two requests in one job. When the creation fails or gives no id, its result goes back
        // without "created_playlist_title", and on_create_finished takes the missing key to mean
        // that no playlist was made.
        const Record created = services::create_playlist(service, title);
        const std::string new_id = get_string(created, "id");
        if (!get_bool(created, "ok") || new_id.empty()) return created;
        Record added = services::add_video_to_playlist(service, new_id, video_id);
        const Record* stored_title = find_value(created, "title");
        // Set whether or not the add worked, since the playlist exists either way. The title the
        // service returned is preferred to the one typed.
        added["created_playlist_title"] = stored_title != nullptr ? *stored_title : Record(title);
        return added;
      },
      [](PlaylistController& controller, const Record& result) { controller.on_create_finished(result); });
}

void PlaylistController::on_create_finished(const Record& result) {
  if (!window_->is_alive()) return;
  const std::string title = created_playlist_title(result, fallback_title());
  if (succeeded(result)) {
    // A new playlist has no row whose count could be moved, so the section is marked for loading
    // again instead.
    invalidate_library();
    announce(_("playlist_created_and_added", {{"playlist", title}}));
  } else if (result.is_object() && result.contains("created_playlist_title")) {
    // The playlist exists now though the video is not in it: say both, and let the Library
    // list it.
    invalidate_library();
    // When the sign-in has ended, the message goes out without a reason, and the trim below
    // removes a space this may leave at its end.
    const std::string why = services::sign_in_ended(result) ? std::string() : error_text(result);
    announce(trim_ascii(_("playlist_created_add_failed", {{"playlist", title}, {"error", why}})));
  } else {
    report_failure(result);
  }
}

void PlaylistController::add_video_to_open_playlist_if_visible(
    const std::string& playlist_id_value, const std::string& playlist_title_value, const Record& item,
    const std::optional<std::string>& playlist_item_id) {
  const std::string playlist_id = trim_ascii(playlist_id_value);
  // Only the view of a playlist's contents can gain a row; in other views the add changes nothing
  // in the results list.
  if (playlist_id.empty() || window_->current_view_state() != PLAYLIST_CONTENTS_VIEW) return;
  ui::VideoListCtrl* list = window_->results_list();
  if (list == nullptr) return;
  // A copy, so the list keeps its own rows until the finished set replaces them.
  std::vector<Record> rows = list->media_items();
  // Whether a row holds exactly this text under `key`. It reads `rows` as they are at the time of
  // the call, and both calls come before the new row is added.
  const auto shows = [&](std::string_view key, const std::string& value) {
    for (const Record& row : rows) {
      const Record* found = find_value(row, key);
      if (found != nullptr && found->is_string() && found->get_ref<const std::string&>() == value)
        return true;
    }
    return false;
  };
  // An open playlist is recognised by its rows, so an empty one never is.
  if (!shows("source_collection_id", playlist_id)) return;
  Record new_item = item.is_object() ? clean_media_item_text(item) : Record::object();
  const std::string video_id = trimmed(new_item.value("id", Record()));
  // A video already on show does not get a second row.
  if (video_id.empty() || shows("id", video_id)) return;
  new_item["id"] = video_id;
  // This type, the entry id and the source fields below are what
  // resolve_playlist_item_removal_target asks for, so the new row can be removed like those beside
  // it.
  new_item["type"] = "video";
  if (get_text_if_set(new_item, "url").empty()) {
    new_item["url"] = build_youtube_item_url(Record{{"id", video_id}, {"type", "video"}});
  }
  new_item["playlist_item_id"] = playlist_item_id ? Record(*playlist_item_id) : Record(nullptr);
  new_item["source_collection_type"] = "playlist";
  new_item["source_collection_id"] = playlist_id;
  new_item["source_collection_title"] = trim_ascii(playlist_title_value);
  // The playlist came from the picker, which lists the user's playlists, or it would not have
  // reached this point.
  new_item["source_collection_owned"] = true;
  // Details the row lacks are shown as "not_applicable" rather than left empty.
  for (const char* key : {"duration", "view_count_formatted", "publish_time_formatted"})
    new_item[key] = text_or_na(new_item, key);
  rows.push_back(new_item);

  services::PlaylistManager& manager = window_->playlist_manager();
  // Has to be asked before replace_rows, as in remove_video_from_current_lists; afterwards the
  // answer would no longer describe the old rows.
  const bool was_active_source = manager.owns_active_source(list->play_list_source());
  // The list gets its own copy, because `rows` is still needed to find the playing video and to
  // reload the play order.
  replace_rows(*list, rows);
  const std::optional<std::string> played = window_->playing_video_id_in(rows);
  // The play order is reloaded only when it came from this list and the playing video is among its
  // rows; otherwise it stays as it was.
  if (was_active_source && played && !played->empty()) {
    manager.load_search_results(rows, *played, list->play_list_source(), context_of(new_item));
  }
}

void PlaylistController::invalidate_library() {
  // Marks the playlists section as not loaded, without changing the rows now on show. With no
  // window or no Library panel there is nothing to mark.
  if (ui::LibraryPanel* panel = window_ ? window_->library_panel() : nullptr)
    panel->store().mark_not_loaded(SECTION_PLAYLISTS);
}

void PlaylistController::recount_in_library(const std::string& playlist_id, long long change) {
  ui::LibraryPanel* panel = window_ ? window_->library_panel() : nullptr;
  if (panel == nullptr) return;
  ui::LibrarySectionStore& store = panel->store();
  // The section's stored rows are changed first, on a copy. When none of them is this playlist
  // with a readable count, the visible list is left alone too.
  std::vector<Record> kept = store.items(SECTION_PLAYLISTS);
  bool changed = false;
  // recount stands on the left of the "or" so that it runs for every row; the other way round it
  // would be skipped after the first change.
  for (Record& row : kept) changed = recount(row, playlist_id, change) || changed;
  if (!changed) return;
  store.set_items(SECTION_PLAYLISTS, std::move(kept));
  ui::LibraryListCtrl* list = panel->list();
  // The list shows one section at a time, so its rows are touched only while that is the playlists
  // section.
  if (list == nullptr || panel->current_section() != SECTION_PLAYLISTS) return;
  const std::vector<Record>& rows = list->media_items();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    // Tried on a copy, so that change_item is called only for a row whose count really moves.
    Record copy = rows[row];
    if (recount(copy, playlist_id, change))
      list->change_item(static_cast<long>(row), [&copy](Record& shown) { shown = copy; });
  }
}

// ---- Saving, deleting and removing ------------------------------------------------------

void PlaylistController::toggle_saved(const Record& item_data, wxWindow*) {
  if (!window_) return;
  // Ownership is not required here, unlike for deleting.
  const PlaylistActionTarget target = resolve_playlist_target(item_data, fallback_title());
  if (!target.ok()) {
    window_->speak(_(tr_key(*target.error_key)));
    return;
  }
  // Read before the change: it decides both which action is taken and which message fits. The
  // window does this itself, with no sign-in or other thread.
  const bool is_saved = window_->is_saved_playlist(*target.playlist_id);
  const bool success = is_saved ? window_->remove_saved_playlist(*target.playlist_id)
                                : window_->add_saved_playlist(target.item);
  announce(_(tr_key(saved_playlist_message_key(is_saved, success)), {{"playlist", target.title}}));
  // Done after a failure as well, so the section shows what is really stored.
  window_->reload_library_section(SECTION_SAVED_PLAYLISTS);
}

void PlaylistController::delete_playlist(const Record& item_data, wxWindow* source) {
  if (!window_) return;
  // The last argument asks for a playlist marked "library_owned"; others are refused before the
  // question is put.
  const PlaylistActionTarget target = resolve_playlist_target(item_data, fallback_title(), true);
  if (!target.ok()) {
    window_->speak(_(tr_key(*target.error_key)));
    return;
  }
  const int answer = dialogs_.confirm_delete(window_->dialog_parent(), _("playlist_delete_title"),
                                             _("playlist_delete_confirm", {{"playlist", target.title}}));
  // Anything but a plain yes ends the action, and the sign-in is not asked for until then.
  if (answer != wxID_YES) return;
  const std::string playlist_id = *target.playlist_id;
  when_signed_in([playlist_id, title = target.title, source = WindowToken<wxWindow>(source)](
                     PlaylistController& controller, const Service& service) {
    controller.window_->speak(_("playlist_deleting"));
    controller.run(
        "PlaylistDelete",
        [service, playlist_id] { return Record(services::delete_playlist(service, playlist_id)); },
        [playlist_id, title, source](PlaylistController& self, const Record& result) {
          self.on_deleted(result, playlist_id, title, source.get());
        });
  });
}

void PlaylistController::on_deleted(const Record& result, const std::string& playlist_id,
                                    const std::string& title, wxWindow* source) {
  if (!window_->is_alive()) return;
  if (succeeded(result)) {
    // The rows go at once, and the section is then marked not loaded as well.
    remove_from_lists(playlist_id, source);
    invalidate_library();
    announce(_("playlist_deleted", {{"playlist", title}}));
  } else {
    report_failure(result);
  }
}

void PlaylistController::remove_from_lists(const std::string& playlist_id, wxWindow* source) {
  std::vector<ui::BaseMediaListCtrl*> targets;
  // `source` is null when its window closed meanwhile; the cast then gives null and the list is
  // left out.
  if (auto* list = dynamic_cast<ui::BaseMediaListCtrl*>(source)) targets.push_back(list);
  if (ui::VideoListCtrl* results = window_->results_list()) targets.push_back(results);
  if (ui::LibraryPanel* panel = window_->library_panel()) {
    ui::LibrarySectionStore& store = panel->store();
    // The stored section is changed even when the list shows another one, so the deleted playlist
    // is not there on returning to it.
    store.set_items(SECTION_PLAYLISTS, without_playlist(store.items(SECTION_PLAYLISTS), playlist_id));
    if (panel->list() != nullptr) targets.push_back(panel->list());
  }
  // A list can be here twice, for example when the row was in the results list. The first pass
  // removes the playlist, so the second finds equal sizes and skips it.
  for (ui::BaseMediaListCtrl* list : targets) {
    std::vector<Record> kept = without_playlist(list->media_items(), playlist_id);
    // A list that does not show the playlist keeps its rows and selection.
    if (kept.size() == list->media_items().size()) continue;
    replace_rows(*list, std::move(kept));
  }
}

void PlaylistController::remove_video(const Record& item_data, wxWindow* source) {
  if (!window_) return;
  const PlaylistItemRemovalTarget target = resolve_playlist_item_removal_target(item_data, fallback_title());
  if (!target.ok()) {
    window_->speak(_(tr_key(*target.error_key)));
    return;
  }
  const int answer =
      dialogs_.ask_remove(window_->dialog_parent(), _("playlist_remove_video_title"),
                          _("playlist_remove_video_confirm",
                            {{"title", target.video_title}, {"playlist", target.playlist_title}}));
  if (answer != wxID_YES) return;
  when_signed_in([target, source = WindowToken<wxWindow>(source)](PlaylistController& controller,
                                                                  const Service& service) {
    // A further page of the open playlist fetched before the removal must not bring the entry
    // back; the cancel also gives the paging and the search controls back.
    controller.window_->cancel_pending_requests();
    controller.window_->speak(_("playlist_removing_video"));
    // The entry id names one place in the playlist, not the video, so a video listed twice loses
    // only the chosen entry.
    const std::string entry_id = *target.playlist_item_id;
    controller.run(
        "PlaylistVideoRemove",
        [service, entry_id] { return Record(services::delete_playlist_item(service, entry_id)); },
        [target, source](PlaylistController& self, const Record& result) {
          self.on_video_removed(result, target, source.get());
        });
  });
}

void PlaylistController::on_video_removed(const Record& result, const PlaylistItemRemovalTarget& target,
                                          wxWindow* source) {
  if (!window_->is_alive()) return;
  if (succeeded(result)) {
    // The playlist id may be none even for an accepted target. The details and the count are then
    // left alone, but the row is still removed below.
    if (target.playlist_id) {
      window_->invalidate_playlist_details(*target.playlist_id);
      recount_in_library(*target.playlist_id, -1);
    }
    remove_video_from_current_lists(*target.playlist_item_id, source);
    announce(_("playlist_removed_video", {{"playlist", target.playlist_title}}));
  } else {
    report_failure(result);
  }
}

void PlaylistController::remove_video_from_current_lists(const std::string& playlist_item_id,
                                                         wxWindow* source) {
  std::vector<ui::BaseMediaListCtrl*> targets;
  if (auto* list = dynamic_cast<ui::BaseMediaListCtrl*>(source)) targets.push_back(list);
  if (ui::VideoListCtrl* results = window_->results_list()) targets.push_back(results);
  // Keeps a list that is both the source and the results list from being handled twice.
  std::set<ui::BaseMediaListCtrl*> seen;
  services::PlaylistManager& manager = window_->playlist_manager();
  for (ui::BaseMediaListCtrl* list : targets) {
    if (!seen.insert(list).second) continue;
    std::vector<Record> kept;
    for (const Record& row : list->media_items()) {
      // Matched by entry id, so another row with the same video stays.
      const Record* entry = find_value(row, "playlist_item_id");
      if (entry != nullptr && entry->is_string() && entry->get_ref<const std::string&>() == playlist_item_id)
        continue;
      kept.push_back(row);
    }
    if (kept.size() == list->media_items().size()) continue;
    // Asked before the rows change: replacing them ends the play model's hold on the list.
    const bool owned = manager.owns_active_source(list->play_list_source());
    replace_rows(*list, kept);
    // When playback runs from another list, its order is not touched.
    if (!owned) continue;
    // Unlike after an add, the play order is reloaded even when the playing video is no longer
    // among the rows: its id is then empty. With no rows left there is no first row to take a
    // context from, so null is passed.
    const std::optional<std::string> played = window_->playing_video_id_in(kept);
    manager.load_search_results(kept, played.value_or(""), list->play_list_source(),
                                kept.empty() ? Record(nullptr) : context_of(kept.front()));
  }
}

}  // namespace vt::app
