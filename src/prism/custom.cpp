// SPDX-License-Identifier: MIT
#include "prism/custom.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"
#include "prism/native_library.h"

namespace vt::prism {

namespace {

[[noreturn]] void not_implemented() { throw PrismNotImplementedError(PRISM_ERROR_NOT_IMPLEMENTED); }

}  // namespace

void CustomBackend::speak(std::string_view, bool) { not_implemented(); }
void CustomBackend::speak_to_memory(std::string_view, const AudioCallback&) { not_implemented(); }
void CustomBackend::braille(std::string_view) { not_implemented(); }
void CustomBackend::output(std::string_view, bool) { not_implemented(); }
void CustomBackend::stop() { not_implemented(); }
void CustomBackend::pause() { not_implemented(); }
void CustomBackend::resume() { not_implemented(); }
bool CustomBackend::is_speaking() { not_implemented(); }
void CustomBackend::set_volume(float) { not_implemented(); }
float CustomBackend::get_volume() { not_implemented(); }
void CustomBackend::set_rate(float) { not_implemented(); }
float CustomBackend::get_rate() { not_implemented(); }
void CustomBackend::set_pitch(float) { not_implemented(); }
float CustomBackend::get_pitch() { not_implemented(); }
void CustomBackend::refresh_voices() { not_implemented(); }
std::size_t CustomBackend::count_voices() { not_implemented(); }
std::string CustomBackend::get_voice_name(std::size_t) { not_implemented(); }
std::string CustomBackend::get_voice_language(std::size_t) { not_implemented(); }
void CustomBackend::set_voice(std::size_t) { not_implemented(); }
std::size_t CustomBackend::get_voice() { not_implemented(); }
std::size_t CustomBackend::get_channels() { not_implemented(); }
std::size_t CustomBackend::get_sample_rate() { not_implemented(); }
std::size_t CustomBackend::get_bit_depth() { not_implemented(); }

namespace {

/// One backend instance the library made: the object, and the text most recently handed out
/// for it, which stays valid until the next text-returning call on the instance or its end.
struct InstanceState {
  std::unique_ptr<CustomBackend> obj;
  std::unique_ptr<char[]> str_anchor;
};

/// One added backend class, alive from the add until the library lets its user data go.
struct Registration {
  explicit Registration(const detail::BackendClass& backend)
      : cls(backend),
        features(detail::feature_word(backend)),
        ops(detail::operation_table(backend.overridden)) {}

