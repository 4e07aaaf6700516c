// SPDX-License-Identifier: MIT
// Facts about this machine that sealed data is bound to. Each is read afresh on every call and
// none fails: what cannot be read is the empty text.
#pragma once

#include <string>

namespace vt::platform {

/// The machine's identifier from /etc/machine-id (the Linux counterpart of the MachineGuid
/// registry value), without its line end; empty when it cannot be read.
[[nodiscard]] std::string machine_guid();
/// The COMPUTERNAME environment variable, or the empty text.
[[nodiscard]] std::string computer_name();
/// The native processor architecture as the kernel names it ("x86_64", "aarch64").
[[nodiscard]] std::string processor_architecture();
/// The 48-bit hardware address of the first network adapter (by name) that has a non-zero
/// one, as an unsigned decimal number; "0" when there is none.
[[nodiscard]] std::string hardware_node_id();

}  // namespace vt::platform
