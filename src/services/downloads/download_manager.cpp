// SPDX-License-Identifier: MIT
#include "services/downloads/download_manager.h"

#include <filesystem>

#include "base/stdout_lines.h"
#include "base/strings.h"
#include "base/threads.h"
#include "core/config.h"
#include "core/translations.h"
#include "platform/process_runner.h"
#include "services/downloads/execution.h"
#include "services/downloads/paths.h"
#include "services/downloads/run.h"
#include "services/downloads/staging.h"
#include "services/downloads/ytdlp_download.h"
#include "services/tools/browser_sessions.h"
#include "utils/error_logger.h"
#include "utils/media_navigation.h"

namespace vt::services {

namespace fs = std::filesystem;

namespace {

std::mutex& instance_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<DownloadManager>& instance_slot() {
  static std::shared_ptr<DownloadManager> slot;
  return slot;
}

DownloadTime now() { return std::chrono::system_clock::now(); }

/// Runs a user-interface callback; a failing one never disturbs the engine.
void run_guarded(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    if (config::DEBUG_MAIN_APP) print_line(std::string("DownloadManager UI callback failed: ") + e.what());
  } catch (...) {
    if (config::DEBUG_MAIN_APP) print_line("DownloadManager UI callback failed");
  }
}

}  // namespace

std::shared_ptr<DownloadManager> DownloadManager::get_instance(DownloadManagerOptions options) {
  std::lock_guard lock(instance_mutex());
  std::shared_ptr<DownloadManager>& slot = instance_slot();
  if (!slot) {
    std::shared_ptr<DownloadManager> manager(new DownloadManager(std::move(options)));
    manager->start_workers();
    slot = std::move(manager);
  } else if (options.dispatcher) {
    std::lock_guard callbacks(slot->callbacks_mutex_);
    slot->dispatcher_ = std::move(options.dispatcher);
  }
  return slot;
}

std::shared_ptr<DownloadManager> DownloadManager::current() {
  std::lock_guard lock(instance_mutex());
  return instance_slot();
}

DownloadManager::DownloadManager(DownloadManagerOptions options)
    : tools_(with_default_tools(std::move(options.tools))),
      staging_(std::move(options.staging)),
      speak_(std::move(options.speak)),
      status_update_(std::move(options.status_update)),
      dispatcher_(std::move(options.dispatcher)),
      registry_(lock_, options.max_completed_history),
      queue_(std::make_shared<DownloadQueue>()),
      process_runner_(tools_.launch, tools_.terminate_timeout),
      execution_(std::make_unique<DownloadExecutionController>(*this)),
      max_concurrent_(options.max_concurrent) {
  settings_.download_path = default_download_directory();
}

DownloadManager::~DownloadManager() {
  // Nobody holds the manager, so no worker runs an item: let them end.
  if (worker_pool_) worker_pool_->shutdown(std::chrono::milliseconds(0));
}

void DownloadManager::start_workers() {
  // The workers reach the manager weakly, so a manager nobody holds can go; a worker keeps it
  // only while it runs an item.
  std::weak_ptr<DownloadManager> weak = weak_from_this();
  worker_pool_ = std::make_unique<DownloadWorkerPool>(
      queue_,
      [weak](const DownloadItemPtr& item) {
        if (const auto self = weak.lock()) self->handle_queued_item(item);
      },
      max_concurrent_,
      [weak](const DownloadItemPtr& item, std::exception_ptr error) {
        if (const auto self = weak.lock()) self->fail_after_worker_error(item, error);
      });
  worker_pool_->start();
}

// Settings

void DownloadManager::update_settings(const DownloadSettingsUpdate& update) {
  if (update.download_path && !update.download_path->empty()) {
    // Made first: a folder that cannot be made never takes the place of the one in force.
    if (update.make_download_folder) fs::create_directories(*update.download_path);
    std::lock_guard lock(settings_mutex_);
    settings_.download_path = *update.download_path;
  }
  std::lock_guard lock(settings_mutex_);
  if (update.default_format && !update.default_format->empty())
    settings_.default_format = *update.default_format;
  if (update.default_quality) {
    // The best quality is stored as 0: no height limit, not the height chosen before.
    settings_.default_quality = *update.default_quality > 0 ? update.default_quality : std::nullopt;
  }
  if (update.audio_format && !update.audio_format->empty())
    settings_.default_audio_format = *update.audio_format;
  if (update.embed_metadata) settings_.embed_metadata = *update.embed_metadata;
  if (update.create_subfolder) settings_.create_subfolder = *update.create_subfolder;
  if (update.authenticated_browser) {
    settings_.authenticated_browser = normalize_cookie_browser(*update.authenticated_browser);
  }
}

