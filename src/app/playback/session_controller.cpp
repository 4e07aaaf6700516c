// SPDX-License-Identifier: MIT
#include "app/playback/session_controller.h"

#include "app/main_frame.h"
#include "app/playback/playback_state.h"
#include "base/errors.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "persistence/sessions_backup_file.h"
#include "services/playback/playlist_navigation.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/dialogs/text_entry.h"
#include "utils/error_logger.h"
#include "utils/queue_backup.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

// Runs the commands on named sessions and on the backup files of sessions and queue. Snapshots
// come from the main window and are stored through the data manager; a stored one is checked again
// before it is restored, an imported one before it is kept. The window is held weakly and tested
// again after prompts and file dialogs, during which it may close. `ran` logs exceptions, and
// `guarded` also speaks a failure text. `part` gives a shared empty object for a missing or
// non-object value, so lookups can be chained without null tests.
const Record& part(const Record& record, const char* key) {
  static const Record empty = Record::object();
  const Record* value = find_value(record, key);
  return value != nullptr && value->is_object() ? *value : empty;
}

/// A session's name for a message; "not_applicable" when it has none.
std::string spoken_name(const Record& session) {
  const std::string name = get_text_if_set(session, "name");
  return name.empty() ? _("not_applicable") : name;
}

/// What an import keeps of a sessions backup: each session whose snapshot passes the check, with
/// the checked snapshot in place of the file's; the others are counted.
struct SessionsImportPlan {
  Record backup;
  std::int64_t skipped = 0;
};

// Works on a copy, so the record read from the file stays as it was. With three sessions, one
// unnamed and one whose snapshot is refused, the plan holds one session and `skipped` is 2.
SessionsImportPlan plan_sessions_import(const Record& backup) {
  SessionsImportPlan plan{backup, 0};
  Record* sessions =
      plan.backup.is_object() && plan.backup.contains("sessions") ? &plan.backup["sessions"] : nullptr;
  // A backup without a "sessions" array is returned unchanged with nothing counted as skipped;
  // what becomes of it is left to the import itself.
  if (sessions == nullptr || !sessions->is_array()) return plan;
  Record kept = Record::array();
  for (Record& element : *sessions) {
    const Record* payload = find_value(element, "payload");
    const Record* name = find_value(element, "name");
    // A name that is empty after cleaning counts as no name.
    const bool named = name != nullptr && !persistence::clean_session_name(*name).empty();
    CheckedSnapshot checked = payload != nullptr
                                  ? check_playback_snapshot(*payload)
                                  : CheckedSnapshot{std::nullopt, "the session has no snapshot"};
    // When both the name and the snapshot fail, the log gives the missing name as the reason.
    if (!named || !checked.snapshot) {
      ++plan.skipped;
      ErrorLogger::warning("A session of the imported backup was skipped: " +
                           (named ? checked.problem : std::string("it has no name")));
      continue;
    }
    // `payload` points into `element`, so it must not be read after this assignment.
    element["payload"] = std::move(*checked.snapshot);
    kept.push_back(std::move(element));
  }
  *sessions = std::move(kept);
  return plan;
}

/// Runs `work`; false, with the error logged as `log_text`, when it throws.
bool ran(std::string_view log_text, const std::function<void()>& work) {
  // Catches exceptions of every type. The logger is called inside the handler, while the exception
  // is still the current one.
  try {
    work();
    return true;
  } catch (...) {
    ErrorLogger::exception(log_text);
    return false;
  }
}

}  // namespace

// Offers the current item's title as the session name. Without a state, without a title, or with a
// title that cleans to an empty text, the dated name is used.
std::string current_session_default_name(const std::optional<Record>& state,
                                         const std::string& dated_fallback) {
  const Record* title = state ? find_value(part(*state, "current"), "title") : nullptr;
  const std::string text = clean_display_string(title != nullptr ? *title : Record(nullptr));
  return text.empty() ? dated_fallback : text;
}

SessionController::SessionController(std::shared_ptr<persistence::DataManager> data,
                                     SessionControllerHooks hooks)
    : data_(std::move(data)), hooks_(std::move(hooks)) {
  // Empty hooks are filled in here, so the methods call them without a test. `write_fault` is left
  // as given and only passed on to the file writer.
  if (!hooks_.prompt_text) hooks_.prompt_text = ui::prompt_text;
  if (!hooks_.ask_yes_no) hooks_.ask_yes_no = ui::confirm_localized;
  if (!hooks_.choose_file) hooks_.choose_file = ui::choose_file;
  if (!hooks_.clock) hooks_.clock = system_clock();
}

