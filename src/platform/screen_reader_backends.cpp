// SPDX-License-Identifier: MIT
#include "platform/screen_reader_backends.h"

#include <array>

namespace vt::platform {
namespace {

#if defined(_WIN32)
constexpr std::array<std::string_view, 9> NAMES = {
    "NVDA",         "BOY_PC_READER", "PC_TALKER",   "ZDSR",      "JAWS",
    "SENSE_READER", "SYSTEM_ACCESS", "WINDOW_EYES", "ZOOM_TEXT",
};
#else
// The Windows readers never run here; Orca is the screen reader of the Linux desktop, so the
// program speaks exactly while Orca runs.
constexpr std::array<std::string_view, 1> NAMES = {"ORCA"};
#endif

}  // namespace

std::span<const std::string_view> screen_reader_backend_names() { return NAMES; }

}  // namespace vt::platform
