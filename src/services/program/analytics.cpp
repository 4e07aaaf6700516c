// SPDX-License-Identifier: MIT
#include "services/program/analytics.h"

#include <sodium.h>
#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <variant>

#include "base/strings.h"
#include "base/threads.h"
#include "core/config.h"
#include "platform/self_restart.h"
#include "services/http_client.h"
#include "services/tools/component_installation.h"
#include "utils/url_codec.h"

namespace vt::services {

namespace {

// Queues usage events and posts them as JSON from one background thread, only while sharing is
// enabled. start opens the queue, starts the thread and queues the install and daily events;
// shutdown adds the session end and waits a limited time for the thread to finish. The service and
// the thread share one State, which the thread keeps alive by itself. Its lock guards the settings
// steps, the accepting flag, the generation and the worker, while queue_mutex guards only the
// queue and is taken second when both are needed.
constexpr std::string_view SHARE = "ShareUsageStatistics";
constexpr std::string_view INSTALLATION_ID = "AnalyticsInstallationId";
constexpr std::string_view LAST_ACTIVE_DATE = "AnalyticsLastActiveDate";

/// A random version-4 UUID in its canonical lower-case form.
std::string new_uuid() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // The high half of byte 6 becomes 4, the version: 0xAB turns into 0x4B. Below, the top two bits
  // of byte 8 become 10, the variant: 0xFF turns into 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += HEX[bytes[i] >> 4];
    text += HEX[bytes[i] & 0x0F];
  }
  return text;
}

// Only differences between two readings mean anything. The steady clock does not jump when the
// system time is changed, so session lengths stay right.
double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string or_unknown(std::string text) { return text.empty() ? std::string("unknown") : text; }

}  // namespace

std::string_view to_string(AnalyticsEvent event) {
  switch (event) {
    case AnalyticsEvent::Install:
      return "install";
    case AnalyticsEvent::DailyActive:
      return "daily_active";
    case AnalyticsEvent::SessionEnd:
      return "session_end";
  }
  // Reached only by a value outside the enumerators.
  return "install";
}

// Queued behind the events, so the thread handles everything ahead of it before it ends.
struct Stop {};
using QueueItem = std::variant<std::pair<int, Record>, Stop>;

/// What the sender thread shares with the service; it outlives the service while the thread
/// runs.
struct AnalyticsService::State {
  explicit State(RegistryConfig settings) : config(std::move(settings)) {}
  // Recursive because build_payload calls the language and date functions while the lock is held;
  // one that asks the service for its generation would otherwise deadlock.
  std::recursive_mutex lock;
  std::mutex queue_mutex;
  std::condition_variable queue_changed;
  std::deque<QueueItem> queue;
  RegistryConfig config;
  // Set in the constructor before a thread exists and not changed afterwards, which is why the
  // thread reads it without the lock.
  Transport transport;
  std::shared_ptr<SpawnedThread> worker;
  bool accepting = false;
  // Raised by disable. An event carries the number it was queued under and is sent only while the
  // two still match.
  int generation = 0;
  std::atomic<bool> stop_requested{false};

  bool enabled() const { return config.ReadBool(SHARE, config::ANALYTICS_ENABLED_DEFAULT); }
  bool put(QueueItem item) {
    std::lock_guard guard(queue_mutex);
    // When the queue is full the new item is refused and the waiting ones stay. This applies to
    // Stop as well.
    if (queue.size() >= ANALYTICS_QUEUE_LIMIT) return false;
    queue.push_back(std::move(item));
    queue_changed.notify_one();
    return true;
  }
  std::optional<QueueItem> take(std::chrono::milliseconds wait) {
    std::unique_lock guard(queue_mutex);
    // The condition guards against spurious wake-ups and returns at once when something is already
    // queued.
    if (!queue_changed.wait_for(guard, wait, [&] { return !queue.empty(); })) return std::nullopt;
    QueueItem item = std::move(queue.front());
    queue.pop_front();
    return item;
  }
  bool queue_empty() {
    std::lock_guard guard(queue_mutex);
    return queue.empty();
  }
  void discard() {
    std::lock_guard guard(queue_mutex);
    queue.clear();
  }

  static void run(const std::shared_ptr<State>& state) {
    while (true) {
      // The second way out, for when no Stop marker was queued: the flag alone ends the thread,
      // but only once the queue is empty.
      if (state->stop_requested && state->queue_empty()) return;
      // The destructor sets the flag without waking the thread, so this wait limits how long an
      // idle thread takes to notice it.
      std::optional<QueueItem> item = state->take(std::chrono::milliseconds(100));
      if (!item) continue;
      if (std::holds_alternative<Stop>(*item)) return;
      auto& [generation, payload] = std::get<std::pair<int, Record>>(*item);
      bool allowed = false;
      {
        // Held only for the check and released before the transport runs, so a slow request does
        // not block the service. An event taken off the queue just before disable fails the
        // comparison: queued under 0, it now meets 1.
        std::lock_guard guard(state->lock);
        allowed = generation == state->generation && state->enabled();
      }
      if (!allowed) continue;
      try {
        state->transport(payload);
      } catch (...) {
        // A lost event is not worth a retry, a log line or a word to the user.
      }
    }
  }
};