void SessionController::speak(const std::string& message) {
  if (frame_) frame_->speak(message);
}

std::string SessionController::dated_text() const {
  // Precise to the minute, so two default names made within one minute carry the same text.
  return format_time_text(hooks_.clock->local_now(), "%Y-%m-%d %H:%M");
}

void SessionController::guarded(std::string_view log_text, std::string_view failure_key,
                                const std::function<void()>& command) {
  // A command that speaks its own refusal and returns counts as having run, so the general failure
  // text is not added to it.
  if (!ran(log_text, command)) speak(_(failure_key));
}

// Named sessions.

std::optional<Record> SessionController::get_selected() {
  auto* page = frame_ ? dynamic_cast<ui::SessionsPanel*>(frame_->built_page("sessions")) : nullptr;
  // A page already marked for deletion still exists for a while and is treated as absent. None
  // therefore covers a missing window or page as well as a missing selection.
  if (page == nullptr || page->IsBeingDeleted() || page->sessions_list_ctrl == nullptr) return std::nullopt;
  return page->sessions_list_ctrl->get_selected_session();
}

void SessionController::populate_list() {
  auto* page = frame_ ? dynamic_cast<ui::SessionsPanel*>(frame_->built_page("sessions")) : nullptr;
  if (page != nullptr && !page->IsBeingDeleted()) page->PopulateList();
}

std::optional<std::vector<Record>> SessionController::saved_sessions() {
  // Stays none when the read throws, since the assignment is then not reached. The caller can so
  // tell a failed read from an empty list.
  std::optional<std::vector<Record>> sessions;
  guarded("Failed to read playback sessions", tr_key("sessions_database_failed"),
          [&] { sessions = data_->get_playback_sessions(); });
  return sessions;
}

void SessionController::save_current_from_prompt() {
  if (!frame_) return;
  const std::optional<Record> state = frame_->build_current_playback_state();
  if (!state || state->empty()) {
    speak(_("sessions_nothing_to_save"));
    return;
  }
  const std::string fallback = _("sessions_default_name", {{"date", dated_text()}});
  prompt_and_save(*state, current_session_default_name(state, fallback));
}

void SessionController::save_queue_from_prompt() {
  if (!frame_) return;
  // The queue is tested on its own because a snapshot can also exist for a current item or list
  // while the queue is empty.
  if (frame_->playlist_manager().get_queue_length() == 0) {
    speak(_("queue_nothing_to_save"));
    return;
  }
  const std::optional<Record> state = frame_->build_current_playback_state();
  if (!state || state->empty()) {
    speak(_("queue_nothing_to_save"));
    return;
  }
  prompt_and_save(*state, _("queue_default_session_name", {{"date", dated_text()}}));
}

void SessionController::prompt_and_save(const Record& state, const std::string& default_name) {
  const std::optional<std::string> value =
      hooks_.prompt_text(frame_.get(), _("sessions_name_prompt"), _("sessions_name_title"), default_name);
  // A cancelled prompt ends silently, while a blank name is answered with a message.
  if (!value || !frame_) return;
  // Stripped before the test, so a name made only of spaces is refused like an empty one.
  const std::string name(utf8::strip(*value));
  if (name.empty()) {
    speak(_("sessions_name_required"));
    return;
  }
  // Starts as false, so an exception and a refusal by the data manager lead to the same message
  // below. `guarded` would speak on its own as well, and the failure would be announced twice.
  bool saved = false;
  (void)ran("Failed to save playback session", [&] { saved = data_->save_playback_session(name, state); });
  if (!saved) {
    speak(_("sessions_save_failed"));
    return;
  }
  speak(_("sessions_saved", {{"name", name}}));
  populate_list();
}

void SessionController::restore_selected() {
  if (!frame_) return;
  const std::optional<Record> session = get_selected();
  if (!session) {
    speak(_("sessions_none_selected"));
    return;
  }
  // A stored session may have come from a file an older version imported unchecked.
  const CheckedSnapshot checked = check_playback_snapshot(part(*session, "payload"));
  // A session without a "payload" object arrives here as an empty record, which is refused because
  // it has no version. The reason goes to the log; the user hears only the general failure.
  if (!checked.snapshot) {
    ErrorLogger::warning("A saved session was not restored: " + checked.problem);
    speak(_("sessions_restore_failed"));
    return;
  }
  // Restores the checked copy, not the stored payload, so unknown keys and unbounded values do not
  // get through.
  const bool restored = frame_->restore_playback_state(*checked.snapshot);
  speak(restored ? _("sessions_restored", {{"name", spoken_name(*session)}}) : _("sessions_restore_failed"));
}

