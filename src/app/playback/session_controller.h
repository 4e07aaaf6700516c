// SPDX-License-Identifier: MIT
// Named playback sessions and the two backup files: saving the current playback (or the queue)
// under a name the user gives, restoring, deleting and clearing saved sessions, and exporting
// and importing the sessions and the queue as JSON files. Every outcome is one spoken message;
// file and database failures are logged and spoken, never left to unwind through the toolkit.
//
// A session or a queue from a file is checked before it is kept: a session whose snapshot is not
// one this program could have written is skipped and counted, never stored or restored.
#pragma once

#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/playback/session_port.h"
#include "base/clock.h"
#include "base/json.h"
#include "platform/atomic_file.h"
#include "ui/dialogs/file_choice.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/panels/sessions_panel.h"

class wxWindow;

namespace vt::persistence {
class DataManager;
}

namespace vt::app {

class MainFrame;

/// The file names the save dialogs propose.
inline constexpr std::string_view SESSIONS_BACKUP_FILE_NAME = "Vellumtide sessions.json";
inline constexpr std::string_view QUEUE_BACKUP_FILE_NAME = "Vellumtide queue.json";

/// The proposed name of a session of `state`: its current item's title, cleaned (not trimmed),
/// else `dated_fallback`.
[[nodiscard]] std::string current_session_default_name(const std::optional<Record>& state,
                                                       const std::string& dated_fallback);

/// The controller's seams; an empty one gets the program's own.
struct SessionControllerHooks {
  /// The text-entry dialog: the text after OK (possibly empty), none otherwise.
  std::function<std::optional<std::string>(wxWindow* parent, const std::string& message,
                                           const std::string& title, const std::string& value)>
      prompt_text;
  /// A Yes/No question with No as the default button, showing `icon`: wxID_YES to go on.
  std::function<int(wxWindow* parent, const std::string& title, const std::string& message,
                    ui::MessageIcon icon)>
      ask_yes_no;
  /// The file dialog: the chosen path, none when the user does not confirm.
  std::function<std::optional<std::string>(wxWindow* parent, const ui::FileChoice& choice)> choose_file;
  /// Where the dated session names read the time.
  std::shared_ptr<const Clock> clock;
  /// Lets tests fail a step of a file write.
  platform::WriteFaultHook write_fault;
};

class SessionController final : public SessionPort, public ui::SessionsPageHost {
 public:
  explicit SessionController(std::shared_ptr<persistence::DataManager> data,
                             SessionControllerHooks hooks = {});

  /// The main window, once it exists; before, and once it is gone, nothing happens.
  void attach(MainFrame* frame) { frame_ = frame; }

  // SessionPort (and the Sessions page's commands)
  [[nodiscard]] std::optional<Record> get_selected() override;
  void save_current_from_prompt() override;
  /// Refused while the queue is empty; the session holds the whole snapshot, not the queue alone.
  void save_queue_from_prompt() override;
  void restore_selected() override;
  void delete_selected() override;
  void clear_saved() override;
  void export_saved() override;
  void import_saved() override;
  void export_queue() override;
  void import_queue() override;
  void populate_list() override;

  // ui::SessionsPageHost
  [[nodiscard]] std::optional<std::vector<Record>> saved_sessions() override;

 private:
  void prompt_and_save(const Record& state, const std::string& default_name);
  [[nodiscard]] std::string dated_text() const;
  [[nodiscard]] std::optional<std::string> choose_file(std::string_view title_key, bool save,
                                                       std::string_view default_file);
  /// Runs `command`; an exception is logged with `log_text` and `failure_key` is spoken.
  void guarded(std::string_view log_text, std::string_view failure_key, const std::function<void()>& command);
  void speak(const std::string& message);

  std::shared_ptr<persistence::DataManager> data_;
  SessionControllerHooks hooks_;
  wxWeakRef<MainFrame> frame_;
};

}  // namespace vt::app
