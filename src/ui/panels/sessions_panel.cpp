// SPDX-License-Identifier: MIT
#include "ui/panels/sessions_panel.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <functional>

#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "ui/panels/page_title.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace vt::ui {

// Builds the page of saved sessions and passes its six button commands straight to the host. The
// page holds no session data: PopulateList asks the host for the sessions, gives them to the list
// and rewrites the count line. Construction does not fill the list, so that call has to follow
// before any row shows. The host is kept by reference, also inside the button handlers, and must
// outlive the page.
SessionsPanel::SessionsPanel(wxWindow* parent, SessionsPageHost& host) : wxPanel(parent), host_(host) {
  init_ui();
}

void SessionsPanel::init_ui() {
  set_accessible_name(this, _("sessions_panel_label"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxStaticText* title = add_page_title(this, sizer, _("sessions_panel_label"), wxALL, 5);
  sessions_list_ctrl = new SessionsListCtrl(this, host_);
  sizer->Add(sessions_list_ctrl, 1, wxEXPAND | wxALL, 5);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  info_label = new wxStaticText(this, wxID_ANY, to_wx(_("sessions_empty_hint")));
  bottom->Add(info_label, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // The command is taken by value and moved into the handler, so it lives as long as the button's
  // binding, well after this function has returned.
  const auto button = [this, bottom](std::string_view label_key, std::function<void()> command) {
    auto* created = new wxButton(this, wxID_ANY, to_wx(_(label_key)));
    created->Bind(wxEVT_BUTTON, [command = std::move(command)](wxCommandEvent&) { command(); });
    bottom->Add(created, 0, wxALL, 5);
    return created;
  };
  save_btn = button(tr_key("sessions_save_current"), [this] { host_.save_current_from_prompt(); });
  restore_btn = button(tr_key("sessions_restore"), [this] { host_.restore_selected(); });
  delete_btn = button(tr_key("sessions_delete"), [this] { host_.delete_selected(); });
  export_btn = button(tr_key("sessions_export"), [this] { host_.export_saved(); });
  import_btn = button(tr_key("sessions_import"), [this] { host_.import_saved(); });
  clear_btn = button(tr_key("sessions_clear_all"), [this] { host_.clear_saved(); });
  sizer->Add(bottom, 0, wxEXPAND);
  SetSizer(sizer);
  // All six buttons must exist by now so that they get letters in the same pass as the title,
  // whose letter then goes to the list.
  apply_mnemonics_to_window(this);
  give_title_key_to_list(title, sessions_list_ctrl, _("accessible_sessions_list"));
}

void SessionsPanel::PopulateList() {
  std::optional<std::vector<Record>> sessions = host_.saved_sessions();
  // A missing answer leaves the rows and the count line as they were; an empty vector goes on and
  // clears them.
  if (!sessions) return;
  // Counted before the vector is handed over with std::move, after which its size can no longer be
  // relied on.
  const std::size_t count = sessions->size();
  if (sessions_list_ctrl != nullptr) sessions_list_ctrl->update_sessions(std::move(*sessions));
  const std::string hint = count > 0
                               ? counted(tr_key("sessions_count_hint"), tr_key("sessions_count_hint_one"),
                                         static_cast<long long>(count))
                               : _("sessions_empty_hint");
  // SetLabelText shows the text literally, so an "&" in it would not turn into an Alt key.
  if (info_label != nullptr) info_label->SetLabelText(to_wx(hint));
  Layout();
}

}  // namespace vt::ui
