// SPDX-License-Identifier: MIT
// The Sessions page: the saved playback sessions in their list, a line that counts them and six
// buttons (save the current playback, restore, delete, export, import, delete all). The page
// only shows and hands on: every command is the sessions controller's.
#pragma once

#include <wx/panel.h>

#include <optional>
#include <vector>

#include "base/json.h"
#include "ui/lists/selectable_list.h"
#include "ui/lists/sessions_list_ctrl.h"

class wxButton;
class wxStaticText;

namespace vt::ui {

/// What the Sessions page asks of the program (the sessions controller). GUI thread.
class SessionsPageHost : public SessionListCommands {
 public:
  /// Every saved session, most recently saved first; none when they could not be read (the
  /// host has said so).
  [[nodiscard]] virtual std::optional<std::vector<Record>> saved_sessions() = 0;
  virtual void save_current_from_prompt() = 0;
  virtual void import_saved() = 0;
  virtual void clear_saved() = 0;
};

class SessionsPanel final : public wxPanel, public ListPage {
 public:
  SessionsPanel(wxWindow* parent, SessionsPageHost& host);

  // ListPage
  /// Reads the sessions again and shows them with their count; a failed read changes nothing.
  void PopulateList() override;
  [[nodiscard]] SelectableList* GetListCtrl() override { return sessions_list_ctrl; }

  SessionsListCtrl* sessions_list_ctrl = nullptr;
  wxStaticText* info_label = nullptr;
  wxButton* save_btn = nullptr;
  wxButton* restore_btn = nullptr;
  wxButton* delete_btn = nullptr;
  wxButton* export_btn = nullptr;
  wxButton* import_btn = nullptr;
  wxButton* clear_btn = nullptr;

 private:
  void init_ui();

  SessionsPageHost& host_;
};

/// The Sessions page of the main window when `port` (what runs its commands) is a page host;
/// null otherwise (a window built for a test without a sessions controller has no such page).
template <class Port>
[[nodiscard]] wxWindow* make_sessions_page(wxWindow* parent, Port* port) {
  auto* host = dynamic_cast<SessionsPageHost*>(port);
  return host != nullptr ? new SessionsPanel(parent, *host) : nullptr;
}

}  // namespace vt::ui
