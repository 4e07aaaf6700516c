// SPDX-License-Identifier: MIT
// One speech backend of the library (a screen reader or speech engine). Each operation is one
// library call: text is checked first, results are read from zeroed cells, and every result
// code goes through check_error. The handle takes no lock; its owner serialises calls.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "prism/common.h"
#include "prism/native/prism.h"

namespace vt::prism {

namespace detail {
struct AudioCapture;
}

/// Receives synthesized audio: the samples of one block, the channel count, the sample rate.
using AudioCallback =
    std::function<void(std::vector<float> samples, std::size_t channels, std::size_t sample_rate)>;

class Backend {
 public:
  /// Takes ownership of `raw` and initialises it; a backend the library reports as already
  /// initialised is accepted. A null pointer fails with a run-time error; a failed
  /// initialisation frees the native backend once and throws the mapped error.
  explicit Backend(PrismBackend* raw);
  /// Frees the native backend once (not while the process is exiting).
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  [[nodiscard]] std::string name() const;
  void speak(std::string_view text, bool interrupt = false);
  void output(std::string_view text, bool interrupt = false);
  void braille(std::string_view text);
  /// Hands each rendered block to `on_audio_data`; an exception it throws ends the delivery
  /// of that call's blocks and is thrown again once the library call has returned.
  void speak_to_memory(std::string_view text, AudioCallback on_audio_data);
  void stop();
  void pause();
  void resume();
  void refresh_voices();
  [[nodiscard]] bool speaking() const;
  [[nodiscard]] float volume() const;
  void set_volume(float volume);
  [[nodiscard]] float rate() const;
  void set_rate(float rate);
  [[nodiscard]] float pitch() const;
  void set_pitch(float pitch);
  [[nodiscard]] std::size_t voices_count() const;
  [[nodiscard]] std::string get_voice_name(std::size_t idx) const;
  [[nodiscard]] std::string get_voice_language(std::size_t idx) const;
  [[nodiscard]] std::size_t voice() const;
  void set_voice(std::size_t idx);
  [[nodiscard]] std::size_t channels() const;
  [[nodiscard]] std::size_t sample_rate() const;
  [[nodiscard]] std::size_t bit_depth() const;
  [[nodiscard]] BackendFeatures features() const;

 private:
  PrismBackend* raw_ = nullptr;
  // The latest speak_to_memory call's receiver and error cell, kept while the library may
  // still deliver to it.
  std::shared_ptr<detail::AudioCapture> active_callback_;
};

}  // namespace vt::prism
