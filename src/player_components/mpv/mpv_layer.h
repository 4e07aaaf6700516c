// SPDX-License-Identifier: MIT
// The program's own thin access to libmpv's client API: create a core with its creation
// options and a log handler, set options, read properties, observe properties, receive events,
// run commands and terminate. Each core has one event thread that delivers log messages,
// property changes and events one at a time, in libmpv's order.
//
// `MpvCore` and `MpvLayer` are interfaces so the backend can be driven by a recording fake in
// tests; `LibMpvLayer` is the real one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/thread_annotations.h"

namespace vt::player {

/// A value as libmpv reports it: none (null), flag, integer, real, text, list or map.
using MpvValue = Record;

/// libmpv's error code for a property that does not exist.
inline constexpr int MPV_PROPERTY_NOT_FOUND = -8;

/// A call that libmpv refused; carries libmpv's (negative) error code when there is one.
class MpvError : public Error {
 public:
  MpvError(std::optional<int> code, const std::string& message)
      : Error(ErrorKind::Runtime, message), code_(code) {}
  [[nodiscard]] std::optional<int> code() const noexcept { return code_; }

 private:
  std::optional<int> code_;
};

/// libmpv itself cannot be used (the layer has no core constructor, or the library is missing).
class MpvUnavailableError : public Error {
 public:
  explicit MpvUnavailableError(const std::string& message) : Error(ErrorKind::NotFound, message) {}
};

/// A libmpv key/value list (a node map of texts), kept in order.
using MpvKeyValueList = std::vector<std::pair<std::string, std::string>>;
/// An option value: flag ("yes"/"no"), integer, real, text, or a key/value list.
using MpvOptionValue = std::variant<bool, std::int64_t, double, std::string, MpvKeyValueList>;
/// One option: its libmpv name (hyphens) and value.
using MpvOption = std::pair<std::string, MpvOptionValue>;
/// One word of a command: a text or a number (sent as its decimal text).
using MpvCommandArg = std::variant<std::string, std::int64_t, double>;

/// The text libmpv is given for an option value that is not a key/value list.
[[nodiscard]] std::string mpv_option_text(const MpvOptionValue& value);
/// A libmpv option name from the program's spelling ("cache_secs" -> "cache-secs").
[[nodiscard]] std::string mpv_option_name(std::string name);

/// The form in which a property is observed. `Node` gives libmpv's generic value.
enum class MpvFormat { Node, Flag, Int64, Double, String };

using MpvLogHandler =
    std::function<void(const std::string& level, const std::string& component, const std::string& message)>;
using MpvPropertyHandler = std::function<void(const std::string& name, const MpvValue& value)>;
/// Takes the event record: {"event": name, ...} with the event's data ("reason", "error" and
/// "error_text" for "end-file"; "playlist_entry_id" for "start-file" and "end-file").
using MpvEventHandler = std::function<void(const MpvValue& event)>;
/// Called on the event thread with the error (none on success) and libmpv's reply.
using MpvCommandCompletion = std::function<void(const std::optional<MpvError>& error, const MpvValue& reply)>;

/// One libmpv core. Registration, options and commands may be called from any thread but the
/// core's own event thread (where `terminate` only asks the thread to end and destroy the core).
class MpvCore {
 public:
  virtual ~MpvCore() = default;

  /// Sets an option or property by name; throws MpvError when libmpv rejects it.
  virtual void set_option(const std::string& name, const MpvOptionValue& value) = 0;
  /// Reads a property; throws MpvError when it fails.
  [[nodiscard]] virtual MpvValue get_property(const std::string& name) = 0;
  /// Calls `handler` with the current value at once and after each change, on the event
  /// thread; a property without a value arrives as null. Throws MpvError when refused.
  virtual void observe_property(const std::string& name, MpvFormat format,
                                VT_RUNS_ON_ITS_OWN_THREAD MpvPropertyHandler handler) = 0;
  /// Calls `handler` for every event of that libmpv name ("file-loaded"); throws MpvError for
  /// a name libmpv does not know.
  virtual void on_event(const std::string& event_name, VT_RUNS_ON_ITS_OWN_THREAD MpvEventHandler handler) = 0;
  /// Runs a command and waits for it; throws MpvError when libmpv rejects it.
  virtual MpvValue command(const std::vector<MpvCommandArg>& args) = 0;
  /// Submits a command and returns its reply id at once; `completion` runs on the event thread.
  /// Throws MpvError when the submission fails.
  virtual std::uint64_t command_async(const std::vector<MpvCommandArg>& args,
                                      VT_RUNS_ON_ITS_OWN_THREAD MpvCommandCompletion completion) = 0;
  /// Asks libmpv to abort the asynchronous command `id` and drops its completion; an id that
  /// has completed already is ignored.
  virtual void abort_async(std::uint64_t /*id*/) {}
  /// Drops every handler and completion: nothing registered reaches its owner any more.
  virtual void detach_handlers() = 0;
  /// Ends the event thread, unhooks libmpv's wakeup and destroys the core (libmpv's
  /// terminate-and-destroy). Waits for the thread unless called on it. Later calls do nothing.
  virtual void terminate() = 0;
  /// True on this core's event thread.
  [[nodiscard]] virtual bool on_event_thread() const = 0;
};

/// Sets further options on a core that has not started yet (its `set_option` only).
using MpvCoreConfigurer = std::function<void(MpvCore& core)>;

/// Creates cores. A layer without a core constructor throws MpvUnavailableError.
class MpvLayer {
 public:
  virtual ~MpvLayer() = default;
  /// Creates a core, sets "audio-display" to "no" and then each option in order as an option
  /// string, hands the core to `configure`, initializes it and, with a log handler, asks for
  /// log messages at "terminal-default" (the handler runs on the core's event thread). Throws
  /// MpvError when libmpv refuses (or what `configure` throws; the core is destroyed then),
  /// MpvUnavailableError without libmpv.
  [[nodiscard]] virtual std::shared_ptr<MpvCore> create_core(
      const std::vector<MpvOption>& options, VT_RUNS_ON_ITS_OWN_THREAD MpvLogHandler log_handler,
      const MpvCoreConfigurer& configure = {}) = 0;
  /// A name for messages ("libmpv").
  [[nodiscard]] virtual std::string name() const = 0;
};

/// The real layer, on libmpv loaded when the first core is made (libmpv_library.h).
class LibMpvLayer final : public MpvLayer {
 public:
  [[nodiscard]] std::shared_ptr<MpvCore> create_core(const std::vector<MpvOption>& options,
                                                     MpvLogHandler log_handler,
                                                     const MpvCoreConfigurer& configure = {}) override;
  [[nodiscard]] std::string name() const override { return "libmpv"; }
};

/// The command words as the log prints them: ('seek', 5, 'relative') and ('stop',).
[[nodiscard]] std::string printed_command(const std::vector<MpvCommandArg>& args);

}  // namespace vt::player
