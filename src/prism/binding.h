// SPDX-License-Identifier: MIT
// The speech binding's public face: AudioCallback, Backend, BackendFeatures, BackendId,
// Context, LogLevel, PrismError, install_logging, set_log_level and uninstall_logging.
// (CustomBackend and RegistryBuilder join them with the custom-backend registration.)
#pragma once

#include "prism/backend.h"
#include "prism/common.h"
#include "prism/context.h"
#include "prism/log_forwarding.h"
