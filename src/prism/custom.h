// SPDX-License-Identifier: MIT
// Speech backends written inside the program, offered to the speech library beside its own.
// A backend derives from CustomBackend and overrides only the operations it supports; the
// registration fills the library's operation table with entries for exactly those operations
// and announces their feature bits, so the library never calls an operation a backend kept.
//
//   struct Echo : vt::prism::CustomBackend {
//     void speak(std::string_view text, bool interrupt) override { ... }
//   };
//   vt::prism::RegistryBuilder builder;
//   builder.add_backend<Echo>("Echo", 500);
//   auto registry = builder.freeze();
//   vt::prism::Context context({.registry = registry});
//
// No error of a backend reaches the library: every entry the library calls catches it, writes
// it to the standard error stream and answers the library's result code for its kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "prism/backend.h"
#include "prism/common.h"
#include "prism/native/prism.h"
#include "prism/registry.h"

namespace vt::prism {

/// Base of the backends written inside the program. Each operation a backend does not
/// override throws PrismNotImplementedError without a message (initialize does nothing,
/// is_supported answers true). A backend must be constructible without arguments.
/// Errors an operation throws reach the library as result codes: PrismNotImplementedError
/// (or any error of the not-implemented kind) as PRISM_ERROR_NOT_IMPLEMENTED, an error of
/// the text-encoding kind as PRISM_ERROR_INVALID_UTF8, std::invalid_argument or another
/// invalid-value error as PRISM_ERROR_INVALID_PARAM, anything else as PRISM_ERROR_INTERNAL.
class CustomBackend {
 public:
  /// Flags announced besides those of the overridden operations; a backend may hide this with
  /// its own. Only bit 0 and bits 25 to 28 may be set: the others follow from the operations.
  static constexpr BackendFeatures EXTRA_FEATURES{};

  virtual ~CustomBackend() = default;

