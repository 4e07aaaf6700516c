// SPDX-License-Identifier: MIT
#include "player_components/mpv/libmpv_library.h"

#include <dlfcn.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/thread_starts.h"
#include "player_components/mpv/mpv_layer.h"

namespace vt::player {

namespace {

enum class LoadState { NotStarted, Loading, Loaded, Failed };

struct Loader {
  std::mutex mutex;
  std::condition_variable done;
  LoadState state = LoadState::NotStarted;
  LibMpvFunctions functions;
  std::string failure;
};

Loader& loader() {
  static Loader* instance = new Loader();  // left alive: a load may still run at exit
  return *instance;
}

template <class Function>
bool resolve(void* library, const char* name, Function& slot, std::string& missing) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  if (slot == nullptr && missing.empty()) missing = name;
  return slot != nullptr;
}

/// Loads the library and resolves every function; the reason on failure.
std::optional<std::string> load(const std::string& library, LibMpvFunctions& out) {
  // Local symbols: nothing else in the process binds to libmpv's libraries by accident. The
  // handle is never closed; libmpv's threads may outlive every core.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return "cannot load " + library + ": " + (reason != nullptr ? reason : "unknown reason");
  }
  std::string missing;
  resolve(handle, "mpv_client_api_version", out.client_api_version, missing);
  resolve(handle, "mpv_error_string", out.error_string, missing);
  resolve(handle, "mpv_free_node_contents", out.free_node_contents, missing);
  resolve(handle, "mpv_event_name", out.event_name, missing);
  resolve(handle, "mpv_create", out.create, missing);
  resolve(handle, "mpv_destroy", out.destroy, missing);
  resolve(handle, "mpv_initialize", out.initialize, missing);
  resolve(handle, "mpv_terminate_destroy", out.terminate_destroy, missing);
  resolve(handle, "mpv_set_option", out.set_option, missing);
  resolve(handle, "mpv_set_option_string", out.set_option_string, missing);
  resolve(handle, "mpv_set_property", out.set_property, missing);
  resolve(handle, "mpv_set_property_string", out.set_property_string, missing);
  resolve(handle, "mpv_get_property", out.get_property, missing);
  resolve(handle, "mpv_observe_property", out.observe_property, missing);
  resolve(handle, "mpv_command_node", out.command_node, missing);
  resolve(handle, "mpv_command_node_async", out.command_node_async, missing);
  resolve(handle, "mpv_abort_async_command", out.abort_async_command, missing);
  resolve(handle, "mpv_request_log_messages", out.request_log_messages, missing);
  resolve(handle, "mpv_set_wakeup_callback", out.set_wakeup_callback, missing);
  resolve(handle, "mpv_wait_event", out.wait_event, missing);
  if (!missing.empty()) return library + " lacks " + missing;
  // The same major version as the headers the program was built with: the layout of the
  // structures the layer reads depends on it.
  const unsigned long version = out.client_api_version();
  if ((version >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
    return library + " has client API " + std::to_string(version >> 16) + "." +
           std::to_string(version & 0xffff) + ", the program needs " +
           std::to_string(MPV_CLIENT_API_VERSION >> 16) + ".x";
  }
  return std::nullopt;
}

void run_load(const std::string& library) {
  LibMpvFunctions functions;
  const auto failure = load(library, functions);
  Loader& state = loader();
  {
    std::lock_guard lock(state.mutex);
    if (failure) {
      state.failure = *failure;
      state.state = LoadState::Failed;
    } else {
      state.functions = functions;
      state.state = LoadState::Loaded;
    }
  }
  state.done.notify_all();
}

/// Marks the load as started; false when one started before.
bool claim_load() {
  Loader& state = loader();
  std::lock_guard lock(state.mutex);
  if (state.state != LoadState::NotStarted) return false;
  state.state = LoadState::Loading;
  return true;
}

/// Gives a claimed load back: no thread could start for it.
void give_back_load() {
  Loader& state = loader();
  {
    std::lock_guard lock(state.mutex);
    if (state.state == LoadState::Loading) state.state = LoadState::NotStarted;
  }
  state.done.notify_all();
}

}  // namespace

void begin_loading_libmpv(const std::string& library) {
  if (!claim_load()) return;
  // Without a thread the library is loaded at the first play, as it was before the preload: a
  // load left "loading" would hold that play, on the GUI thread, for ever.
  (void)spawn_or_else(
      "MpvLibraryLoad", [library] { run_load(library); }, [](const std::string&) { give_back_load(); });
}

const LibMpvFunctions& libmpv() {
  Loader& state = loader();
  std::unique_lock lock(state.mutex);
  for (;;) {
    if (state.state == LoadState::NotStarted) {
      // Without a load in progress this thread loads it itself: nothing to overlap with.
      state.state = LoadState::Loading;
      lock.unlock();
      run_load(LIBMPV_SONAME);
      lock.lock();
    }
    // A preload given back while this thread waited leaves the load to it.
    state.done.wait(lock, [&] { return state.state != LoadState::Loading; });
    if (state.state != LoadState::NotStarted) break;
  }
  if (state.state == LoadState::Failed) throw MpvUnavailableError(state.failure);
  return state.functions;
}

bool libmpv_loaded() {
  Loader& state = loader();
  std::lock_guard lock(state.mutex);
  return state.state == LoadState::Loaded;
}

}  // namespace vt::player
