// SPDX-License-Identifier: MIT
// The speech binding's public face: AudioCallback, Backend, BackendFeatures, BackendId,
// Context, CustomBackend, LogLevel, PrismError, RegistryBuilder, install_logging,
// set_log_level and uninstall_logging.
#pragma once

#include "prism/backend.h"
#include "prism/common.h"
#include "prism/context.h"
#include "prism/custom.h"
#include "prism/log_forwarding.h"
