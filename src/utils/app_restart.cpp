// SPDX-License-Identifier: MIT
#include "utils/app_restart.h"

#include "platform/self_restart.h"
#include "utils/error_logger.h"

namespace vt {

// Resolves the running image first and spawns it only if that succeeds; either failure is logged
// here, so the caller only has to act on the returned bool.
bool restart_application() {
  const auto image = platform::running_image();
  if (!image) {
    ErrorLogger::error("Application restart failed: the running program's image could not be resolved.");
    return false;
  }
  const platform::RestartOutcome outcome = platform::spawn_image(*image);
  if (!outcome.started) {
    ErrorLogger::error("Application restart failed after attempts: " + outcome.error);
    return false;
  }
  return true;
}

}  // namespace vt
