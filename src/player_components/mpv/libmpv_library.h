// SPDX-License-Identifier: MIT
// libmpv, loaded with dlopen once the user first has something to play. The program links no
// libmpv: libmpv brings about 160 libraries of its own (FFmpeg, codecs, Vulkan, SDL, speech
// voices), whose loading would otherwise make up most of the program's start and memory. The
// load runs on a worker thread, started when the first list of rows is shown (or else when the
// first player window begins to be built), so it is done before the first Enter; the layer
// waits for it only when it creates a core before the load has ended.
#pragma once

#include <mpv/client.h>

#include <string>

namespace vt::player {

/// The libmpv the program loads through the system's library search.
inline constexpr const char* LIBMPV_SONAME = "libmpv.so.2";

/// The client functions the mpv layer calls, resolved from the loaded library.
struct LibMpvFunctions {
  decltype(&::mpv_client_api_version) client_api_version = nullptr;
  decltype(&::mpv_error_string) error_string = nullptr;
  decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
  decltype(&::mpv_event_name) event_name = nullptr;
  decltype(&::mpv_create) create = nullptr;
  decltype(&::mpv_destroy) destroy = nullptr;
  decltype(&::mpv_initialize) initialize = nullptr;
  decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&::mpv_set_option) set_option = nullptr;
  decltype(&::mpv_set_option_string) set_option_string = nullptr;
  decltype(&::mpv_set_property) set_property = nullptr;
  decltype(&::mpv_set_property_string) set_property_string = nullptr;
  decltype(&::mpv_get_property) get_property = nullptr;
  decltype(&::mpv_observe_property) observe_property = nullptr;
  decltype(&::mpv_command_node) command_node = nullptr;
  decltype(&::mpv_command_node_async) command_node_async = nullptr;
  decltype(&::mpv_abort_async_command) abort_async_command = nullptr;
  decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
  decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
  decltype(&::mpv_wait_event) wait_event = nullptr;
};

/// Starts loading `library` on the worker "MpvLibraryLoad" unless a load has started already.
/// Any thread; returns at once.
void begin_loading_libmpv(const std::string& library = LIBMPV_SONAME);

/// The loaded functions, waiting for a load in progress (starting one when none has started).
/// Throws MpvUnavailableError with the loader's reason when libmpv cannot be loaded, or has an
/// API older than the one the program is built for; every later call reports the same.
[[nodiscard]] const LibMpvFunctions& libmpv();

/// Whether libmpv has been loaded into the process (tests).
[[nodiscard]] bool libmpv_loaded();

}  // namespace vt::player
