// SPDX-License-Identifier: MIT
#include "prism/context.h"

#include "base/errors.h"
#include "prism/logger.h"
#include "prism/native_library.h"
#include "prism/native_text.h"

namespace vt::prism {

namespace detail {
/// What the availability trampoline is bound to; it never changes after construction, so the
/// trampoline touches no field of the context.
struct AvailabilityRelay {
  AvailabilityDispatcher* dispatcher;
  AvailabilityCallback user_cb;
};
}  // namespace detail

namespace {

// Runs on the library's polling thread: convert, hand over, return. Nothing crosses back.
void availability_trampoline(void* userdata, PrismBackendId id, const char* name, bool available) noexcept {
  try {
    auto* relay = static_cast<const detail::AvailabilityRelay*>(userdata);
    std::string text = decode_utf8_lossy(name);
    relay->dispatcher->submit(relay->user_cb, BackendId::from_value(id), std::move(text), available);
  } catch (...) {
    try {
      logger::emit("prism.dispatch", logger::ERROR, "availability trampoline failed",
                   describe_exception(std::current_exception()));
    } catch (...) {
    }
  }
}

std::unique_ptr<Backend> wrap(PrismBackend* raw) {
  if (raw == nullptr) throw Error(ErrorKind::InvalidValue, "Invalid or unsupported backend");
  return std::make_unique<Backend>(raw);
}

}  // namespace

PrismConfig Context::make_config(const Options& options, PrismAvailabilityCallback trampoline,
                                 void* userdata) {
  PrismConfig config = native().prism_config_init();
  if (options.registry) config.registry = options.registry->ptr();
  if (options.on_availability) {
    config.availability_callback = trampoline;
    // The library hands this back to the trampoline; it carries the dispatcher and callback
    // the trampoline is bound to.
    config.availability_userdata = userdata;
    config.availability_poll_interval_ms = options.poll_interval_ms;
    config.availability_debounce_samples = options.debounce_samples;
    config.availability_backoff_max_ms = options.backoff_max_ms;
    config.availability_auto_power_manage = options.auto_power_manage;
  }
  return config;
}

Context::Context() : Context(Options{}) {}

Context::Context(Options options) : registry_(options.registry) {
  if (options.on_availability) {
    // Running before the library starts, so a report made during initialisation has a place
    // to go.
    dispatcher_ = std::make_unique<AvailabilityDispatcher>();
    availability_cb_ = std::make_unique<detail::AvailabilityRelay>(
        detail::AvailabilityRelay{dispatcher_.get(), options.on_availability});
  }
  const PrismConfig config = make_config(options, &availability_trampoline, availability_cb_.get());
  ctx_ = native().prism_init(&config);
  if (ctx_ == nullptr) {
    if (dispatcher_) {
      dispatcher_->close();
      dispatcher_.reset();
    }
    throw Error(ErrorKind::Runtime, "Prism could not be initialized");
  }
}

Context::~Context() {
  if (process_finalizing()) {
    // The library and the dispatcher thread end with the process; the relay must outlive any
    // report still in flight.
    (void)dispatcher_.release();
    (void)availability_cb_.release();
    return;
  }
  if (ctx_ != nullptr) native().prism_shutdown(ctx_);
  ctx_ = nullptr;
  // Shut down first, so no report arrives after the dispatcher has stopped.
  if (dispatcher_) {
    try {
      dispatcher_->close();
    } catch (...) {
    }
    dispatcher_.reset();
  }
}

std::size_t Context::backends_count() const { return native().prism_registry_count(ctx_); }

BackendId Context::id_at(std::int64_t index) const {
  const PrismBackendId id = native().prism_registry_id_at(ctx_, static_cast<std::size_t>(index));
  if (id == PRISM_BACKEND_INVALID)
    throw Error(ErrorKind::NotFound, "No backend matching " + std::to_string(index));
  return BackendId::from_value(id);
}

BackendId Context::id_of(std::string_view name) const {
  const PrismBackendId id = native().prism_registry_id(ctx_, std::string(name).c_str());
  if (id == PRISM_BACKEND_INVALID) {
    throw Error(ErrorKind::NotFound, "No backend matching '" + std::string(name) + "'");
  }
  return BackendId::from_value(id);
}

std::string Context::name_of(BackendId backend_id) const {
  const char* name = native().prism_registry_name(ctx_, backend_id.value());
  if (name == nullptr) throw Error(ErrorKind::NotFound, "Backend ID not found");
  return decode_utf8_strict(name, "prism_registry_name");
}

int Context::priority_of(BackendId backend_id) const {
  return native().prism_registry_priority(ctx_, backend_id.value());
}

bool Context::exists(BackendId backend_id) const {
  return native().prism_registry_exists(ctx_, backend_id.value());
}

std::unique_ptr<Backend> Context::create(BackendId backend_id) {
  return wrap(native().prism_registry_create(ctx_, backend_id.value()));
}

std::unique_ptr<Backend> Context::acquire(BackendId backend_id) {
  return wrap(native().prism_registry_acquire(ctx_, backend_id.value()));
}

std::unique_ptr<Backend> Context::create_best() { return wrap(native().prism_registry_create_best(ctx_)); }

std::unique_ptr<Backend> Context::acquire_best() { return wrap(native().prism_registry_acquire_best(ctx_)); }

void Context::pause_availability_polling() { (void)native().prism_availability_poll_pause(ctx_); }

void Context::resume_availability_polling() { (void)native().prism_availability_poll_resume(ctx_); }

bool Context::auto_power_supported() { return native().prism_availability_auto_power_supported(); }

}  // namespace vt::prism