  detail::BackendClass cls;
  std::uint64_t features;
  PrismBackendOps ops;
  std::mutex lock;  // over `instances` only
  std::unordered_map<std::uintptr_t, std::unique_ptr<InstanceState>> instances;
};

/// The registrations the library may still call, and their owner. A scan of them for an
/// instance holds each one it looks at, so a registration let go meanwhile on another thread
/// ends only when the scan is done with it. Never destroyed, as the library may let a
/// registration go while the process exits.
struct Live {
  std::mutex lock;
  std::unordered_map<const Registration*, std::shared_ptr<Registration>> registrations;
};

Live& live() {
  static Live* const instance = new Live;
  return *instance;
}

std::uintptr_t key_of(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

/// Writes the error in flight to the standard error stream; never throws.
void report_current_error(const char* entry) noexcept {
  try {
    const std::string text = describe_exception(std::current_exception());
    std::fprintf(stderr, "custom speech backend: %s failed: %s\n", entry, text.c_str());
  } catch (...) {
    std::fprintf(stderr, "custom speech backend: %s failed\n", entry);
  }
}

InstanceState& state_of(void* instance) {
  if (instance == nullptr) throw std::invalid_argument("no backend instance");
  return *static_cast<InstanceState*>(instance);
}

template <class T>
T& checked_out(T* out) {
  if (out == nullptr) throw std::invalid_argument("no place for the answer");
  return *out;
}

std::string_view text_of(const char* text) {
  if (text == nullptr) throw std::invalid_argument("no text");
  const std::string_view view(text);
  if (!utf8::is_valid(view)) throw PrismInvalidUtf8Error(PRISM_ERROR_INVALID_UTF8, "text is not valid UTF-8");
  return view;
}

/// Runs one operation for the library: PRISM_OK, or the result code of its error.
template <class Operation>
::PrismError run(const char* entry, Operation&& operation) noexcept {
  try {
    operation();
    return PRISM_OK;
  } catch (...) {
    report_current_error(entry);
    return detail::result_code_for_current_error();
  }
}

/// A value-returning operation: the answer is written only once it was had in full.
template <class T, class Get>
::PrismError answer(const char* entry, void* instance, T* out, Get&& get) noexcept {
  return run(entry, [&] {
    CustomBackend& obj = *state_of(instance).obj;
    T& place = checked_out(out);
    place = static_cast<T>(get(obj));
  });
}

/// A text-returning operation: the text is copied into the instance's anchor, which lets the
/// previous text go; a failure leaves the previous text valid.
template <class Get>
::PrismError answer_text(const char* entry, void* instance, const char** out, Get&& get) noexcept {
  return run(entry, [&] {
    InstanceState& state = state_of(instance);
    const char*& place = checked_out(out);
    const std::string text = get(*state.obj);
    if (!utf8::is_valid(text))
      throw PrismInvalidUtf8Error(PRISM_ERROR_INVALID_UTF8, "text is not valid UTF-8");
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    state.str_anchor = std::move(copy);
    place = state.str_anchor.get();
  });
}

Registration& registration_of(void* userdata) {
  if (userdata == nullptr) throw std::invalid_argument("no registration");
  return *static_cast<Registration*>(userdata);
}

void* create_instance(void* userdata) noexcept {
  try {
    Registration& registration = registration_of(userdata);
    auto state = std::make_unique<InstanceState>();
    state->obj = registration.cls.make();  // outside the lock
    void* handle = state.get();
    const std::lock_guard guard(registration.lock);
    registration.instances.emplace(key_of(handle), std::move(state));
    return handle;
  } catch (...) {
    report_current_error("create");
    return nullptr;
  }
}

/// The user data of the registration an instance belongs to is not passed to `destroy`, so
/// each live registration is asked; an unknown handle is ignored.
void destroy_instance(void* instance) noexcept {
  if (instance == nullptr) return;
  try {
    // Another registration than the instance's own may be let go while this one is scanned:
    // each is held until the scan is done; the two locks are never held together.
    std::vector<std::shared_ptr<Registration>> candidates;
    {
      const std::lock_guard live_guard(live().lock);
      for (const auto& [raw, registration] : live().registrations) candidates.push_back(registration);
    }
    std::unique_ptr<InstanceState> gone;
    for (const std::shared_ptr<Registration>& registration : candidates) {
      const std::lock_guard guard(registration->lock);
      if (auto node = registration->instances.extract(key_of(instance)); !node.empty()) {
        gone = std::move(node.mapped());
        break;
      }
    }
    // The backend object ends here, outside every lock.
  } catch (...) {
    report_current_error("destroy");
  }
}

bool instance_supported(void* instance) noexcept {
  try {
    return state_of(instance).obj->is_supported();
  } catch (...) {
    report_current_error("is_supported");
    return false;
  }
}

void release_registration(void* userdata) noexcept {
  try {
    std::shared_ptr<Registration> gone;
    {
      const std::lock_guard guard(live().lock);
      if (auto node = live().registrations.extract(static_cast<const Registration*>(userdata)); !node.empty())
        gone = std::move(node.mapped());
    }
  } catch (...) {
    report_current_error("release");
  }
}

}  // namespace

namespace detail {

std::uint64_t feature_word(const BackendClass& backend) {
  if (const std::uint64_t offenders = backend.extra_bits & METHOD_FEATURE_BITS; offenders != 0) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(offenders));
    throw std::invalid_argument(std::string("EXTRA_FEATURES declared method-derived capability bits (") +
                                hex + "), which is not allowed");
  }
  return (backend.overridden & METHOD_FEATURE_BITS) | backend.extra_bits;
}

::PrismError result_code_for_current_error() noexcept {
  try {
    throw;
  } catch (const PrismError& error) {
    if (error.is_a(PrismErrorKind::NotImplemented)) return PRISM_ERROR_NOT_IMPLEMENTED;
    if (error.is_a(PrismErrorKind::TextEncoding)) return PRISM_ERROR_INVALID_UTF8;
    if (error.is_a(PrismErrorKind::InvalidValue)) return PRISM_ERROR_INVALID_PARAM;
    return PRISM_ERROR_INTERNAL;
  } catch (const Error& error) {
    return error.kind() == ErrorKind::InvalidValue ? PRISM_ERROR_INVALID_PARAM : PRISM_ERROR_INTERNAL;
  } catch (const std::invalid_argument&) {
    return PRISM_ERROR_INVALID_PARAM;
  } catch (...) {
    return PRISM_ERROR_INTERNAL;
  }
}

PrismBackendOps operation_table(std::uint64_t overridden) {
  const auto has = [overridden](int bit) { return (overridden & (std::uint64_t{1} << bit)) != 0; };
  PrismBackendOps ops{};
  ops.create = create_instance;
  ops.destroy = destroy_instance;
  ops.is_supported = instance_supported;
  if (has(1)) {
    ops.initialize = [](void* instance) {
      return run("initialize", [&] { state_of(instance).obj->initialize(); });
    };
  }
  if (has(2)) {
    ops.speak = [](void* instance, const char* text, bool interrupt) {
      return run("speak", [&] {
        CustomBackend& obj = *state_of(instance).obj;
        obj.speak(text_of(text), interrupt);
      });
    };
  }
  if (has(3)) {
    ops.speak_to_memory = [](void* instance, const char* text, PrismAudioCallback callback, void* userdata) {
      return run("speak_to_memory", [&] {
        CustomBackend& obj = *state_of(instance).obj;
        if (callback == nullptr) throw std::invalid_argument("no audio callback");
        const AudioCallback emit = [callback, userdata](std::vector<float> samples, std::size_t channels,
                                                        std::size_t sample_rate) {
          callback(userdata, samples.data(), samples.size(), channels, sample_rate);
        };
        obj.speak_to_memory(text_of(text), emit);
      });
    };
  }
  if (has(4)) {
    ops.braille = [](void* instance, const char* text) {
      return run("braille", [&] {
        CustomBackend& obj = *state_of(instance).obj;
        obj.braille(text_of(text));
      });
    };
  }
  if (has(5)) {
    ops.output = [](void* instance, const char* text, bool interrupt) {
      return run("output", [&] {
        CustomBackend& obj = *state_of(instance).obj;
        obj.output(text_of(text), interrupt);
      });
    };
  }
  if (has(6)) {
    ops.is_speaking = [](void* instance, bool* out) {
      return answer("is_speaking", instance, out, [](CustomBackend& obj) { return obj.is_speaking(); });
    };
  }
  if (has(7)) ops.stop = [](void* instance) { return run("stop", [&] { state_of(instance).obj->stop(); }); };
  if (has(8))
    ops.pause = [](void* instance) { return run("pause", [&] { state_of(instance).obj->pause(); }); };
  if (has(9))
    ops.resume = [](void* instance) { return run("resume", [&] { state_of(instance).obj->resume(); }); };
  if (has(10)) {
    ops.set_volume = [](void* instance, float volume) {
      return run("set_volume", [&] { state_of(instance).obj->set_volume(volume); });
    };
  }
  if (has(11)) {
    ops.get_volume = [](void* instance, float* out) {
      return answer("get_volume", instance, out, [](CustomBackend& obj) { return obj.get_volume(); });
    };
  }
  if (has(12)) {
    ops.set_rate = [](void* instance, float rate) {
      return run("set_rate", [&] { state_of(instance).obj->set_rate(rate); });
    };
  }
  if (has(13)) {
    ops.get_rate = [](void* instance, float* out) {
      return answer("get_rate", instance, out, [](CustomBackend& obj) { return obj.get_rate(); });
    };
  }
  if (has(14)) {
    ops.set_pitch = [](void* instance, float pitch) {
      return run("set_pitch", [&] { state_of(instance).obj->set_pitch(pitch); });
    };
  }
  if (has(15)) {
    ops.get_pitch = [](void* instance, float* out) {
      return answer("get_pitch", instance, out, [](CustomBackend& obj) { return obj.get_pitch(); });
    };
  }
  if (has(16)) {
    ops.refresh_voices = [](void* instance) {
      return run("refresh_voices", [&] { state_of(instance).obj->refresh_voices(); });
    };
  }
  if (has(17)) {
    ops.count_voices = [](void* instance, std::size_t* out) {
      return answer("count_voices", instance, out, [](CustomBackend& obj) { return obj.count_voices(); });
    };
  }
  if (has(18)) {
    ops.get_voice_name = [](void* instance, std::size_t index, const char** out) {
      return answer_text("get_voice_name", instance, out,
                         [index](CustomBackend& obj) { return obj.get_voice_name(index); });
    };
  }
  if (has(19)) {
    ops.get_voice_language = [](void* instance, std::size_t index, const char** out) {
      return answer_text("get_voice_language", instance, out,
                         [index](CustomBackend& obj) { return obj.get_voice_language(index); });
    };
  }
  if (has(20)) {
    ops.get_voice = [](void* instance, std::size_t* out) {
      return answer("get_voice", instance, out, [](CustomBackend& obj) { return obj.get_voice(); });
    };
  }
  if (has(21)) {
    ops.set_voice = [](void* instance, std::size_t index) {
      return run("set_voice", [&] { state_of(instance).obj->set_voice(index); });
    };
  }
  if (has(22)) {
    ops.get_channels = [](void* instance, std::size_t* out) {
      return answer("get_channels", instance, out, [](CustomBackend& obj) { return obj.get_channels(); });
    };
  }
  if (has(23)) {
    ops.get_sample_rate = [](void* instance, std::size_t* out) {
      return answer("get_sample_rate", instance, out,
                    [](CustomBackend& obj) { return obj.get_sample_rate(); });
    };
  }
  if (has(24)) {
    ops.get_bit_depth = [](void* instance, std::size_t* out) {
      return answer("get_bit_depth", instance, out, [](CustomBackend& obj) { return obj.get_bit_depth(); });
    };
  }
  return ops;
}

}  // namespace detail

