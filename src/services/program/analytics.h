// SPDX-License-Identifier: MIT
// Usage statistics: three application-only events (an installation, the first use on a UTC
// day, the end of a session in four coarse lengths), keyed by a random installation id, sent
// while the user shares them (the default; the Settings page turns it off). Nothing about the
// account, searches or media is sent.
//
// Events wait in a queue of eight (a full queue drops the new one; producers never wait) for
// one sender thread, "UsageStatistics", which posts each as compact JSON over HTTPS and never
// retries, logs or reports. A generation raised on every disable, compared with the consent
// just before each post, keeps anything queued before the user turned sharing off from being
// sent. At exit `shutdown` queues the session's end and waits for the sender at most 0.25 s.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/thread_annotations.h"
#include "utils/registry_config.h"

namespace vt::services {

enum class AnalyticsEvent { Install, DailyActive, SessionEnd };
[[nodiscard]] std::string_view to_string(AnalyticsEvent event);

inline constexpr std::size_t ANALYTICS_QUEUE_LIMIT = 8;

class AnalyticsService {
 public:
  /// Delivers one payload; a failure it throws is swallowed by the sender.
  using Transport = std::function<void(const Record& payload)>;
  using LanguageProvider = std::function<std::string()>;

  struct Options {
    /// None: the HTTPS post to `endpoint`. Runs on the sender thread.
    VT_RUNS_ON_ITS_OWN_THREAD Transport transport;
    /// None: available in the installed program and when the program's file is the program's
    /// own name (not a test or a renamed development build).
    std::optional<bool> runtime_enabled;
    /// None: config::ANALYTICS_ENDPOINT_URL().
    std::optional<std::string> endpoint;
    /// Seconds on a monotonic clock, and today's UTC date; none: the real ones.
    std::function<double()> monotonic_seconds;
    std::function<std::string()> utc_date;
  };

  AnalyticsService(RegistryConfig config, LanguageProvider language_provider, Options options);
  AnalyticsService(RegistryConfig config, LanguageProvider language_provider);
  /// Stops the sender without waiting (a shutdown normally came first).
  ~AnalyticsService();
  AnalyticsService(const AnalyticsService&) = delete;
  AnalyticsService& operator=(const AnalyticsService&) = delete;

  [[nodiscard]] bool is_available() const;
  /// "ShareUsageStatistics", read anew at every call.
  [[nodiscard]] bool is_enabled() const;
  /// Queues this run's signals (a new installation's `install`, the day's `daily_active`);
  /// false when the service is not available or sharing is off. GUI thread.
  bool start();
  /// Stores the consent, then starts or disables; the result of `start`, or false.
  bool set_enabled(bool enabled);
  /// Queues `session_end`, stops the sender and waits for it at most `wait`.
  void shutdown(std::chrono::milliseconds wait = std::chrono::milliseconds(250));

  /// What tests look at.
  [[nodiscard]] std::size_t queued() const;
  [[nodiscard]] int generation() const;
  [[nodiscard]] bool sender_running() const;

  [[nodiscard]] static bool is_distribution_runtime();
  /// Today in UTC, YYYY-MM-DD.
  [[nodiscard]] static std::string current_utc_date();
  /// The session's length so far in its bucket.
  [[nodiscard]] std::string duration_bucket() const;
  [[nodiscard]] static std::string duration_bucket_of(double elapsed_seconds);
  /// The record an event becomes when it is queued.
  [[nodiscard]] Record build_payload(AnalyticsEvent event, const std::string& installation_id,
                                     const std::optional<std::string>& session_duration = std::nullopt) const;
  /// The payload as it is posted: compact JSON, every character outside ASCII as a \u escape.
  [[nodiscard]] static std::string payload_body(const Record& payload);
  /// Posts `payload` to `endpoint` (https with a host only; anything else sends nothing).
  static void send_payload(const Record& payload, const std::string& endpoint);

  struct State;

 private:
  void disable();
  bool enqueue_locked(AnalyticsEvent event, const std::string& installation_id,
                      const std::optional<std::string>& session_duration = std::nullopt);
  void ensure_worker_locked();

  std::shared_ptr<State> state_;
  LanguageProvider language_provider_;
  bool runtime_enabled_;
  std::function<double()> monotonic_seconds_;
  std::function<std::string()> utc_date_;
  double session_started_;
};

}  // namespace vt::services
