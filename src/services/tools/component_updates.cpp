// SPDX-License-Identifier: MIT
#include "services/tools/component_updates.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "base/thread_starts.h"
#include "core/translations.h"
#include "services/tools/component_failure.h"
#include "services/tools/deno_runtime.h"

namespace vt::services {

// Runs one update of yt-dlp and Deno as a chain of steps around a shared UpdateRun. The worker
// thread checks both tools first, then starts the yt-dlp download if one is due; its completion
// callback, not the worker, goes on to Deno. Each path leads to finish, which lets only the first
// ending through and posts the last message before the result. The run is held by shared pointers
// inside the callbacks, so it lives until the last of them is gone. The tools are reached through
// replaceable backends, which this first function binds to the real ones.
ComponentUpdateBackends ComponentUpdateBackends::real() {
  ComponentUpdateBackends backends;
  backends.check_ytdlp = [](std::optional<std::string> channel) {
    return ytdlp_runtime::check_for_update_with_channel(std::move(channel));
  };
  backends.check_deno = [] { return deno_runtime::check_for_update(); };
  backends.download_ytdlp = [](ProgressCallback progress, CompletionCallback completion,
                               std::optional<std::string> channel) {
    (void)ytdlp_runtime::download_ytdlp(std::move(progress), std::move(completion), {}, std::move(channel));
  };
  backends.download_deno = [](ProgressCallback progress, CompletionCallback completion) {
    (void)deno_runtime::download(std::move(progress), std::move(completion));
  };
  return backends;
}

// Rounds to the nearest tenth rather than cutting off: 2,080,374 bytes are 1.984 megabytes and
// give "2.0".
std::string megabytes_text(long long bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return text;
}

// The caller must rule out a total of zero, as progress does, because the quotient could not be
// converted to an integer. 2 of 3 gives 66, and a download that outgrows its stated total gives
// more than 100.
long long percent_of(long long downloaded, long long total) {
  return static_cast<long long>(
      std::trunc(static_cast<double>(downloaded) / static_cast<double>(total) * 100.0));
}

namespace {

/// The state of one run, shared by its steps.
struct UpdateRun : std::enable_shared_from_this<UpdateRun> {
  // Not owned: the dispatcher must outlive the run and every callback still held by a download.
  Dispatcher* dispatcher = nullptr;
  YtdlpUpdater::TextCallback speak;
  YtdlpUpdater::TextCallback status;
  YtdlpUpdater::ResultCallback completion;
  std::optional<std::string> channel;
  ComponentUpdateBackends backends;
  // This and the version below are set by work before a download starts, because the Deno step may
  // read them later from the yt-dlp completion callback.
  bool has_deno_update = false;
  std::optional<std::string> latest_deno_version;
  // Atomic, like the flag below, since download callbacks may arrive on another thread than the
  // one that ran the checks. It ends up as needs_restart.
  std::atomic<bool> updated_any{false};
  std::atomic<bool> finished{false};

  void post_text(const YtdlpUpdater::TextCallback& callback, const std::string& text) {
    // The callback and the text are copied into the task, so it needs nothing from the run when it
    // is carried out later.
    if (callback) dispatcher->post([callback, text] { callback(text); });
  }
  void announce(const std::string& message) {
    post_text(speak, message);
    post_text(status, message);
  }
  void finish(bool success, const std::string& message, bool needs_restart) {
    // exchange returns the old value, so of two endings just the first passes. A backend that
    // reports completion and then throws therefore does not produce a second result.
    if (finished.exchange(true)) return;  // one end per run
    announce(message);
    if (completion) {
      dispatcher->post([callback = completion, result = ComponentUpdateResult{
                                                   success, message, needs_restart}] { callback(result); });
    }
  }
  /// "Downloading yt-dlp 2025.01.15...", or the sentence of its own for the latest version
  /// (whose number is not known, or "latest" when only the channel's latest address is).
  static std::string starting_text(bool deno, const std::optional<std::string>& version) {
    if (!version || version->empty() || *version == "latest")
      return _(deno ? tr_key("deno_update_starting_latest") : tr_key("ytdlp_update_starting_latest"));
    return _(deno ? tr_key("deno_update_starting") : tr_key("ytdlp_update_starting"),
             {{"version", *version}});
  }

  void progress(bool deno, long long downloaded, long long total) {
    if (!status) return;
    // With a known size, 5,242,880 of 20,971,520 bytes shows "5.0", "20.0" and 25. Without one,
    // Deno shows the megabytes so far and yt-dlp leaves the status line as it was.
    if (total > 0) {
      post_text(status, _(deno ? "deno_update_downloading" : "ytdlp_update_downloading",
                          {{"downloaded", megabytes_text(downloaded)},
                           {"total", megabytes_text(total)},
                           {"percent", percent_of(downloaded, total)}}));
    } else if (deno) {
      post_text(status, _("deno_update_downloading_unknown", {{"downloaded", megabytes_text(downloaded)}}));
    }
  }

