// SPDX-License-Identifier: MIT
#include "prism/common.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "prism/native/prism.h"
#include "prism/native_library.h"
#include "prism/native_text.h"

namespace vt::prism {

// ---- BackendId ----------------------------------------------------------------------------

namespace {

// Identifiers point at these rows, so a row's position matters: the constants and MEMBERS below
// pick rows by index. Inserting or moving a row means renumbering both, or a constant would
// quietly name another backend.
constexpr std::array<BackendId::Entry, 21> NAMED = {{
    {PRISM_BACKEND_INVALID, "INVALID"},
    {PRISM_BACKEND_SAPI, "SAPI"},
    {PRISM_BACKEND_AV_SPEECH, "AV_SPEECH"},
    {PRISM_BACKEND_VOICE_OVER, "VOICE_OVER"},
    {PRISM_BACKEND_SPEECH_DISPATCHER, "SPEECH_DISPATCHER"},
    {PRISM_BACKEND_NVDA, "NVDA"},
    {PRISM_BACKEND_JAWS, "JAWS"},
    {PRISM_BACKEND_ONE_CORE, "ONE_CORE"},
    {PRISM_BACKEND_ORCA, "ORCA"},
    {PRISM_BACKEND_ANDROID_SCREEN_READER, "ANDROID_SCREEN_READER"},
    {PRISM_BACKEND_ANDROID_TTS, "ANDROID_TTS"},
    {PRISM_BACKEND_WEB_SPEECH, "WEB_SPEECH"},
    {PRISM_BACKEND_UIA, "UIA"},
    {PRISM_BACKEND_ZDSR, "ZDSR"},
    {PRISM_BACKEND_ZOOM_TEXT, "ZOOM_TEXT"},
    {PRISM_BACKEND_BOY_PC_READER, "BOY_PC_READER"},
    {PRISM_BACKEND_PC_TALKER, "PC_TALKER"},
    {PRISM_BACKEND_SENSE_READER, "SENSE_READER"},
    {PRISM_BACKEND_SYSTEM_ACCESS, "SYSTEM_ACCESS"},
    {PRISM_BACKEND_WINDOW_EYES, "WINDOW_EYES"},
    {PRISM_BACKEND_SPIEL, "SPIEL"},
}};

// Custom identifiers live for the whole process (callers hold their entries by address), so
// the index is deliberately leaked.
struct CustomIndex {
  // Guards `by_value`. The entries themselves are not changed once recorded, so an identifier can
  // be read without the lock.
  std::mutex mutex;
  std::map<std::uint64_t, const BackendId::Entry*> by_value;
};

// The static pointer is initialised once, even when several threads arrive together. As the index
// is never destroyed, lookups still work while other static objects are being torn down.
CustomIndex& custom_index() {
  static auto* index = new CustomIndex();
  return *index;
}

}  // namespace

// constinit makes the compiler reject any initialiser that would need to run at startup, so these
// constants are ready before other files' static objects are built.
constinit const BackendId BackendId::INVALID{&NAMED[0]};
constinit const BackendId BackendId::SAPI{&NAMED[1]};
constinit const BackendId BackendId::AV_SPEECH{&NAMED[2]};
constinit const BackendId BackendId::VOICE_OVER{&NAMED[3]};
constinit const BackendId BackendId::SPEECH_DISPATCHER{&NAMED[4]};
constinit const BackendId BackendId::NVDA{&NAMED[5]};
constinit const BackendId BackendId::JAWS{&NAMED[6]};
constinit const BackendId BackendId::ONE_CORE{&NAMED[7]};
constinit const BackendId BackendId::ORCA{&NAMED[8]};
constinit const BackendId BackendId::ANDROID_SCREEN_READER{&NAMED[9]};
constinit const BackendId BackendId::ANDROID_TTS{&NAMED[10]};
constinit const BackendId BackendId::WEB_SPEECH{&NAMED[11]};
constinit const BackendId BackendId::UIA{&NAMED[12]};
constinit const BackendId BackendId::ZDSR{&NAMED[13]};
constinit const BackendId BackendId::ZOOM_TEXT{&NAMED[14]};
constinit const BackendId BackendId::BOY_PC_READER{&NAMED[15]};
constinit const BackendId BackendId::PC_TALKER{&NAMED[16]};
constinit const BackendId BackendId::SENSE_READER{&NAMED[17]};
constinit const BackendId BackendId::SYSTEM_ACCESS{&NAMED[18]};
constinit const BackendId BackendId::WINDOW_EYES{&NAMED[19]};
constinit const BackendId BackendId::SPIEL{&NAMED[20]};

namespace {
// Same order as NAMED, and its size must follow that table. Custom identifiers are never listed
// here.
constinit const std::array<BackendId, 21> MEMBERS = {
    BackendId{&NAMED[0]},  BackendId{&NAMED[1]},  BackendId{&NAMED[2]},  BackendId{&NAMED[3]},
    BackendId{&NAMED[4]},  BackendId{&NAMED[5]},  BackendId{&NAMED[6]},  BackendId{&NAMED[7]},
    BackendId{&NAMED[8]},  BackendId{&NAMED[9]},  BackendId{&NAMED[10]}, BackendId{&NAMED[11]},
    BackendId{&NAMED[12]}, BackendId{&NAMED[13]}, BackendId{&NAMED[14]}, BackendId{&NAMED[15]},
    BackendId{&NAMED[16]}, BackendId{&NAMED[17]}, BackendId{&NAMED[18]}, BackendId{&NAMED[19]},
    BackendId{&NAMED[20]},
};
}  // namespace

// Gives equal values the same entry address, whichever thread asks. The fixed table is searched
// first and needs no lock, so a known value such as PRISM_BACKEND_SAPI yields its named entry and
// never gets a custom one.
BackendId BackendId::from_value(std::uint64_t value) {
  for (const Entry& entry : NAMED) {
    if (entry.value == value) return BackendId(&entry);
  }
  CustomIndex& index = custom_index();
  std::lock_guard lock(index.mutex);
  // Looked up and inserted under one lock: threads converting the same new value at once all
  // get the entry recorded first.
  auto [it, inserted] = index.by_value.try_emplace(value, nullptr);
  // True only for the first conversion of this value; later ones find the recorded entry and
  // allocate nothing.
  if (inserted) {
    // The longest name takes 26 bytes: 9 for "CUSTOM_0x", 16 hex digits and the final NUL. The
    // value 42 becomes "CUSTOM_0x000000000000002a".
    char name[32];
    std::snprintf(name, sizeof name, "CUSTOM_0x%016llx", static_cast<unsigned long long>(value));
    // The name is duplicated on the heap because `name` is a local buffer while the entry stays
    // for the life of the process.
    it->second = new Entry{value, strdup(name)};
  }
  return BackendId(it->second);
}

// Refuses negative input, which the cast would otherwise turn into a huge unsigned value: -1 would
// become 0xffffffffffffffff. Identifiers with the top bit set can therefore be made only through
// from_value.
BackendId BackendId::from_signed(std::int64_t value) {
  if (value < 0) throw Error(ErrorKind::InvalidValue, std::to_string(value) + " is not a valid BackendId");
  return from_value(static_cast<std::uint64_t>(value));
}

// Matching is exact, including case: "sapi" does not find "SAPI". A custom name is found only if
// from_value has already recorded its value; the digits in the name are not parsed, so an
// unrecorded one gives nullopt.
std::optional<BackendId> BackendId::by_name(std::string_view name) {
  for (const Entry& entry : NAMED) {
    if (name == entry.name) return BackendId(&entry);
  }
  CustomIndex& index = custom_index();
  // Held for the whole walk, since another thread may be inserting into the map through
  // from_value.
  std::lock_guard lock(index.mutex);
  for (const auto& [value, entry] : index.by_value) {
    if (name == entry->name) return BackendId(entry);
  }
  return std::nullopt;
}

std::span<const BackendId> BackendId::members() { return MEMBERS; }

// Decided by where the entry lives, not by its value or name: entries of the fixed table lie
// inside NAMED, while custom ones are allocated separately.
bool BackendId::is_custom() const noexcept {
  return entry_ < NAMED.data() || entry_ >= NAMED.data() + NAMED.size();
}

// ---- errors -------------------------------------------------------------------------------

bool kind_is_a(PrismErrorKind kind, PrismErrorKind general) noexcept {
  // None matches nothing, not even itself, so an error without a kind is never caught by asking
  // for None.
  if (kind == general) return general != PrismErrorKind::None;
  // One step up the hierarchy is enough, because none of the general kinds returned here has a
  // parent of its own. The relation goes one way: Index is a Lookup, but Lookup is not an Index.
  switch (kind) {
    case PrismErrorKind::NotImplemented:
      return general == PrismErrorKind::Runtime;
    case PrismErrorKind::TextEncoding:
      return general == PrismErrorKind::InvalidValue;
    case PrismErrorKind::Index:
      return general == PrismErrorKind::Lookup;
    default:
      return false;
  }
}

namespace {

// Maps the binding's finer kinds onto the program-wide ErrorKind that the base class carries.
// Kinds without a case of their own, NotImplemented and None among them, become Runtime.
ErrorKind base_kind(PrismErrorKind kind) {
  switch (kind) {
    case PrismErrorKind::InvalidValue:
    case PrismErrorKind::TextEncoding:
      return ErrorKind::InvalidValue;
    case PrismErrorKind::Index:
    case PrismErrorKind::Lookup:
      return ErrorKind::NotFound;
    case PrismErrorKind::Io:
      return ErrorKind::Io;
    default:
      return ErrorKind::Runtime;
  }
}

// A missing message and an empty one are treated alike, so the error text is never blank: code 7
// without a message reads "Prism Error Code: 7".
std::string text_of(int code, const std::optional<std::string>& message) {
  if (message && !message->empty()) return *message;
  return "Prism Error Code: " + std::to_string(code);
}

// Gives every error class a plain function of the same signature, so that a table row can hold a
// pointer that throws the right type.
template <class E>
[[noreturn]] void raise_as(int code, std::optional<std::string> message) {
  throw E(code, std::move(message));
}

// The class name is written once and used both as the row's text and as the type thrown, so the
// two cannot drift apart.
#define VT_PRISM_ROW(Class, Code) \
  ErrorMapRow { Code, #Class, &raise_as<Class> }
// A new error class needs a row here and a larger array size; a code without a row is raised as
// PrismUnknownError.
const std::array<ErrorMapRow, 20> ERROR_MAP = {{
    VT_PRISM_ROW(PrismNotInitializedError, PRISM_ERROR_NOT_INITIALIZED),
    VT_PRISM_ROW(PrismInvalidParamError, PRISM_ERROR_INVALID_PARAM),
    VT_PRISM_ROW(PrismNotImplementedError, PRISM_ERROR_NOT_IMPLEMENTED),
    VT_PRISM_ROW(PrismNoVoicesError, PRISM_ERROR_NO_VOICES),
    VT_PRISM_ROW(PrismVoiceNotFoundError, PRISM_ERROR_VOICE_NOT_FOUND),
    VT_PRISM_ROW(PrismSpeakError, PRISM_ERROR_SPEAK_FAILURE),
    VT_PRISM_ROW(PrismMemoryError, PRISM_ERROR_MEMORY_FAILURE),
    VT_PRISM_ROW(PrismRangeError, PRISM_ERROR_RANGE_OUT_OF_BOUNDS),
    VT_PRISM_ROW(PrismInternalError, PRISM_ERROR_INTERNAL),
    VT_PRISM_ROW(PrismNotSpeakingError, PRISM_ERROR_NOT_SPEAKING),
    VT_PRISM_ROW(PrismNotPausedError, PRISM_ERROR_NOT_PAUSED),
    VT_PRISM_ROW(PrismAlreadyPausedError, PRISM_ERROR_ALREADY_PAUSED),
    VT_PRISM_ROW(PrismInvalidUtf8Error, PRISM_ERROR_INVALID_UTF8),
    VT_PRISM_ROW(PrismInvalidOperationError, PRISM_ERROR_INVALID_OPERATION),
    VT_PRISM_ROW(PrismAlreadyInitializedError, PRISM_ERROR_ALREADY_INITIALIZED),
    VT_PRISM_ROW(PrismBackendNotAvailableError, PRISM_ERROR_BACKEND_NOT_AVAILABLE),
    VT_PRISM_ROW(PrismUnknownError, PRISM_ERROR_UNKNOWN),
    VT_PRISM_ROW(PrismInvalidAudioFormatError, PRISM_ERROR_INVALID_AUDIO_FORMAT),
    VT_PRISM_ROW(PrismInternalBackendLimitExceededError, PRISM_ERROR_INTERNAL_BACKEND_LIMIT_EXCEEDED),
    VT_PRISM_ROW(PrismBackendEnteredUndefinedStateError, PRISM_ERROR_BACKEND_ENTERED_UNDEFINED_STATE),
}};
#undef VT_PRISM_ROW

}  // namespace

// The base class is initialised first, so text_of reads `message` before it is moved into the
// member. `message_` keeps what was passed, absent or empty included, while the base holds the
// fallback text.
PrismError::PrismError(int code, std::optional<std::string> message, PrismErrorKind kind)
    : Error(base_kind(kind), text_of(code, message)),
      code_(code),
      message_(std::move(message)),
      kind_(kind) {}

std::span<const ErrorMapRow> error_map() { return ERROR_MAP; }

// Returns null for a code with no row. The pointer refers to the static table and stays valid.
const ErrorMapRow* find_error_row(int code) noexcept {
  // Should two codes share a value, the later row decides.
  const ErrorMapRow* found = nullptr;
  // There is deliberately no early exit, as stopping at the first match would let the earlier row
  // win.
  for (const ErrorMapRow& row : ERROR_MAP) {
    if (row.code == code) found = &row;
  }
  return found;
}

void raise_prism_error(int code, std::optional<std::string> message) {
  // `raise` does not return, so the line below is reached only when no row matched. The thrown
  // PrismUnknownError still carries the original code.
  if (const ErrorMapRow* row = find_error_row(code)) row->raise(code, std::move(message));
  throw PrismUnknownError(code, std::move(message));
}

// Returns only when the code is 0. `error_text` is asked for a message only on failure, so it must
// accept any nonzero code.
void check_error(int error_code, const ErrorTextFn& error_text) {
  if (error_code == 0) return;
  const char* text = error_text(error_code);
  // A null text becomes an empty message, which text_of later replaces with the numbered fallback.
  std::string message = text != nullptr ? decode_utf8_strict(text, "prism_error_string") : std::string();
  raise_prism_error(error_code, std::move(message));
}

void check_error(int error_code) {
  // Leaves before the lookup function is wrapped and the native library is asked for, which keeps
  // the successful case cheap.
  if (error_code == 0) return;
  check_error(error_code,
              [](int code) { return native().prism_error_string(static_cast<::PrismError>(code)); });
}

// ---- BackendFeatures ----------------------------------------------------------------------

namespace {
using F = BackendFeatures;
// The one place that ties a flag to its bit; from_bits and to_bits both walk it, so a new flag
// added here works in both directions. Bit 1 has no row, so position in the table and bit number
// differ from the second row on.
constexpr std::array<F::Field, 28> FIELDS = {{
    {"is_supported_at_runtime", 0, &F::is_supported_at_runtime},
    {"supports_speak", 2, &F::supports_speak},
    {"supports_speak_to_memory", 3, &F::supports_speak_to_memory},
    {"supports_braille", 4, &F::supports_braille},
    {"supports_output", 5, &F::supports_output},
    {"supports_is_speaking", 6, &F::supports_is_speaking},
    {"supports_stop", 7, &F::supports_stop},
    {"supports_pause", 8, &F::supports_pause},
    {"supports_resume", 9, &F::supports_resume},
    {"supports_set_volume", 10, &F::supports_set_volume},
    {"supports_get_volume", 11, &F::supports_get_volume},
    {"supports_set_rate", 12, &F::supports_set_rate},
    {"supports_get_rate", 13, &F::supports_get_rate},
    {"supports_set_pitch", 14, &F::supports_set_pitch},
    {"supports_get_pitch", 15, &F::supports_get_pitch},
    {"supports_refresh_voices", 16, &F::supports_refresh_voices},
    {"supports_count_voices", 17, &F::supports_count_voices},
    {"supports_get_voice_name", 18, &F::supports_get_voice_name},
    {"supports_get_voice_language", 19, &F::supports_get_voice_language},
    {"supports_get_voice", 20, &F::supports_get_voice},
    {"supports_set_voice", 21, &F::supports_set_voice},
    {"supports_get_channels", 22, &F::supports_get_channels},
    {"supports_get_sample_rate", 23, &F::supports_get_sample_rate},
    {"supports_get_bit_depth", 24, &F::supports_get_bit_depth},
    {"performs_silence_trimming_on_speak", 25, &F::performs_silence_trimming_on_speak},
    {"performs_silence_trimming_on_speak_to_memory", 26, &F::performs_silence_trimming_on_speak_to_memory},
    {"supports_speak_ssml", 27, &F::supports_speak_ssml},
    {"supports_speak_to_memory_ssml", 28, &F::supports_speak_to_memory_ssml},
}};
}  // namespace

std::span<const BackendFeatures::Field> BackendFeatures::fields() { return FIELDS; }

// Bits without a row are dropped. For 7 (bits 0, 1 and 2), is_supported_at_runtime and
// supports_speak become true and bit 1 is lost, so to_bits then gives 5.
BackendFeatures BackendFeatures::from_bits(std::uint64_t bits) {
  BackendFeatures features;
  // The 1 is 64 bits wide, so the shift stays valid for any bit of the mask, where a plain int
  // would fail from bit 32 on.
  for (const Field& field : FIELDS) features.*field.member = (bits & (std::uint64_t{1} << field.bit)) != 0;
  return features;
}

// Rebuilds the mask from the flags alone, so the result matches the library's own mask only where
// that mask used listed bits.
std::uint64_t BackendFeatures::to_bits() const {
  std::uint64_t bits = 0;
  for (const Field& field : FIELDS) {
    if (this->*field.member) bits |= std::uint64_t{1} << field.bit;
  }
  return bits;
}

}  // namespace vt::prism
