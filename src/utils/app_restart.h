// SPDX-License-Identifier: MIT
// Starting a new instance of the program: the running image, again, without arguments. It
// never ends the current instance; the caller decides that from the result.
#pragma once

namespace vt {

/// Starts a new instance of the running image; true when one was started. A failure is
/// written to the error log, never thrown.
bool restart_application();

}  // namespace vt