void DownloadManager::set_create_subfolder(bool create) {
  std::lock_guard lock(settings_mutex_);
  settings_.create_subfolder = create;
}

DownloadSettings DownloadManager::settings() const {
  std::lock_guard lock(settings_mutex_);
  return settings_;
}

std::string DownloadManager::download_path() const {
  std::lock_guard lock(settings_mutex_);
  return settings_.download_path;
}

void DownloadManager::clean_staging_leftovers() const {
  const std::string folder = download_path();
  try {
    (void)spawn("DownloadLeftovers", [folder, staging = staging_] {
      try {
        (void)sweep_staging_leftovers(staging_records_folder(staging), {fs::path(folder)});
      } catch (...) {
        ErrorLogger::exception("What stopped downloads left could not be cleaned");
      }
    });
  } catch (...) {
    // No thread: what they left stays until the next start.
    ErrorLogger::exception("The download folder's leftovers could not be cleaned");
  }
}

std::optional<std::string> DownloadManager::download_folder_problem() const {
  return services::download_folder_problem(download_path());
}

void DownloadManager::set_progress_callback(DownloadItemCallback callback) {
  std::lock_guard lock(callbacks_mutex_);
  on_progress_ = std::move(callback);
}

void DownloadManager::set_complete_callback(DownloadItemCallback callback) {
  std::lock_guard lock(callbacks_mutex_);
  on_complete_ = std::move(callback);
}

// Adding and the operations of the Downloads page

AddDownloadResult DownloadManager::add_download(const DownloadRequest& request) {
  // yt-dlp reads local files and other schemes too: only a web address goes to it.
  if (!is_web_address(request.url)) {
    speak(_("dl_invalid_address"));
    return {AddDownloadOutcome::invalid_address, nullptr};
  }
  const std::string url = trim_ascii(request.url);
  const DownloadSettings current = settings();
  const std::string output_format =
      request.output_format.empty() ? current.default_format : request.output_format;
  const std::optional<int> quality =
      request.video_quality && *request.video_quality != 0 ? request.video_quality : current.default_quality;
  const std::string audio_format =
      request.audio_format.empty() ? current.default_audio_format : request.audio_format;

  auto item = std::make_shared<DownloadItem>(url, request.title, request.download_type, output_format,
                                             quality, audio_format);
  DownloadItemPtr pending;
  {
    std::lock_guard lock(lock_);
    if (shutting_down_) return {AddDownloadOutcome::shutting_down, nullptr};
    pending = registry_.find_pending_duplicate_locked(
        DownloadRegistry::signature(url, request.download_type, output_format, quality, audio_format));
    if (!pending) registry_.register_locked(item);
  }
  if (pending) {
    speak(_("queue_already_in", {{"title", request.title.empty() ? pending->title() : request.title}}));
    return {AddDownloadOutcome::already_pending, pending};
  }
  // Said before a worker can take it: a download that fails at once is heard failing after it
  // was heard queued, not before.
  speak(_("dl_added_queue", {{"title", request.title.empty() ? _("type_video") : request.title}}));
  queue_->put(item);
  return {AddDownloadOutcome::added, item};
}

bool DownloadManager::cancel_download(const std::string& item_id) {
  DownloadItemPtr item;
  std::shared_ptr<platform::ChildProcess> child;
  bool filed = false;
  {
    std::lock_guard lock(lock_);
    item = registry_.find_locked(item_id);
    if (!item) return false;
    const DownloadStatus status = item->status();
    if (status == DownloadStatus::QUEUED) {
      // Listed as cancelled at once; the worker that takes it from the queue drops it.
      item->set_status(DownloadStatus::CANCELLED);
      item->ensure_completed_at(now());
      append_completed_locked(item);
      filed = true;
    } else if (status == DownloadStatus::DOWNLOADING) {
      // Also between two runs, when no child runs: the execution starts no further run.
      item->set_status(DownloadStatus::CANCELLED);
      child = item->process();
    } else {
      return false;
    }
  }
  // Only the request to end goes out here, never a wait: the item's worker sees the status,
  // waits for the child and ends it by force when it will not go.
  if (child) child->terminate();
  if (filed) report_complete(item);
  return true;
}

