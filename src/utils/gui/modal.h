// SPDX-License-Identifier: MIT
// The one way the program shows a dialog modally, message boxes included. A test puts an
// answerer in its place, so a window test never waits in a modal loop for a user who is not
// there.
#pragma once

#include <functional>
#include <string>

class wxDialog;

namespace vt {

/// Answers a modal dialog in place of the user: it gets the dialog as built (it may fill its
/// fields) and returns the id that ends it.
using ModalAnswerer = std::function<int(wxDialog& dialog)>;

/// Says a text in the program's own speech.
using ChooserAnnouncer = std::function<void(const std::string& text)>;

/// Shows `dialog` modally and returns the id that ended it; while an answerer is in place, the
/// answerer's id, and no modal loop runs. An open or folder chooser of the toolkit is heard by
/// its title as it opens. A native message box (every message and question of the program, and
/// every error box) is named by its title and keeps the keyboard focus from the moment it takes
/// it: the window under it cannot take the focus back as it opens, which would cut the screen
/// reader's reading of it for good. GUI thread only.
[[nodiscard]] int show_modal(wxDialog& dialog);

/// Puts `announcer` in place to say the title of each open or folder chooser `show_modal`
/// opens, which the screen reader may leave unsaid; returns the one replaced.
ChooserAnnouncer set_chooser_announcer(ChooserAnnouncer announcer);

/// Puts `answerer` in place (an empty one restores the modal loop); returns the one replaced.
ModalAnswerer set_modal_answerer(ModalAnswerer answerer);

/// An answerer in place for one scope; the one before comes back when it ends.
class ScopedModalAnswerer {
 public:
  explicit ScopedModalAnswerer(ModalAnswerer answerer) : previous_(set_modal_answerer(std::move(answerer))) {}
  ~ScopedModalAnswerer() { set_modal_answerer(std::move(previous_)); }
  ScopedModalAnswerer(const ScopedModalAnswerer&) = delete;
  ScopedModalAnswerer& operator=(const ScopedModalAnswerer&) = delete;

 private:
  ModalAnswerer previous_;
};

}  // namespace vt