  void update_deno_if_needed() {
    // This branch is met only after a successful yt-dlp download, since work ends the run itself
    // when neither tool has an update.
    if (!has_deno_update) {
      finish(true, _("components_update_complete"), updated_any);
      return;
    }
    announce(starting_text(true, latest_deno_version));
    // The download may report after this function has returned; the captured pointer keeps the run
    // alive until then.
    auto self = shared_from_this();
    try {
      backends.download_deno([self](long long d, long long t) { self->progress(true, d, t); },
                             [self](bool success, const std::string& message) {
                               if (success) {
                                 self->updated_any = true;
                                 self->finish(true, _("components_update_complete"), true);
                               } else {
                                 // A failed Deno download can still ask for a restart: if yt-dlp
                                 // was replaced first, the result is success false with
                                 // needs_restart true.
                                 self->finish(false, message, self->updated_any);
                               }
                             });
    } catch (const std::exception&) {
      // A download that never started ends the run all the same: the page waits for its end. A
      // yt-dlp replaced before it still needs a restart.
      finish(false,
             _("deno_download_failed",
               {{"error", logged_component_failure("Deno could not be updated", std::current_exception())}}),
             updated_any);
    }
  }

  void on_ytdlp_complete(bool success, const std::string& message) {
    if (!success) {
      // A failed yt-dlp download ends the run here, so a waiting Deno update is not attempted.
      finish(false, message, updated_any);
      return;
    }
    updated_any = true;
    update_deno_if_needed();
  }

  void work() {
    announce(_("components_update_checking"));
    // The channel is copied, not moved, because the download below must use the same one.
    const ytdlp_runtime::ChannelUpdateCheck ytdlp = backends.check_ytdlp(channel);
    const auto deno = backends.check_deno();
    has_deno_update = deno.first;
    latest_deno_version = deno.second;
    const bool has_ytdlp_update = ytdlp.evaluation.has_update;
    if (!has_ytdlp_update && !has_deno_update) {
      // A failed yt-dlp check matters only when Deno has nothing new either; otherwise the run
      // carries on with Deno.
      if (ytdlp.evaluation.could_not_check) {
        finish(false, _("components_update_check_failed"), false);
      } else {
        finish(true, _("components_update_up_to_date"), false);
      }
      return;
    }
    updated_any = false;
    if (has_ytdlp_update) {
      announce(starting_text(false, ytdlp.evaluation.latest));
      auto self = shared_from_this();
      try {
        backends.download_ytdlp(
            [self](long long d, long long t) { self->progress(false, d, t); },
            [self](bool success, const std::string& message) { self->on_ytdlp_complete(success, message); },
            channel);
      } catch (const std::exception&) {
        finish(
            false,
            _("ytdlp_download_failed",
              {{"error", logged_component_failure("yt-dlp could not be updated", std::current_exception())}}),
            false);
      }
      // The Deno step follows from on_ytdlp_complete. Falling through here would start it while
      // yt-dlp may still be downloading.
      return;
    }
    update_deno_if_needed();
  }
};

}  // namespace

void YtdlpUpdater::update_ytdlp(Dispatcher& dispatcher, TextCallback speak_callback,
                                TextCallback status_callback, ResultCallback completion_callback,
                                std::optional<std::string> channel, ComponentUpdateBackends backends) {
  // The run must be owned by a shared_ptr before work starts, or shared_from_this would throw.
  auto run = std::make_shared<UpdateRun>();
  run->dispatcher = &dispatcher;
  run->speak = std::move(speak_callback);
  run->status = std::move(status_callback);
  run->completion = std::move(completion_callback);
  run->channel = std::move(channel);
  run->backends = std::move(backends);
  // Without a thread the run ends at once as a check that failed: the page that started it puts
  // its button back and says so, rather than waiting for an end that never comes.
  (void)spawn_or_else(
      "ComponentUpdateCheck", [run] { run->work(); },
      [run](const std::string&) { run->finish(false, _("components_update_check_failed"), false); });
}

std::string YtdlpUpdater::get_version() {
  const auto version = ytdlp_runtime::get_installed_version();
  return version && !version->empty() ? *version : _("ytdlp_not_installed");
}

YtdlpUpdateEvaluation YtdlpUpdater::check_for_update() { return ytdlp_runtime::check_for_update(); }

}  // namespace vt::services
