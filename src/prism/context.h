// SPDX-License-Identifier: MIT
// One initialised instance of the speech library: its registry of backends, the creation of
// backend handles, and (when asked for) availability reports relayed to the caller on the
// dispatcher thread. The context takes no lock; its owner serialises calls.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "prism/availability_dispatcher.h"
#include "prism/backend.h"
#include "prism/common.h"
#include "prism/native/prism.h"
#include "prism/registry.h"

namespace vt::prism {

namespace detail {
struct AvailabilityRelay;
}

class Context {
 public:
  struct Options {
    /// Custom backends to offer; kept referenced, never closed by the context.
    std::shared_ptr<Registry> registry = {};
    /// When set, the library watches availability and the context relays each report to it on
    /// the dispatcher thread; the four polling values are passed only then, unchanged.
    VT_RUNS_ON_ITS_OWN_THREAD AvailabilityCallback on_availability = {};
    std::uint32_t poll_interval_ms = 0;
    std::uint32_t debounce_samples = 0;
    std::uint32_t backoff_max_ms = 0;
    bool auto_power_manage = true;
  };

  /// Initialises the library; fails with a run-time error "Prism could not be initialized".
  Context();
  explicit Context(Options options);
  /// Shuts the library instance down, then closes the dispatcher (nothing while the process is
  /// exiting).
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  [[nodiscard]] std::size_t backends_count() const;
  /// By position in the registry, or by name; 0 from the library fails with a not-found error
  /// "No backend matching 7" / "No backend matching 'name'".
  /// Neither a yes/no value nor a fraction is a position: they do not compile.
  template <std::integral T>
  requires(!std::same_as<T, bool>) [[nodiscard]] BackendId id_of(T index) const {
    return id_at(static_cast<std::int64_t>(index));
  }
  [[nodiscard]] BackendId id_of(std::string_view name) const;
  [[nodiscard]] BackendId id_of(const char* name) const { return id_of(std::string_view(name)); }
  /// Not-found error "Backend ID not found" when the library has no such backend.
  [[nodiscard]] std::string name_of(BackendId backend_id) const;
  [[nodiscard]] int priority_of(BackendId backend_id) const;
  [[nodiscard]] bool exists(BackendId backend_id) const;
  /// A handle of the backend; an invalid-value error "Invalid or unsupported backend" when the
  /// library makes none.
  [[nodiscard]] std::unique_ptr<Backend> create(BackendId backend_id);
  [[nodiscard]] std::unique_ptr<Backend> acquire(BackendId backend_id);
  [[nodiscard]] std::unique_ptr<Backend> create_best();
  [[nodiscard]] std::unique_ptr<Backend> acquire_best();
  void pause_availability_polling();
  void resume_availability_polling();
  [[nodiscard]] static bool auto_power_supported();

  /// The configuration record the context hands to the library: the library's defaults with
  /// only the fields the options call for written (exposed so it can be checked). The library
  /// calls `trampoline` with `userdata` on its polling thread.
  [[nodiscard]] static PrismConfig make_config(const Options& options,
                                               VT_RUNS_ON_ITS_OWN_THREAD PrismAvailabilityCallback trampoline,
                                               VT_RUNS_ON_ITS_OWN_THREAD void* userdata);

 private:
  [[nodiscard]] BackendId id_at(std::int64_t index) const;

  PrismContext* ctx_ = nullptr;
  std::shared_ptr<Registry> registry_;
  std::unique_ptr<AvailabilityDispatcher> dispatcher_;
  std::unique_ptr<detail::AvailabilityRelay>
      availability_cb_;  // what the library calls back into; outlives ctx_
};

}  // namespace vt::prism