AddDownloadResult DownloadManager::retry_download(const std::string& item_id) {
  DownloadRequest request;
  {
    std::lock_guard lock(lock_);
    const DownloadItemPtr item = registry_.find_locked(item_id);
    if (!item || item->status() != DownloadStatus::FAILED)
      return {AddDownloadOutcome::not_retryable, nullptr};
    request.url = item->url();
    request.title = item->title();
    request.output_format = std::string(to_string(item->output_format()));
    request.video_quality = item->video_quality();
    request.audio_format = item->audio_format();
    request.download_type = std::string(to_string(item->download_type()));
  }
  return add_download(request);
}

bool DownloadManager::remove_download_item(const std::string& item_id) { return registry_.remove(item_id); }

void DownloadManager::clear_completed() { registry_.clear_terminal(); }

std::vector<DownloadItemPtr> DownloadManager::get_queue_items() const { return registry_.queue_items(); }

std::vector<DownloadItemPtr> DownloadManager::get_active_items() const { return registry_.active_snapshot(); }

std::vector<DownloadItemPtr> DownloadManager::get_completed_items() const {
  return registry_.completed_snapshot();
}

std::vector<DownloadItemPtr> DownloadManager::get_all_items() const { return registry_.all_for_display(); }

bool DownloadManager::has_pending_downloads() const { return registry_.has_pending(); }

std::string DownloadManager::find_existing_download(std::string_view title, std::string_view output_format,
                                                    std::string_view audio_format,
                                                    std::string_view download_type) const {
  if (coerce<DownloadType>(download_type, DownloadType::VIDEO) != DownloadType::VIDEO) return {};
  const DownloadSettings current = settings();
  const OutputFormat format = coerce<OutputFormat>(
      output_format.empty() ? std::string_view(current.default_format) : output_format, OutputFormat::BEST);
  return find_matching_download_file(
      current.download_path, title, format,
      audio_format.empty() ? std::string_view(current.default_audio_format) : audio_format);
}

// Shutdown

bool DownloadManager::is_shutting_down() const { return shutting_down_seen_.load(); }

void DownloadManager::shutdown(bool cancel_active) {
  std::vector<DownloadItemPtr> active;
  std::vector<DownloadItemPtr> queued;
  {
    std::lock_guard lock(lock_);
    shutting_down_ = true;
    shutting_down_seen_.store(true);
    worker_pool_->request_stop();
    active = registry_.active_locked();
    queued = registry_.queued_locked();
  }
  for (const DownloadItemPtr& item : queued) item->set_status(DownloadStatus::CANCELLED);
  if (cancel_active) {
    // Every child hears the request first, so they end side by side; then each is waited for
    // and, if it will not go, killed and reaped.
    std::vector<std::shared_ptr<platform::ChildProcess>> children;
    for (const DownloadItemPtr& item : active) {
      item->set_status(DownloadStatus::CANCELLED);
      if (auto child = item->process()) {
        child->terminate();
        children.push_back(std::move(child));
      }
    }
    for (const auto& child : children)
      DownloadProcessRunner::terminate(child, process_runner_.terminate_timeout());
  }
  worker_pool_->shutdown(DownloadWorkerPool::DEFAULT_SHUTDOWN_TIMEOUT);
  {
    std::lock_guard lock(lock_);
    const DownloadTime when = now();
    for (const DownloadItemPtr& item : queued) {
      // Skipped: one a worker filed already, and one the user removed meanwhile.
      if (registry_.is_in_history_locked(*item) || registry_.find_locked(item->id()) != item) continue;
      item->ensure_completed_at(when);
      append_completed_locked(item);
    }
  }
  {
    std::lock_guard lock(callbacks_mutex_);
    on_progress_ = {};
    on_complete_ = {};
    speak_ = nullptr;
    status_update_ = nullptr;
    dispatcher_ = nullptr;
    progress_posted_.clear();
  }
  std::lock_guard lock(instance_mutex());
  if (instance_slot().get() == this) instance_slot().reset();
}

std::vector<std::string> DownloadManager::worker_names() const { return worker_pool_->worker_names(); }

