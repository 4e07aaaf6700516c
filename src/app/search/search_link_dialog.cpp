// SPDX-License-Identifier: MIT
// The question asked about a link typed into the search box.
#include <memory>

#include "app/search/search_link_actions.h"
#include "core/translations.h"
#include "ui/dialogs/message_dialogs.h"
#include "utils/gui/modal.h"
#include "utils/gui/stock_labels.h"

namespace vt::app {

// Blocks until the dialog is answered, then maps the wx button id to an ACTION_ text, so
// start_search never handles the ids.
std::string ask_search_link_action(wxWindow* parent, const SearchLinkIntent& intent) {
  const bool video = intent.item_type == "video";
  std::vector<ui::DialogButton> buttons{{wxID_YES, _(link_open_label_key(intent.item_type))}};
  // Only a video offers audio: its dialog has four buttons, one for a playlist or channel three.
  if (video) buttons.push_back({wxID_NO, _("menu_play_audio")});
  buttons.push_back({wxID_APPLY, _("search_link_show_results")});
  buttons.push_back({wxID_CANCEL, stock_label(wxID_CANCEL)});
  // wxWidgets wants top-level windows ended with Destroy(), not delete; as the deleter it runs on
  // every way out, exceptions included.
  const auto destroy = [](wxDialog* dialog) { dialog->Destroy(); };
  std::unique_ptr<ui::LocalizedMessageDialog, decltype(destroy)> dialog(
      new ui::LocalizedMessageDialog(parent, _("search_link_title"), _(link_question_key(intent.item_type)),
                                     std::move(buttons)),
      destroy);
  const int answer = show_modal(*dialog);
  if (answer == wxID_YES) return std::string(ACTION_OPEN);
  if (answer == wxID_NO && video) return std::string(ACTION_OPEN_AUDIO);
  if (answer == wxID_APPLY) return std::string(ACTION_RESULTS);
  // Any other answer counts as cancel, so start_search neither opens the link nor searches.
  return std::string(ACTION_CANCEL);
}

}  // namespace vt::app
