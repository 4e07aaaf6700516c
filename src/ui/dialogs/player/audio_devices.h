// SPDX-License-Identifier: MIT
// The player's audio output device chooser: one row per device libmpv reports, the device in
// use highlighted; Enter, Select or a double-click chooses, Escape or Close cancels.
#pragma once

#include <wx/dialog.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

class wxListBox;
class wxKeyEvent;

namespace vt::ui {

/// A device as the list shows it: the catalogue's display name (the automatic choice, else the
/// cleaned description without its driver suffix, the name when that leaves nothing).
[[nodiscard]] std::string audio_device_display_name(const Record& device);

class AudioDeviceDialog : public wxDialog {
 public:
  /// `devices`: libmpv's device records ({"name", "description"}); `current_device`: the name
  /// of the device in use. Not shown by the constructor.
  AudioDeviceDialog(wxWindow* parent, std::vector<Record> devices, std::optional<std::string> current_device);

  /// The name of the chosen device once the dialog ended with wxID_OK; none otherwise.
  std::optional<std::string> selected_device;
  wxListBox* device_list = nullptr;
  [[nodiscard]] const std::vector<Record>& devices() const { return devices_; }

 private:
  /// Chooses the highlighted device and ends with wxID_OK; without one the dialog stays.
  void choose();
  void on_key(wxKeyEvent& event);
  void end_with(int result_id);

  std::vector<Record> devices_;
};

}  // namespace vt::ui
