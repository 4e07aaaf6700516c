// SPDX-License-Identifier: MIT
// Where the speech library lives and how the binding reaches it. The library ships in
// `prism/_native` beside the executable; the binding finds that folder once, loads
// libprism.so from it by absolute path, and resolves every function it calls in one go.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "prism/native/prism.h"

namespace vt::prism {

/// Name of the folder that holds the native library inside the binding's folder.
inline constexpr std::string_view NATIVE_SUBDIR = "_native";
/// The binding's own folder name, also the first part of the module-search candidates.
inline constexpr std::string_view PACKAGE_DIR_NAME = "prism";
inline constexpr std::string_view NATIVE_LIBRARY_FILE = "libprism.so";

/// The folder search, without side effects: `binding_dir` joined with "_native" first, then
/// each entry of `search_list` joined with "prism/_native", in order. Only an existing folder
/// qualifies (a file of that name is passed over); relative entries are taken relative to the
/// current folder. None when nothing qualifies.
[[nodiscard]] std::optional<std::filesystem::path> find_native_dir(
    const std::filesystem::path& binding_dir, const std::vector<std::filesystem::path>& search_list);

/// The binding's folder: "prism" beside the module (executable or shared object) whose code
/// holds the binding.
[[nodiscard]] std::filesystem::path binding_dir();
/// The program's module search list: the executable's folder, and in the development layout
/// the build's staging folder as well.
[[nodiscard]] std::vector<std::filesystem::path> module_search_list();
/// The folder found when the binding was first used; found once, kept for the whole run.
[[nodiscard]] const std::optional<std::filesystem::path>& native_dir();

// Every function of the library that the binding calls.
// clang-format off
#define VT_PRISM_NATIVE_FUNCTIONS(X)         \
  X(prism_config_init)                       \
  X(prism_init)                              \
  X(prism_shutdown)                          \
  X(prism_registry_count)                    \
  X(prism_registry_id_at)                    \
  X(prism_registry_id)                       \
  X(prism_registry_name)                     \
  X(prism_registry_priority)                 \
  X(prism_registry_exists)                   \
  X(prism_registry_create)                   \
  X(prism_registry_create_best)              \
  X(prism_registry_acquire)                  \
  X(prism_registry_acquire_best)             \
  X(prism_availability_poll_pause)           \
  X(prism_availability_poll_resume)          \
  X(prism_availability_auto_power_supported) \
  X(prism_backend_initialize)                \
  X(prism_backend_free)                      \
  X(prism_backend_name)                      \
  X(prism_backend_get_features)              \
  X(prism_backend_speak)                     \
  X(prism_backend_output)                    \
  X(prism_backend_braille)                   \
  X(prism_backend_speak_to_memory)           \
  X(prism_backend_stop)                      \
  X(prism_backend_pause)                     \
  X(prism_backend_resume)                    \
  X(prism_backend_refresh_voices)            \
  X(prism_backend_is_speaking)               \
  X(prism_backend_set_volume)                \
  X(prism_backend_get_volume)                \
  X(prism_backend_set_rate)                  \
  X(prism_backend_get_rate)                  \
  X(prism_backend_set_pitch)                 \
  X(prism_backend_get_pitch)                 \
  X(prism_backend_count_voices)              \
  X(prism_backend_get_voice_name)            \
  X(prism_backend_get_voice_language)        \
  X(prism_backend_set_voice)                 \
  X(prism_backend_get_voice)                 \
  X(prism_backend_get_channels)              \
  X(prism_backend_get_sample_rate)           \
  X(prism_backend_get_bit_depth)             \
  X(prism_set_log_handler)                   \
  X(prism_set_log_level)                     \
  X(prism_log_flush)                         \
  X(prism_log_shutdown)                      \
  X(prism_error_string)                      \
  X(prism_registry_builder_new)              \
  X(prism_registry_builder_add_backend)      \
  X(prism_registry_freeze)                   \
  X(prism_registry_builder_free)             \
  X(prism_registry_release)
// clang-format on

/// The resolved functions, one pointer per library function, named as the library names them.
struct NativeApi {
#define VT_PRISM_POINTER(name) decltype(&::name) name = nullptr;
  VT_PRISM_NATIVE_FUNCTIONS(VT_PRISM_POINTER)
#undef VT_PRISM_POINTER
};

/// The loaded library. The first call finds the folder, loads the library and resolves every
/// function; it fails with a run-time error when the folder or the library is missing, or the
/// library lacks a function (a later call tries again). The library is never unloaded.
[[nodiscard]] const NativeApi& native();
/// A further symbol of the loaded library (the test switches), or null.
[[nodiscard]] void* native_symbol(const char* name);
/// True once the process has begun its exit: objects that still hold native handles then
/// leave them to the end of the process instead of calling into the library.
[[nodiscard]] bool process_finalizing() noexcept;

}  // namespace vt::prism
