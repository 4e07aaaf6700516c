// SPDX-License-Identifier: MIT
#include "ui/dialogs/player/audio_devices.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/strings.h"
#include "core/translations.h"
#include "ui/dialogs/dialog_support.h"
#include "utils/audio_manager.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"

namespace vt::ui {

std::string audio_device_display_name(const Record& device) { return audio::display_name(device); }

AudioDeviceDialog::AudioDeviceDialog(wxWindow* parent, std::vector<Record> devices,
                                     std::optional<std::string> current_device)
    : wxDialog(parent, wxID_ANY, to_wx(_("player_audio_devices_title")), wxDefaultPosition, wxSize(520, 360),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      devices_(std::move(devices)) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const std::string list_name = _("player_audio_devices_list");
  auto* label = new wxStaticText(panel, wxID_ANY, label_text(list_name));
  sizer->Add(label, 0, wxALL, 10);
  device_list = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  device_list->SetName(to_wx(list_name));
  label_control(list_name, device_list);
  int preselect = 0;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    device_list->Append(to_wx(audio_device_display_name(devices_[i])));
    // No stop at a match: with two devices of that name the later one is highlighted.
    if (current_device && devices_[i].is_object() && get_string(devices_[i], "name") == *current_device) {
      preselect = static_cast<int>(i);
    }
  }
  if (device_list->GetCount() > 0) device_list->SetSelection(preselect);
  sizer->Add(device_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

  const auto [select, close] = add_select_close_buttons(panel, sizer, wxALIGN_RIGHT);
  select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choose(); });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_with(wxID_CANCEL); });
  device_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { choose(); });
  Bind(wxEVT_CHAR_HOOK, &AudioDeviceDialog::on_key, this);
  finish_chooser_layout(*this, panel, sizer, device_list);
}

void AudioDeviceDialog::choose() {
  const int row = device_list->GetSelection();
  if (row == wxNOT_FOUND || row < 0 || static_cast<std::size_t>(row) >= devices_.size()) return;
  const Record& device = devices_[static_cast<std::size_t>(row)];
  selected_device = device.is_object() ? get_string(device, "name") : std::string();
  end_with(wxID_OK);
}

void AudioDeviceDialog::on_key(wxKeyEvent& event) {
  // Wherever the focus is, also on Close: Enter chooses the highlighted row.
  handle_chooser_key(
      event, [this] { choose(); }, [this] { end_with(wxID_CANCEL); });
}

void AudioDeviceDialog::end_with(int result_id) { end_dialog(*this, result_id); }

}  // namespace vt::ui
