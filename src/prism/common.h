// SPDX-License-Identifier: MIT
// The vocabularies the binding shares with the speech library: backend identifiers, the
// error family with one class per native result code, and a backend's feature bits.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace vt::prism {

// ---- BackendId ----------------------------------------------------------------------------

/// A 64-bit backend identifier of the library. The set stays open: a positive value that no
/// named member has becomes a custom identifier named "CUSTOM_0x" plus 16 lower-case hex
/// digits, recorded so that the same value always gives the same identifier.
class BackendId {
 public:
  struct Entry {
    std::uint64_t value;
    const char* name;
  };

  static const BackendId INVALID, SAPI, AV_SPEECH, VOICE_OVER, SPEECH_DISPATCHER, NVDA, JAWS, ONE_CORE, ORCA,
      ANDROID_SCREEN_READER, ANDROID_TTS, WEB_SPEECH, UIA, ZDSR, ZOOM_TEXT, BOY_PC_READER, PC_TALKER,
      SENSE_READER, SYSTEM_ACCESS, WINDOW_EYES, SPIEL;

  /// The identifier held for `value`: a named member, else a custom one (made on first use).
  [[nodiscard]] static BackendId from_value(std::uint64_t value);
  /// The same for a signed number; a negative one fails with an invalid-value error and
  /// records nothing.
  [[nodiscard]] static BackendId from_signed(std::int64_t value);
  /// A yes/no value is never an identifier.
  template <class T>
  requires std::same_as<T, bool>
  static BackendId from_value(T) = delete;
  template <class T>
  requires std::same_as<T, bool>
  static BackendId from_signed(T) = delete;
  /// A named member or an already recorded custom identifier by its name.
  [[nodiscard]] static std::optional<BackendId> by_name(std::string_view name);
  /// The 21 named members in their order; custom identifiers are never listed.
  [[nodiscard]] static std::span<const BackendId> members();

  [[nodiscard]] std::uint64_t value() const noexcept { return entry_->value; }
  [[nodiscard]] std::string_view name() const noexcept { return entry_->name; }
  [[nodiscard]] bool is_custom() const noexcept;

  friend bool operator==(BackendId a, BackendId b) noexcept { return a.entry_ == b.entry_; }
  friend bool operator==(BackendId a, std::uint64_t value) noexcept { return a.value() == value; }

  constexpr explicit BackendId(const Entry* entry) : entry_(entry) {}

 private:
  const Entry* entry_;
};

// ---- errors -------------------------------------------------------------------------------

/// The general error kinds a class of the family also belongs to, where catching code asks by
/// kind instead of by class. NotImplemented is itself a Runtime kind, TextEncoding an
/// InvalidValue kind and Index a Lookup kind.
enum class PrismErrorKind {
  None,
  Runtime,
  NotImplemented,
  InvalidValue,
  TextEncoding,
  Index,
  Lookup,
  Io,
  OutOfMemory
};

/// True when `kind` is `general` or one of its special kinds.
[[nodiscard]] bool kind_is_a(PrismErrorKind kind, PrismErrorKind general) noexcept;

/// Base class for all Prism-related errors.
class PrismError : public Error {
 public:
  explicit PrismError(int code, std::optional<std::string> message = std::nullopt)
      : PrismError(code, std::move(message), PrismErrorKind::None) {}

  [[nodiscard]] int code() const noexcept { return code_; }
  /// The message given to the constructor; absent by default, an empty one stays empty.
  [[nodiscard]] const std::optional<std::string>& message() const noexcept { return message_; }
  [[nodiscard]] bool is_a(PrismErrorKind general) const noexcept { return kind_is_a(kind_, general); }
  /// The class's documentation text: the native code name for the twenty subclasses.
  [[nodiscard]] virtual std::string_view doc() const noexcept {
    return "Base class for all Prism-related errors.";
  }

 protected:
  PrismError(int code, std::optional<std::string> message, PrismErrorKind kind);

 private:
  int code_;
  std::optional<std::string> message_;
  PrismErrorKind kind_;
};

#define VT_PRISM_ERROR_CLASS(Name, CodeName, Kind)                                    \
  class Name : public PrismError {                                                    \
   public:                                                                            \
    explicit Name(int code, std::optional<std::string> message = std::nullopt)        \
        : PrismError(code, std::move(message), PrismErrorKind::Kind) {}               \
    [[nodiscard]] std::string_view doc() const noexcept override { return CodeName; } \
  };