  virtual void initialize() {}
  virtual bool is_supported() { return true; }
  virtual void speak(std::string_view text, bool interrupt);
  /// Hands each block of synthesised audio to `emit`, any number of times.
  virtual void speak_to_memory(std::string_view text, const AudioCallback& emit);
  virtual void braille(std::string_view text);
  virtual void output(std::string_view text, bool interrupt);
  virtual void stop();
  virtual void pause();
  virtual void resume();
  virtual bool is_speaking();
  virtual void set_volume(float volume);
  virtual float get_volume();
  virtual void set_rate(float rate);
  virtual float get_rate();
  virtual void set_pitch(float pitch);
  virtual float get_pitch();
  virtual void refresh_voices();
  virtual std::size_t count_voices();
  virtual std::string get_voice_name(std::size_t voice_id);
  virtual std::string get_voice_language(std::size_t voice_id);
  virtual void set_voice(std::size_t voice_id);
  virtual std::size_t get_voice();
  virtual std::size_t get_channels();
  virtual std::size_t get_sample_rate();
  virtual std::size_t get_bit_depth();
};

/// The feature bits of the operations (bits 2 to 24): what EXTRA_FEATURES may not set.
inline constexpr std::uint64_t METHOD_FEATURE_BITS = 0x1FFFFFC;

namespace detail {

/// Which operations a backend class overrides, one bit per operation as the library numbers
/// them, and bit 1 (unused by the library's features) for initialize. An operation counts as
/// overridden when the class or a class between it and CustomBackend declares it.
template <class T>
constexpr std::uint64_t overridden_operations() {
#define VT_PRISM_OVERRIDES(op, bit) \
  (std::is_same_v<decltype(&T::op), decltype(&CustomBackend::op)> ? 0 : (std::uint64_t{1} << (bit)))
  return VT_PRISM_OVERRIDES(initialize, 1) | VT_PRISM_OVERRIDES(speak, 2) |
         VT_PRISM_OVERRIDES(speak_to_memory, 3) | VT_PRISM_OVERRIDES(braille, 4) |
         VT_PRISM_OVERRIDES(output, 5) | VT_PRISM_OVERRIDES(is_speaking, 6) | VT_PRISM_OVERRIDES(stop, 7) |
         VT_PRISM_OVERRIDES(pause, 8) | VT_PRISM_OVERRIDES(resume, 9) | VT_PRISM_OVERRIDES(set_volume, 10) |
         VT_PRISM_OVERRIDES(get_volume, 11) | VT_PRISM_OVERRIDES(set_rate, 12) |
         VT_PRISM_OVERRIDES(get_rate, 13) | VT_PRISM_OVERRIDES(set_pitch, 14) |
         VT_PRISM_OVERRIDES(get_pitch, 15) | VT_PRISM_OVERRIDES(refresh_voices, 16) |
         VT_PRISM_OVERRIDES(count_voices, 17) | VT_PRISM_OVERRIDES(get_voice_name, 18) |
         VT_PRISM_OVERRIDES(get_voice_language, 19) | VT_PRISM_OVERRIDES(get_voice, 20) |
         VT_PRISM_OVERRIDES(set_voice, 21) | VT_PRISM_OVERRIDES(get_channels, 22) |
         VT_PRISM_OVERRIDES(get_sample_rate, 23) | VT_PRISM_OVERRIDES(get_bit_depth, 24);
#undef VT_PRISM_OVERRIDES
}

/// The bit that marks initialize in `overridden_operations`.
inline constexpr std::uint64_t INITIALIZE_OVERRIDDEN = 0x2;

/// What the registration knows of a backend class.
struct BackendClass {
  std::unique_ptr<CustomBackend> (*make)();
  std::uint64_t overridden;  // overridden_operations of the class
  std::uint64_t extra_bits;  // its EXTRA_FEATURES as bits
};

/// The feature word of a class: its overridden operations' bits and its extra bits. Extra
/// bits among the operations' are refused with std::invalid_argument naming them.
[[nodiscard]] std::uint64_t feature_word(const BackendClass& backend);

/// The operation table of a class: create, destroy and is_supported always, every other entry
/// only for an overridden operation. Every entry checks the pointers it is given.
[[nodiscard]] PrismBackendOps operation_table(std::uint64_t overridden);

/// The result code for the error in flight (call only inside a catch block).
[[nodiscard]] ::PrismError result_code_for_current_error() noexcept;

}  // namespace detail

/// The library calls the registry builder makes, replaceable to watch them.
struct RegistryCalls {
  decltype(&::prism_registry_builder_new) builder_new = nullptr;
  decltype(&::prism_registry_builder_add_backend) add_backend = nullptr;
  decltype(&::prism_registry_freeze) freeze = nullptr;
  decltype(&::prism_registry_builder_free) builder_free = nullptr;
  decltype(&::prism_registry_release) release = nullptr;
};
/// The loaded library's calls.
[[nodiscard]] RegistryCalls native_registry_calls();

/// Collects backend classes under names and priorities; frozen once into a Registry. Closing
/// (or destroying) frees the native builder once, frozen or not.
class RegistryBuilder {
 public:
  /// An out-of-memory error "prism_registry_builder_new failed" when the library makes none.
  RegistryBuilder() : RegistryBuilder(native_registry_calls()) {}
  explicit RegistryBuilder(RegistryCalls calls);
  ~RegistryBuilder() { close(); }
  RegistryBuilder(const RegistryBuilder&) = delete;
  RegistryBuilder& operator=(const RegistryBuilder&) = delete;

  /// Registers `Backend` under `name`; returns the id the library assigned. A run-time error
  /// "builder is spent" after freeze or close; std::invalid_argument when the class's
  /// EXTRA_FEATURES set operation bits; the mapped PrismError when the library refuses.
  template <class Backend>
  std::uint64_t add_backend(std::string_view name, int priority = 100) {
    static_assert(std::is_base_of_v<CustomBackend, Backend>, "backend must be a CustomBackend subclass");
    static_assert(std::is_default_constructible_v<Backend>, "a backend is made without arguments");
    return add(
        name, priority,
        detail::BackendClass{[]() -> std::unique_ptr<CustomBackend> { return std::make_unique<Backend>(); },
                             detail::overridden_operations<Backend>(), Backend::EXTRA_FEATURES.to_bits()});
  }

  /// Ends registration; a run-time error "builder is spent" when frozen or closed, or
  /// "prism_registry_freeze failed" (the builder is spent then too).
  [[nodiscard]] std::shared_ptr<Registry> freeze();
  void close() noexcept;
  [[nodiscard]] bool spent() const noexcept { return frozen_ || ptr_ == nullptr; }

 private:
  std::uint64_t add(std::string_view name, int priority, const detail::BackendClass& backend);

  RegistryCalls calls_;
  PrismRegistryBuilder* ptr_ = nullptr;
  bool frozen_ = false;
};

/// The registrations the library still holds (each is dropped when the library lets its user
/// data go).
[[nodiscard]] std::size_t live_registrations();

}  // namespace vt::prism
