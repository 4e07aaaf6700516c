// SPDX-License-Identifier: MIT
// The audio output devices the player offers: libmpv's "audio-device-list" narrowed to the
// devices of the configured output chain, each device once, in libmpv's order, with an entry
// for libmpv's automatic choice; and the name a device is spoken and shown by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vt::audio {

/// libmpv's name of its automatic choice of device.
inline constexpr std::string_view AUTOMATIC_DEVICE = "auto";
/// The description of the automatic entry added when libmpv lists none of its own.
inline constexpr std::string_view AUTOMATIC_DEVICE_DESCRIPTION = "Autoselect device";

/// The selectable devices of a raw "audio-device-list" value: records {"name", "description"},
/// names trimmed and unique (the first of a name wins), descriptions trimmed (the name when
/// libmpv gives none). Only devices whose driver (the name before its first "/", compared
/// without regard to case) is in `output_chain` (comma-separated libmpv outputs; empty: any
/// driver) are kept, and "auto" always. When any named entry was listed and no kept one is
/// "auto", the automatic entry comes first; a list without named entries gives nothing.
[[nodiscard]] std::vector<Record> selectable_devices(const Record& devices, std::string_view output_chain);

/// The name to speak and show: the translated automatic text for "auto"; else the description
/// (HTML entities decoded) without a trailing "(driver)" of the device's own driver; the name
/// when that leaves nothing; "unknown" translated for a value that is no record.
[[nodiscard]] std::string display_name(const Record& device);

/// The names of `devices`, in order.
[[nodiscard]] std::vector<std::string> device_names(const std::vector<Record>& devices);

}  // namespace vt::audio