AnalyticsService::AnalyticsService(RegistryConfig config, LanguageProvider language_provider)
    : AnalyticsService(std::move(config), std::move(language_provider), Options{}) {}

AnalyticsService::AnalyticsService(RegistryConfig config, LanguageProvider language_provider, Options options)
    : state_(std::make_shared<State>(std::move(config))),
      language_provider_(std::move(language_provider)),
      runtime_enabled_(options.runtime_enabled.value_or(is_distribution_runtime())),
      monotonic_seconds_(options.monotonic_seconds ? std::move(options.monotonic_seconds) : steady_seconds),
      utc_date_(options.utc_date ? std::move(options.utc_date) : current_utc_date) {
  // The session is measured from construction, not from start.
  session_started_ = monotonic_seconds_();
  if (options.transport) {
    state_->transport = std::move(options.transport);
  } else {
    // The endpoint is copied into the function, which lives in State and may still be called after
    // the service is gone.
    std::string endpoint = options.endpoint.value_or(config::ANALYTICS_ENDPOINT_URL());
    state_->transport = [endpoint](const Record& payload) { send_payload(payload, endpoint); };
  }
}

// Sets the flags but does not wait for queued events here; shutdown is the call that does.
AnalyticsService::~AnalyticsService() {
  std::lock_guard guard(state_->lock);
  state_->accepting = false;
  state_->stop_requested = true;
}

bool AnalyticsService::is_available() const { return runtime_enabled_; }

bool AnalyticsService::is_enabled() const { return state_->enabled(); }

// A build that is not packaged still counts when its executable has the application's name,
// ignoring ASCII case. If the running image cannot be found, the answer is no.
bool AnalyticsService::is_distribution_runtime() {
  if (config::is_packaged()) return true;
  const auto image = platform::running_image();
  return image && ascii_lower(image->filename().string()) == ascii_lower(config::APP_NAME);
}

std::string AnalyticsService::current_utc_date() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// Each upper bound belongs to the next bucket: 299.9 seconds is under_5_minutes, 300 is
// 5_to_30_minutes and 7200 is over_120_minutes. A negative time counts as 0.
std::string AnalyticsService::duration_bucket_of(double elapsed) {
  elapsed = std::max(0.0, elapsed);
  if (elapsed < 300) return "under_5_minutes";
  if (elapsed < 1800) return "5_to_30_minutes";
  if (elapsed < 7200) return "30_to_120_minutes";
  return "over_120_minutes";
}

std::string AnalyticsService::duration_bucket() const {
  return duration_bucket_of(monotonic_seconds_() - session_started_);
}

Record AnalyticsService::build_payload(AnalyticsEvent event, const std::string& installation_id,
                                       const std::optional<std::string>& session_duration) const {
  struct utsname names {};
  const bool known = ::uname(&names) == 0;
  std::string language = language_provider_ ? language_provider_() : std::string();
  if (language.empty()) language = "unknown";
  Record payload = Record::object();
  payload["schema"] = 1;
  payload["event"] = std::string(to_string(event));
  payload["installation_id"] = installation_id;
  // The date is that of queueing, not of sending.
  payload["date"] = utc_date_();
  payload["app_version"] = std::string(config::APP_VERSION);
  payload["platform"] = or_unknown(known ? names.sysname : "");
  payload["os_release"] = or_unknown(known ? names.release : "");
  payload["architecture"] = or_unknown(known ? names.machine : "");
  payload["language"] = first_characters(language, 16);
  if (event == AnalyticsEvent::SessionEnd && session_duration)
    payload["session_duration"] = *session_duration;
  return payload;
}

