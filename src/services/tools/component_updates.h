// SPDX-License-Identifier: MIT
// The update action of the Settings page: checks yt-dlp (on a channel) and Deno, downloads what
// is newer (yt-dlp first), speaks and shows each phase, shows progress on the status line, and
// ends with one result saying whether it worked and whether a restart is needed. It works on
// background threads; everything it hands its callers goes through the Dispatcher, in order.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/dispatcher.h"
#include "base/thread_annotations.h"
#include "services/tools/component_installation.h"
#include "services/tools/ytdlp_runtime.h"

namespace vt::services {

struct ComponentUpdateResult {
  bool success = false;
  std::string message;
  bool needs_restart = false;
};

/// What a run uses of the two tools, called on the run's thread; the defaults are the real
/// facades.
struct ComponentUpdateBackends {
  using YtdlpCheck = std::function<ytdlp_runtime::ChannelUpdateCheck(std::optional<std::string> channel)>;
  using YtdlpDownload =
      std::function<void(ProgressCallback, CompletionCallback, std::optional<std::string> channel)>;
  VT_RUNS_ON_ITS_OWN_THREAD YtdlpCheck check_ytdlp;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<std::pair<bool, std::optional<std::string>>()> check_deno;
  VT_RUNS_ON_ITS_OWN_THREAD YtdlpDownload download_ytdlp;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<void(ProgressCallback, CompletionCallback)> download_deno;

  [[nodiscard]] static ComponentUpdateBackends real();
};

/// "1.5" for 1,572,864 bytes: megabytes with one decimal.
[[nodiscard]] std::string megabytes_text(long long bytes);
/// The whole per cent of `downloaded` in `total` (division first, truncated).
[[nodiscard]] long long percent_of(long long downloaded, long long total);

class YtdlpUpdater {
 public:
  using TextCallback = std::function<void(const std::string&)>;
  using ResultCallback = std::function<void(const ComponentUpdateResult&)>;

  /// Starts a run on the "ComponentUpdateCheck" thread and returns at once. Every callback may
  /// be empty; each call is posted to `dispatcher`.
  static void update_ytdlp(Dispatcher& dispatcher, TextCallback speak_callback, TextCallback status_callback,
                           ResultCallback completion_callback,
                           std::optional<std::string> channel = std::nullopt,
                           ComponentUpdateBackends backends = ComponentUpdateBackends::real());
  /// The installed yt-dlp version, or the text of "ytdlp_not_installed".
  [[nodiscard]] static std::string get_version();
  [[nodiscard]] static YtdlpUpdateEvaluation check_for_update();
};

}  // namespace vt::services
