// SPDX-License-Identifier: MIT
#include "prism/native_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "base/errors.h"
#include "core/config.h"

namespace fs = std::filesystem;

namespace vt::prism {
namespace {

std::atomic<bool> g_finalizing{false};

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

struct Loaded {
  void* handle = nullptr;
  NativeApi api;
};

Loaded load_library() {
  const auto& dir = native_dir();
  if (!dir) {
    throw Error(ErrorKind::Runtime, "The speech library's folder prism/_native was not found");
  }
  // By absolute path, so no other copy on the system's search path can stand in for it; its
  // own dependencies in the same folder are found through its $ORIGIN run path.
  const fs::path file = fs::absolute(*dir / NATIVE_LIBRARY_FILE);
  Loaded loaded;
  loaded.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (loaded.handle == nullptr) {
    const char* reason = dlerror();
    throw Error(ErrorKind::Runtime, "The speech library could not be loaded: " +
                                        std::string(reason != nullptr ? reason : file.string()));
  }
#define VT_PRISM_RESOLVE(name)                                                                \
  loaded.api.name = reinterpret_cast<decltype(loaded.api.name)>(dlsym(loaded.handle, #name)); \
  if (loaded.api.name == nullptr) throw Error(ErrorKind::Runtime, "The speech library lacks " #name);
  VT_PRISM_NATIVE_FUNCTIONS(VT_PRISM_RESOLVE)
#undef VT_PRISM_RESOLVE
  std::atexit([] { g_finalizing.store(true); });
  return loaded;
}

const Loaded& loaded_library() {
  // A failed load throws out of the initialiser, so the next caller tries again.
  static const Loaded loaded = load_library();
  return loaded;
}

}  // namespace

std::optional<fs::path> find_native_dir(const fs::path& binding_dir,
                                        const std::vector<fs::path>& search_list) {
  if (fs::path first = binding_dir / NATIVE_SUBDIR; is_folder(first)) return first;
  const fs::path relative = fs::path(PACKAGE_DIR_NAME) / NATIVE_SUBDIR;
  for (const fs::path& entry : search_list) {
    if (fs::path candidate = entry / relative; is_folder(candidate)) return candidate;
  }
  return std::nullopt;
}

fs::path binding_dir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&binding_dir), &info) != 0 && info.dli_fname != nullptr) {
    std::error_code ec;
    fs::path module = fs::canonical(info.dli_fname, ec);
    if (!ec) return module.parent_path() / PACKAGE_DIR_NAME;
  }
  return fs::path(config::executable_dir()) / PACKAGE_DIR_NAME;
}

std::vector<fs::path> module_search_list() {
  std::vector<fs::path> list{fs::path(config::executable_dir())};
#if defined(VT_PRISM_DEV_STAGE_DIR)
  // From the build tree, programs other than the staged executable (tests, tools) use the
  // library the build staged.
  if constexpr (!config::is_packaged()) list.emplace_back(VT_PRISM_DEV_STAGE_DIR);
#endif
  return list;
}

const std::optional<fs::path>& native_dir() {
  static const std::optional<fs::path> dir = find_native_dir(binding_dir(), module_search_list());
  return dir;
}

const NativeApi& native() { return loaded_library().api; }

void* native_symbol(const char* name) { return dlsym(loaded_library().handle, name); }

bool process_finalizing() noexcept { return g_finalizing.load(); }

}  // namespace vt::prism