VT_PRISM_ERROR_CLASS(PrismNotInitializedError, "PRISM_ERROR_NOT_INITIALIZED", Runtime)
VT_PRISM_ERROR_CLASS(PrismAlreadyInitializedError, "PRISM_ERROR_ALREADY_INITIALIZED", Runtime)
VT_PRISM_ERROR_CLASS(PrismInvalidOperationError, "PRISM_ERROR_INVALID_OPERATION", Runtime)
VT_PRISM_ERROR_CLASS(PrismInternalError, "PRISM_ERROR_INTERNAL", Runtime)
VT_PRISM_ERROR_CLASS(PrismBackendNotAvailableError, "PRISM_ERROR_BACKEND_NOT_AVAILABLE", Runtime)
VT_PRISM_ERROR_CLASS(PrismNotImplementedError, "PRISM_ERROR_NOT_IMPLEMENTED", NotImplemented)
VT_PRISM_ERROR_CLASS(PrismInvalidParamError, "PRISM_ERROR_INVALID_PARAM", InvalidValue)
VT_PRISM_ERROR_CLASS(PrismRangeError, "PRISM_ERROR_RANGE_OUT_OF_BOUNDS", Index)
VT_PRISM_ERROR_CLASS(PrismInvalidUtf8Error, "PRISM_ERROR_INVALID_UTF8", TextEncoding)
VT_PRISM_ERROR_CLASS(PrismNotSpeakingError, "PRISM_ERROR_NOT_SPEAKING", None)
VT_PRISM_ERROR_CLASS(PrismNotPausedError, "PRISM_ERROR_NOT_PAUSED", None)
VT_PRISM_ERROR_CLASS(PrismAlreadyPausedError, "PRISM_ERROR_ALREADY_PAUSED", None)
VT_PRISM_ERROR_CLASS(PrismSpeakError, "PRISM_ERROR_SPEAK_FAILURE", Io)
VT_PRISM_ERROR_CLASS(PrismNoVoicesError, "PRISM_ERROR_NO_VOICES", None)
VT_PRISM_ERROR_CLASS(PrismVoiceNotFoundError, "PRISM_ERROR_VOICE_NOT_FOUND", Lookup)
VT_PRISM_ERROR_CLASS(PrismMemoryError, "PRISM_ERROR_MEMORY_FAILURE", OutOfMemory)
VT_PRISM_ERROR_CLASS(PrismUnknownError, "PRISM_ERROR_UNKNOWN", None)
VT_PRISM_ERROR_CLASS(PrismInvalidAudioFormatError, "PRISM_ERROR_INVALID_AUDIO_FORMAT", Runtime)
VT_PRISM_ERROR_CLASS(PrismInternalBackendLimitExceededError, "PRISM_ERROR_INTERNAL_BACKEND_LIMIT_EXCEEDED",
                     Runtime)
VT_PRISM_ERROR_CLASS(PrismBackendEnteredUndefinedStateError, "PRISM_ERROR_BACKEND_ENTERED_UNDEFINED_STATE",
                     Runtime)
#undef VT_PRISM_ERROR_CLASS

/// One row of the map from native result code to error class.
struct ErrorMapRow {
  int code;
  std::string_view class_name;
  /// Throws the row's class; never returns.
  void (*raise)(int code, std::optional<std::string> message);
};

/// The twenty rows, in the order of the native codes' table (one per subclass).
[[nodiscard]] std::span<const ErrorMapRow> error_map();
/// The row for `code`, or null when the code has none.
[[nodiscard]] const ErrorMapRow* find_error_row(int code) noexcept;
/// Throws the class mapped to `code` (PrismUnknownError for a code without a row).
[[noreturn]] void raise_prism_error(int code, std::optional<std::string> message);

/// Reads the library's text for a result code (null when it has none).
using ErrorTextFn = std::function<const char*(int code)>;
/// Success (0) returns at once without asking the library anything; any other code throws
/// the mapped error with the library's text for it, decoded as strict UTF-8 (a null text
/// counts as empty, so the error shows its code).
void check_error(int error_code);
void check_error(int error_code, const ErrorTextFn& error_text);

// ---- BackendFeatures ----------------------------------------------------------------------

/// A backend's feature flags, one per bit of the native mask (bits 0 and 2 to 28).
struct BackendFeatures {
  bool is_supported_at_runtime = false;
  bool supports_speak = false;
  bool supports_speak_to_memory = false;
  bool supports_braille = false;
  bool supports_output = false;
  bool supports_is_speaking = false;
  bool supports_stop = false;
  bool supports_pause = false;
  bool supports_resume = false;
  bool supports_set_volume = false;
  bool supports_get_volume = false;
  bool supports_set_rate = false;
  bool supports_get_rate = false;
  bool supports_set_pitch = false;
  bool supports_get_pitch = false;
  bool supports_refresh_voices = false;
  bool supports_count_voices = false;
  bool supports_get_voice_name = false;
  bool supports_get_voice_language = false;
  bool supports_get_voice = false;
  bool supports_set_voice = false;
  bool supports_get_channels = false;
  bool supports_get_sample_rate = false;
  bool supports_get_bit_depth = false;
  bool performs_silence_trimming_on_speak = false;
  bool performs_silence_trimming_on_speak_to_memory = false;
  bool supports_speak_ssml = false;
  bool supports_speak_to_memory_ssml = false;

  struct Field {
    std::string_view name;
    int bit;
    bool BackendFeatures::*member;
  };
  /// The 28 fields in declaration order with their bit numbers.
  [[nodiscard]] static std::span<const Field> fields();
  /// Bits without a field (bit 1, bits 29 and up) are ignored.
  [[nodiscard]] static BackendFeatures from_bits(std::uint64_t bits);
  [[nodiscard]] std::uint64_t to_bits() const;

  friend bool operator==(const BackendFeatures&, const BackendFeatures&) = default;
};

/// Every bit that has a field.
inline constexpr std::uint64_t BACKEND_FEATURE_MASK = 0x1FFFFFFD;

}  // namespace vt::prism