std::string AnalyticsService::payload_body(const Record& payload) {
  // Compact output with non-ASCII characters escaped. Invalid UTF-8, for example from the language
  // text, is replaced instead of making dump throw.
  return payload.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

void AnalyticsService::send_payload(const Record& payload, const std::string& endpoint) {
  const auto parts = url::split_url(endpoint);
  // Anything but an https address with a host sends nothing, without an error.
  if (!parts || parts->scheme != "https" || parts->netloc.empty()) return;
  HttpClientOptions options;
  options.connect_timeout = std::chrono::seconds(config::ANALYTICS_REQUEST_TIMEOUT_SECONDS);
  options.timeout = std::chrono::seconds(config::ANALYTICS_REQUEST_TIMEOUT_SECONDS);
  options.max_body_bytes = 64 * 1024;  // the answer is not read
  const HttpClient client(options);
  HttpRequest request;
  request.method = "POST";
  request.url = endpoint;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = payload_body(payload);
  (void)client.send(request);
}

void AnalyticsService::ensure_worker_locked() {
  // Called with the lock held, so two callers cannot each start a sender.
  if (state_->worker && state_->worker->running()) return;
  // Cleared before the spawn; a new thread that saw the flag from an earlier shutdown with an
  // empty queue would end at once.
  state_->stop_requested = false;
  // The thread gets its own reference to State and not the service, which may be destroyed first.
  std::shared_ptr<State> state = state_;
  state_->worker = spawn("UsageStatistics", [state] { State::run(state); });
}

bool AnalyticsService::enqueue_locked(AnalyticsEvent event, const std::string& installation_id,
                                      const std::optional<std::string>& session_duration) {
  // Needs the lock held, so that the flag and the generation stamped on the event belong together.
  if (!state_->accepting) return false;
  return state_->put(
      std::make_pair(state_->generation, build_payload(event, installation_id, session_duration)));
}

bool AnalyticsService::start() {
  if (!is_available() || !is_enabled()) return false;
  std::lock_guard guard(state_->lock);
  state_->accepting = true;
  ensure_worker_locked();
  RegistryConfig& config = state_->config;
  std::string id = trim_ascii(config.Read(INSTALLATION_ID, ""));
  // A missing id marks a first run, or the first after disable cleared it: install and
  // daily_active are both queued. A later start on the same day queues nothing, and one on a new
  // day only daily_active.
  if (id.empty()) {
    id = new_uuid();
    (void)config.Write(INSTALLATION_ID, id);
    (void)enqueue_locked(AnalyticsEvent::Install, id);
  }
  const std::string today = utc_date_();
  // The order matters: the date is stored only if the event got into the queue, so a refused one
  // is tried again at the next start.
  if (config.Read(LAST_ACTIVE_DATE, "") != today && enqueue_locked(AnalyticsEvent::DailyActive, id))
    (void)config.Write(LAST_ACTIVE_DATE, today);
  config.Flush();
  return true;
}

// The setting is written first because start reads it. The result tells whether reporting started,
// so it is false after switching off and also where the runtime does not report.
bool AnalyticsService::set_enabled(bool enabled) {
  (void)state_->config.WriteBool(SHARE, enabled);
  state_->config.Flush();
  if (enabled) return start();
  disable();
  return false;
}

void AnalyticsService::disable() {
  std::lock_guard guard(state_->lock);
  state_->accepting = false;
  // Emptying the queue does not reach an event the thread has already taken; the new generation
  // does. Clearing the stored id means that enabling again creates a fresh one.
  ++state_->generation;
  state_->discard();
  (void)state_->config.Write(INSTALLATION_ID, "");
  (void)state_->config.Write(LAST_ACTIVE_DATE, "");
  state_->config.Flush();
}

void AnalyticsService::shutdown(std::chrono::milliseconds wait) {
  std::shared_ptr<SpawnedThread> worker;
  {
    std::lock_guard guard(state_->lock);
    worker = state_->worker;
    // Without a running sender nobody would deliver a session end, so none is queued.
    if (!worker || !worker->running()) {
      state_->worker.reset();
      return;
    }
    // Must come before accepting is cleared, since enqueue_locked refuses events after that.
    if (state_->accepting && state_->enabled()) {
      const std::string id = trim_ascii(state_->config.Read(INSTALLATION_ID, ""));
      if (!id.empty()) (void)enqueue_locked(AnalyticsEvent::SessionEnd, id, duration_bucket());
    }
    state_->accepting = false;
    // Covers a full queue, where the Stop marker below is refused: the thread then ends once it
    // has drained the queue. The lock is released before the wait, because the thread needs it for
    // each remaining event.
    state_->stop_requested = true;
    (void)state_->put(Stop{});
  }
  (void)worker->wait_for(std::max(std::chrono::milliseconds(0), wait));
  std::lock_guard guard(state_->lock);
  // Another start may have put a new thread in place during the wait, so only the one waited for
  // is dropped, and only if it has ended.
  if (state_->worker == worker && !worker->running()) state_->worker.reset();
}

std::size_t AnalyticsService::queued() const {
  // Uses the queue's own mutex, not the service lock. A waiting Stop marker is counted too.
  std::lock_guard guard(state_->queue_mutex);
  return state_->queue.size();
}

int AnalyticsService::generation() const {
  std::lock_guard guard(state_->lock);
  return state_->generation;
}

bool AnalyticsService::sender_running() const {
  std::lock_guard guard(state_->lock);
  return state_->worker && state_->worker->running();
}

}  // namespace vt::services