// The workers' side

void DownloadManager::handle_queued_item(const DownloadItemPtr& item) {
  if (item->status() == DownloadStatus::CANCELLED) {
    bool filed = false;
    {
      std::lock_guard lock(lock_);
      // A removed item is gone from the lists, and one cancelled while it waited is filed
      // already: each is dropped here, never run.
      if (registry_.find_locked(item->id()) == item && !registry_.is_in_history_locked(*item)) {
        item->ensure_completed_at(now());
        append_completed_locked(item);
        filed = true;
      }
    }
    if (filed) report_complete(item);
    return;
  }
  execution_->process(item);
}

void DownloadManager::fail_after_worker_error(const DownloadItemPtr& item, std::exception_ptr error) {
  std::string text = "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
    ErrorLogger::exception("Download worker error");
  } catch (...) {
    ErrorLogger::exception("Download worker error");
  }
  const DownloadStatus status = item->status();
  if (status == DownloadStatus::QUEUED || status == DownloadStatus::DOWNLOADING) execution_->fail(item, text);
  item->set_process(nullptr);
}

void DownloadManager::append_completed_locked(const DownloadItemPtr& item) {
  registry_.append_completed_locked(item);
}

std::vector<std::string> DownloadManager::build_ytdlp_command(const DownloadItem& item,
                                                              const DownloadSettings& settings,
                                                              const std::string& ytdlp_exe,
                                                              const std::string& ffmpeg_dir,
                                                              const std::string& cookie_browser) const {
  DownloadCommandSettings command;
  command.embed_metadata = settings.embed_metadata;
  command.default_audio_format = settings.default_audio_format;
  command.js_runtime_args = tools_.js_runtime_args();
  command.cookie_browser = normalize_cookie_browser(cookie_browser);
  command.base_args = tools_.base_args();
  return build_download_command(item, ytdlp_exe, ffmpeg_dir, command);
}

void DownloadManager::parse_output_line(const DownloadItemPtr& item, DownloadRun& run,
                                        const std::string& line) {
  if (apply_download_line(*item, parse_download_line(line))) report_progress(item);
  run.collect(*item);
}

// Callbacks

void DownloadManager::dispatch(std::function<void()> call) {
  std::shared_ptr<Dispatcher> dispatcher;
  {
    std::lock_guard lock(callbacks_mutex_);
    dispatcher = dispatcher_;
  }
  if (dispatcher) {
    dispatcher->post(std::move(call));
  } else {
    call();
  }
}

void DownloadManager::speak(const std::string& text, bool interrupt) {
  std::function<void(const std::string&, bool)> speak;
  {
    std::lock_guard lock(callbacks_mutex_);
    speak = speak_;
  }
  if (speak) dispatch([speak, text, interrupt] { run_guarded([&] { speak(text, interrupt); }); });
}

void DownloadManager::dispatch_item(const DownloadItemCallback& callback, const DownloadItemPtr& item) {
  if (!callback.call) return;
  dispatch([callback, item] {
    // Asked when the call runs, not when it was posted: a page closed meanwhile is not called.
    if (callback.alive && !callback.alive()) return;
    run_guarded([&] { callback.call(item); });
  });
}

void DownloadManager::report_progress(const DownloadItemPtr& item) {
  DownloadItemCallback callback;
  {
    std::lock_guard lock(callbacks_mutex_);
    if (!on_progress_.call) return;
    // One report per item waits at a time: it reads the item as it is when it runs, so the
    // lines that came meanwhile are not lost, and a fast download does not flood the window.
    if (!progress_posted_.insert(item.get()).second) return;
    callback = on_progress_;
  }
  std::weak_ptr<DownloadManager> weak = weak_from_this();
  dispatch([weak, callback, item] {
    if (const auto self = weak.lock()) {
      std::lock_guard lock(self->callbacks_mutex_);
      self->progress_posted_.erase(item.get());
    }
    if (callback.alive && !callback.alive()) return;
    run_guarded([&] { callback.call(item); });
  });
}

void DownloadManager::report_complete(const DownloadItemPtr& item) {
  DownloadItemCallback callback;
  {
    std::lock_guard lock(callbacks_mutex_);
    callback = on_complete_;
  }
  dispatch_item(callback, item);
}

}  // namespace vt::services