RegistryCalls native_registry_calls() {
  const NativeApi& api = native();
  return {api.prism_registry_builder_new, api.prism_registry_builder_add_backend, api.prism_registry_freeze,
          api.prism_registry_builder_free, api.prism_registry_release};
}

RegistryBuilder::RegistryBuilder(RegistryCalls calls) : calls_(calls), ptr_(calls_.builder_new()) {
  if (ptr_ == nullptr)
    throw PrismMemoryError(PRISM_ERROR_MEMORY_FAILURE, "prism_registry_builder_new failed");
}

std::uint64_t RegistryBuilder::add(std::string_view name, int priority, const detail::BackendClass& backend) {
  if (spent()) throw std::runtime_error("builder is spent");
  auto registration = std::make_shared<Registration>(backend);  // the feature check throws here
  Registration* raw = registration.get();
  {
    const std::lock_guard guard(live().lock);
    live().registrations.emplace(raw, std::move(registration));
  }
  // From here the library owns the registration's end: it lets the user data go, also when it
  // refuses the add.
  PrismBackendId id = 0;
  const ::PrismError code = calls_.add_backend(ptr_, std::string(name).c_str(), priority, raw->features,
                                               &raw->ops, raw, release_registration, &id);
  check_error(code);
  return id;
}

std::shared_ptr<Registry> RegistryBuilder::freeze() {
  if (spent()) throw std::runtime_error("builder is spent");
  PrismRegistry* frozen = calls_.freeze(ptr_);
  frozen_ = true;
  if (frozen == nullptr) throw std::runtime_error("prism_registry_freeze failed");
  return std::make_shared<Registry>(frozen, calls_.release);
}

void RegistryBuilder::close() noexcept {
  if (ptr_ == nullptr) return;
  if (!process_finalizing()) calls_.builder_free(ptr_);
  ptr_ = nullptr;
}

std::size_t live_registrations() {
  const std::lock_guard guard(live().lock);
  return live().registrations.size();
}

}  // namespace vt::prism
