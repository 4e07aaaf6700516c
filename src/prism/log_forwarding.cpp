// SPDX-License-Identifier: MIT
#include "prism/log_forwarding.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/errors.h"
#include "prism/logger.h"
#include "prism/native_library.h"
#include "prism/native_text.h"

namespace vt::prism {
namespace {

struct LogState {
  std::mutex mutex;
  bool installed = false;
  // The logger name the installed handler is bound to; held while the library may call it.
  std::unique_ptr<std::string> cb;
  std::optional<PrismLogHandler> prev;
};

LogState& state() {
  static auto* s = new LogState();  // the exit step may still run after statics are gone
  return *s;
}

// Native TRACE records are below DEBUG; they carry the name "TRACE".
const bool trace_named = (logger::register_level_name(logger::TRACE, "TRACE"), true);

void shutdown_native_log() {
  const NativeApi& api = native();
  api.prism_log_flush();
  api.prism_log_shutdown();
}

}  // namespace

int forwarded_severity(int native_level) noexcept {
  switch (native_level) {
    case PRISM_LOG_LEVEL_TRACE:
      return logger::TRACE;
    case PRISM_LOG_LEVEL_DEBUG:
      return logger::DEBUG;
    case PRISM_LOG_LEVEL_INFO:
      return logger::INFO;
    case PRISM_LOG_LEVEL_WARN:
      return logger::WARNING;
    case PRISM_LOG_LEVEL_ERROR:
      return logger::ERROR;
    default:
      return logger::INFO;
  }
}

void forward_log_record(void* userdata, PrismLogLevel level, const char* source,
                        const char* message) noexcept {
  try {
    const auto* logger_name = static_cast<const std::string*>(userdata);
    const std::string name = *logger_name + "." + decode_utf8_lossy(source, "prism");
    logger::emit(name, forwarded_severity(level), decode_utf8_lossy(message));
  } catch (...) {
    // Nothing may cross back into the library.
    try {
      std::fprintf(stderr, "prism log forwarding failed: %s\n",
                   describe_exception(std::current_exception()).c_str());
    } catch (...) {
    }
  }
}

void install_logging(const std::string& logger_name) {
  (void)trace_named;
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.installed) return;
  auto cb = std::make_unique<std::string>(logger_name);
  const PrismLogHandler previous =
      native().prism_set_log_handler(PrismLogHandler{&forward_log_record, cb.get()});
  s.prev = previous;
  s.cb = std::move(cb);
  s.installed = true;
  std::atexit(&shutdown_native_log);
}

LogLevel set_log_level(int level) {
  const int answer = native().prism_set_log_level(static_cast<PrismLogLevel>(level));
  if (answer < PRISM_LOG_LEVEL_TRACE || answer > PRISM_LOG_LEVEL_NONE) {
    throw Error(ErrorKind::InvalidValue, std::to_string(answer) + " is not a valid LogLevel");
  }
  return static_cast<LogLevel>(answer);
}

LogLevel set_log_level(LogLevel level) { return set_log_level(static_cast<int>(level)); }

void uninstall_logging() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.installed) return;
  if (s.prev) (void)native().prism_set_log_handler(*s.prev);
  // Released only now that the previous handler is back in force.
  s.cb.reset();
  s.prev.reset();
  s.installed = false;
}

}  // namespace vt::prism
