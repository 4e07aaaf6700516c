// SPDX-License-Identifier: MIT
#include "prism/backend.h"

#include "base/errors.h"
#include "prism/native_library.h"
#include "prism/native_text.h"

namespace vt::prism {

namespace detail {
// Shared between speak_to_memory and the C callback through the userdata pointer. A non-null
// `captured` also serves as the flag that turns later blocks away, so it must stay null until
// something has failed.
struct AudioCapture {
  AudioCallback receiver;
  std::exception_ptr captured;
};
}  // namespace detail

namespace {

/// The text checks every text operation makes before the library sees anything.
void check_text(std::string_view text) {
  // Only a zero-length text is refused here; a text of spaces passes on to the library.
  if (text.empty()) throw PrismInvalidParamError(PRISM_ERROR_INVALID_PARAM, "Text MUST NOT be empty");
  // The library gets a C string, which ends at the first NUL: "ab\0cd" would reach it as "ab",
  // with the rest lost silently.
  if (text.find('\0') != std::string_view::npos) {
    throw PrismInvalidParamError(PRISM_ERROR_INVALID_PARAM, "Text MUST NOT contain embedded NULLs");
  }
}

/// Receives each block from the library. Nothing may cross back into C: a failure is kept for
/// speak_to_memory to throw, and later blocks of that call are dropped.
void audio_callback_shim(void* userdata, const float* samples, std::size_t count, std::size_t channels,
                         std::size_t rate) noexcept {
  // The pointer must be the one speak_to_memory passed as its last argument; the cast cannot check
  // that.
  auto* capture = static_cast<detail::AudioCapture*>(userdata);
  if (capture == nullptr || capture->captured) return;
  try {
    // Thrown inside the try, so it takes the same path as an error from the receiver and comes out
    // of speak_to_memory.
    if (count > 0 && samples == nullptr)
      throw Error(ErrorKind::InvalidValue, "The speech library sent no samples");
    // The samples are copied because the receiver takes a vector of its own. A count of 0 gives an
    // empty block, which is still delivered, without touching `samples`.
    std::vector<float> block =
        count > 0 ? std::vector<float>(samples, samples + count) : std::vector<float>();
    capture->receiver(std::move(block), channels, rate);
  } catch (...) {
    // This function is noexcept, so an exception that got past this point would end the process.
    capture->captured = std::current_exception();
  }
}

// Returns a string of its own, so the result does not depend on how long the library keeps its
// buffer. A null pointer becomes an error naming the call, such as "prism_backend_name gave no
// text".
std::string copy_native_string(const char* text, std::string_view what) {
  if (text == nullptr) throw Error(ErrorKind::Runtime, std::string(what) + " gave no text");
  return decode_utf8_strict(text, what);
}

}  // namespace

Backend::Backend(PrismBackend* raw) {
  if (raw == nullptr) throw Error(ErrorKind::Runtime, "Backend raw pointer MUST NOT be NULL!");
  raw_ = raw;
  const int code = native().prism_backend_initialize(raw_);
  // An already initialised backend is owned like any other, and the destructor frees it too.
  if (code == PRISM_OK || code == PRISM_ERROR_ALREADY_INITIALIZED) return;
  // No handle comes into being, so the native backend is freed here, once.
  native().prism_backend_free(raw_);
  raw_ = nullptr;
  check_error(code);
}

// The native backend goes before the capture, because the library may hold the capture's address
// until it is freed.
Backend::~Backend() {
  if (process_finalizing()) return;  // left to the end of the process
  if (raw_ != nullptr) native().prism_backend_free(raw_);
  raw_ = nullptr;
  active_callback_.reset();
}

std::string Backend::name() const {
  return copy_native_string(native().prism_backend_name(raw_), "prism_backend_name");
}

void Backend::speak(std::string_view text, bool interrupt) {
  check_text(text);
  // A string_view need not end in a NUL, so the text is copied into a temporary string, which
  // lives until the library call has returned.
  check_error(native().prism_backend_speak(raw_, std::string(text).c_str(), interrupt));
}

void Backend::output(std::string_view text, bool interrupt) {
  check_text(text);
  check_error(native().prism_backend_output(raw_, std::string(text).c_str(), interrupt));
}

void Backend::braille(std::string_view text) {
  check_text(text);
  check_error(native().prism_backend_braille(raw_, std::string(text).c_str()));
}

void Backend::speak_to_memory(std::string_view text, AudioCallback on_audio_data) {
  check_text(text);
  auto capture = std::make_shared<detail::AudioCapture>();
  capture->receiver = std::move(on_audio_data);
  // The member shares ownership, so the capture outlives this function; the next call replaces it.
  active_callback_ = capture;
  const int code = native().prism_backend_speak_to_memory(raw_, std::string(text).c_str(),
                                                          &audio_callback_shim, capture.get());
  // Comes before the code check: when the receiver threw, the caller sees that exception even if
  // the library also reported a failure.
  if (capture->captured) std::rethrow_exception(capture->captured);
  check_error(code);
}

void Backend::stop() { check_error(native().prism_backend_stop(raw_)); }
void Backend::pause() { check_error(native().prism_backend_pause(raw_)); }
void Backend::resume() { check_error(native().prism_backend_resume(raw_)); }
void Backend::refresh_voices() { check_error(native().prism_backend_refresh_voices(raw_)); }

namespace {
// `fn` is a getter from the native table, and T must be the exact type its out-parameter points
// to. A failed call throws, so a caller never mistakes the zeroed cell for a real reading.
template <class T, class Fn>
T read_cell(Fn fn, PrismBackend* raw) {
  T cell{};
  check_error(fn(raw, &cell));
  return cell;
}
}  // namespace

bool Backend::speaking() const { return read_cell<bool>(native().prism_backend_is_speaking, raw_); }
float Backend::volume() const { return read_cell<float>(native().prism_backend_get_volume, raw_); }
// Volume, rate and pitch are forwarded without a range check; the library's result code decides
// whether a value is refused.
void Backend::set_volume(float volume) { check_error(native().prism_backend_set_volume(raw_, volume)); }
float Backend::rate() const { return read_cell<float>(native().prism_backend_get_rate, raw_); }
void Backend::set_rate(float rate) { check_error(native().prism_backend_set_rate(raw_, rate)); }
float Backend::pitch() const { return read_cell<float>(native().prism_backend_get_pitch, raw_); }
void Backend::set_pitch(float pitch) { check_error(native().prism_backend_set_pitch(raw_, pitch)); }
std::size_t Backend::voices_count() const {
  return read_cell<std::size_t>(native().prism_backend_count_voices, raw_);
}
std::size_t Backend::voice() const { return read_cell<std::size_t>(native().prism_backend_get_voice, raw_); }
// The index is not compared with voices_count here, nor in the two voice text getters below.
void Backend::set_voice(std::size_t idx) { check_error(native().prism_backend_set_voice(raw_, idx)); }
std::size_t Backend::channels() const {
  return read_cell<std::size_t>(native().prism_backend_get_channels, raw_);
}
std::size_t Backend::sample_rate() const {
  return read_cell<std::size_t>(native().prism_backend_get_sample_rate, raw_);
}
std::size_t Backend::bit_depth() const {
  return read_cell<std::size_t>(native().prism_backend_get_bit_depth, raw_);
}

std::string Backend::get_voice_name(std::size_t idx) const {
  const char* cell = nullptr;
  check_error(native().prism_backend_get_voice_name(raw_, idx, &cell));
  return copy_native_string(cell, "prism_backend_get_voice_name");
}

std::string Backend::get_voice_language(std::size_t idx) const {
  const char* cell = nullptr;
  check_error(native().prism_backend_get_voice_language(raw_, idx, &cell));
  return copy_native_string(cell, "prism_backend_get_voice_language");
}

// The library returns the bits directly instead of a result code, so there is nothing for
// check_error to look at.
BackendFeatures Backend::features() const {
  return BackendFeatures::from_bits(native().prism_backend_get_features(raw_));
}

}  // namespace vt::prism