void SessionController::delete_selected() {
  if (!frame_) return;
  const std::optional<Record> session = get_selected();
  if (!session) {
    speak(_("sessions_none_selected"));
    return;
  }
  const std::string name = spoken_name(*session);
  if (hooks_.ask_yes_no(frame_.get(), _("sessions_delete_title"),
                        _("sessions_delete_confirm", {{"name", name}}),
                        ui::MessageIcon::question) != wxID_YES ||
      !frame_) {
    return;
  }
  const Record* id = find_value(*session, "id");
  bool deleted = false;
  (void)ran("Failed to delete playback session", [&] {
    // The tests run from left to right: only an id that is present and an integer is converted and
    // passed on. Otherwise `deleted` stays false and the failure is spoken.
    deleted =
        id != nullptr && id->is_number_integer() && data_->delete_playback_session(id->get<std::int64_t>());
  });
  if (!deleted) {
    speak(_("sessions_delete_failed"));
    return;
  }
  speak(_("sessions_deleted", {{"name", name}}));
  populate_list();
}

void SessionController::clear_saved() {
  if (!frame_) return;
  // Reading, asking and clearing all run inside the guard. If the clearing throws, the success
  // message and the refill are skipped and the failure text is spoken instead.
  guarded("Failed to clear playback sessions", tr_key("sessions_database_failed"), [&] {
    const std::size_t count = data_->get_playback_sessions().size();
    if (count == 0) {
      speak(_("sessions_no_saved"));
      return;
    }
    // Every session goes: the warning box.
    if (hooks_.ask_yes_no(frame_.get(), _("sessions_clear_title"),
                          counted(tr_key("sessions_clear_confirm"), tr_key("sessions_clear_confirm_one"),
                                  static_cast<long long>(count)),
                          ui::MessageIcon::warning) != wxID_YES ||
        !frame_) {
      return;
    }
    (void)data_->clear_playback_sessions();
    speak(_("sessions_cleared"));
    populate_list();
  });
}

// Backup files.

std::optional<std::string> SessionController::choose_file(std::string_view title_key, bool save,
                                                          std::string_view default_file) {
  // The file filter follows from the prefix of the title key: "sessions_export_dialog_title" gets
  // the sessions filter, "queue_import_dialog_title" the queue one. A key with a new prefix would
  // get the queue filter too.
  const std::string filter =
      title_key.starts_with("sessions_") ? _("sessions_backup_filter") : _("queue_backup_filter");
  const ui::FileChoice choice{_(title_key), filter, save, std::string(default_file)};
  std::optional<std::string> path = hooks_.choose_file(frame_.get(), choice);
  // A closed window, a cancelled dialog and an empty path all become none, so callers test once
  // and may then use both the path and `frame_`.
  if (!frame_ || !path || path->empty()) return std::nullopt;
  return path;
}

void SessionController::export_saved() {
  if (!frame_) return;
  const std::string log_text = "Failed to export playback sessions";
  guarded(log_text, tr_key("sessions_export_failed"), [&] {
    const std::size_t count = data_->get_playback_sessions().size();
    if (count == 0) {
      speak(_("sessions_no_saved"));
      return;
    }
    const auto path = choose_file(tr_key("sessions_export_dialog_title"), true, SESSIONS_BACKUP_FILE_NAME);
    if (!path) return;
    const auto written =
        persistence::write_backup_file(*path, data_->export_playback_sessions(), hooks_.write_fault);
    // The writer reports this failure in its result. Throwing it here takes it to `guarded`, which
    // logs and speaks it.
    if (!written.backup) throw Error(ErrorKind::Io, written.error);
    speak(_("sessions_exported", {{"count", static_cast<std::int64_t>(count)}}));
  });
}

