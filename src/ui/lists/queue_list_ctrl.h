// SPDX-License-Identifier: MIT
// The Queue page's list: the play queue, one row per queued video, numbered. It is the shared
// media list with its own columns and keys: Enter plays a row (Shift+Enter as audio) without
// making the queue the current list, Delete removes it, Ctrl+C clears the queue, Alt+Up and
// Alt+Down move a row. Removing, clearing and moving go to the page that holds the list.
#pragma once

#include <wx/defs.h>

#include <functional>
#include <string>

#include "ui/lists/base_media_list_ctrl.h"

namespace vt::ui {

/// What the list asks of the page that holds it (its parent window).
class QueueListCommands {
 public:
  virtual ~QueueListCommands() = default;
  virtual void RemoveFromQueue(long index) = 0;
  /// `direction`: -1 up, +1 down.
  virtual void MoveQueueItem(long index, int direction) = 0;
  virtual void ClearQueue() = 0;
};

class QueueListCtrl final : public BaseMediaListCtrl {
 public:
  /// Whether a modifier key is held now (the toolkit's keyboard state, or a test's answer): for
  /// a double click, which carries no modifiers. A key reads those it was pressed with.
  using KeyStateReader = std::function<bool(wxKeyCode key)>;

  QueueListCtrl(wxWindow* parent, wxWindowID list_id, MediaListOwner& main_frame_ref,
                const std::string& accessible_name = {});

  [[nodiscard]] std::string OnGetItemText(long row, long column) const override;

  /// Tests say which modifiers are held; empty: the toolkit's keyboard state.
  void set_key_state_reader(KeyStateReader reader);

 private:
  void on_char_hook(wxKeyEvent& event);
  void on_item_activated(wxDataViewEvent& event);
  /// Plays `row` through the main window, this list as its source; false for no such row.
  bool play_row(long row, bool as_audio);
  [[nodiscard]] bool held(wxKeyCode key) const;
  [[nodiscard]] QueueListCommands* commands() const;

  KeyStateReader key_state_;
};

}  // namespace vt::ui