void SessionController::import_saved() {
  if (!frame_) return;
  // Chosen outside the guard: a cancelled dialog returns before anything is read or spoken.
  const auto path = choose_file(tr_key("sessions_import_dialog_title"), false, {});
  if (!path) return;
  guarded("Failed to import playback sessions", tr_key("sessions_import_failed"), [&] {
    const persistence::BackupFileRead read =
        persistence::read_backup_file(*path, persistence::MAX_SESSIONS_BACKUP_BYTES);
    if (!read.value) throw Error(read.content_error ? ErrorKind::Parse : ErrorKind::Io, read.error);
    // The snapshots are checked before the data manager sees the backup, so it is handed only
    // sessions that passed.
    const SessionsImportPlan plan = plan_sessions_import(*read.value);
    const persistence::SessionsImport imported = data_->import_playback_sessions(plan.backup);
    // Also reached when every session of the file was skipped, as the list handed over is then
    // empty.
    if (imported.imported <= 0) {
      speak(_("sessions_import_invalid"));
      return;
    }
    populate_list();
    const auto count = static_cast<std::int64_t>(imported.kept);
    // The text form depends on the number skipped, not on the number kept: with 4 kept and 1
    // skipped, the "_one" key is used and both numbers are filled in.
    const std::string skipped_key = plural_key(tr_key("sessions_imported_skipped"),
                                               tr_key("sessions_imported_skipped_one"), plan.skipped);
    std::string said = plan.skipped > 0 ? _(skipped_key, {{"count", count}, {"skipped", plan.skipped}})
                                        : _("sessions_imported", {{"count", count}});
    // A full list takes no imported session in place of the user's own: the user hears why.
    if (imported.left_out > 0)
      said += " " + counted(tr_key("sessions_import_list_full"), tr_key("sessions_import_list_full_one"),
                            imported.left_out, {{"left_out", imported.left_out}});
    speak(said);
  });
}

void SessionController::export_queue() {
  if (!frame_) return;
  if (frame_->playlist_manager().get_queue_length() == 0) {
    speak(_("queue_nothing_to_save"));
    return;
  }
  const auto path = choose_file(tr_key("queue_export_dialog_title"), true, QUEUE_BACKUP_FILE_NAME);
  if (!path) return;
  guarded("Failed to export queue", tr_key("queue_export_failed"), [&] {
    // Read once, after the file dialog, so the file and the spoken count describe the same
    // entries.
    const std::vector<Record> items = frame_->playlist_manager().get_queue();
    const auto written = persistence::write_backup_file(*path, build_queue_backup(items), hooks_.write_fault);
    if (!written.backup) throw Error(ErrorKind::Io, written.error);
    speak(counted(tr_key("queue_exported"), tr_key("queue_exported_one"),
                  static_cast<long long>(items.size())));
  });
}

void SessionController::import_queue() {
  if (!frame_) return;
  const auto path = choose_file(tr_key("queue_import_dialog_title"), false, {});
  if (!path) return;
  guarded("Failed to import queue", tr_key("queue_import_failed"), [&] {
    const persistence::BackupFileRead read = persistence::read_backup_file(*path, MAX_QUEUE_BACKUP_BYTES);
    // Only a failure to read the file leaves here, to be spoken as a failed import. Unusable
    // content goes on to the `try` below and gets its own message.
    if (!read.value && !read.content_error) throw Error(ErrorKind::Io, read.error);
    QueueBackupItems backup;
    try {
      if (!read.value) throw Error(ErrorKind::Parse, read.error);
      backup = read_queue_backup(*read.value);
    } catch (const Error& error) {
      // Errors of other kinds are passed on unchanged to `guarded`. For a parse error the function
      // returns before `set_queue`, so the present queue stays as it is.
      if (error.kind() != ErrorKind::Parse) throw;
      ErrorLogger::warning(std::string("A queue backup was not imported: ") + error.what());
      speak(_("queue_import_invalid"));
      return;
    }
    // Counted before the items are moved into the queue; afterwards the vector's size could no
    // longer be relied on.
    const auto count = static_cast<std::int64_t>(backup.items.size());
    frame_->playlist_manager().set_queue(std::move(backup.items));
    // The cast gives null when the Queue page has not been built, and the refill is then skipped.
    if (auto* queue_page = dynamic_cast<ui::ListPage*>(frame_->built_page("queue")))
      queue_page->PopulateList();
    frame_->update_status_bar();
    // With `over_limit` at 0 the plain text is spoken; with 3, for instance, the limited one,
    // which also names the limit. In both, `count` is the number of items taken.
    speak(backup.over_limit > 0
              ? counted(tr_key("queue_imported_limited"), tr_key("queue_imported_limited_one"), count,
                        {{"limit", static_cast<std::int64_t>(MAX_QUEUE_BACKUP_ITEMS)}})
              : counted(tr_key("queue_imported"), tr_key("queue_imported_one"), count));
  });
}

}  // namespace vt::app
