// SPDX-License-Identifier: MIT
// The download engine: the one DownloadManager through which the program downloads videos,
// audio, playlists and channels with yt-dlp. It keeps every request as a DownloadItem, answers
// a request that is still waiting or running with that item, runs at most two yt-dlp children
// at a time on its workers, retries once with the user's browser session when yt-dlp asks for
// age verification and once more when the media address is refused with HTTP 403, finds the
// file yt-dlp finally wrote, and stops in order at shutdown with every child ended and reaped.
//
// Threads: the GUI thread adds, cancels, retries, removes, lists and changes settings; the
// workers "DownloadWorker-1" and "DownloadWorker-2" run items; the application's shutdown
// thread calls `shutdown`. No call made on the GUI thread waits for a child. The engine
// reaches the user only through the callbacks below, posted to the dispatcher's thread.
//
// Locks: `lock_` guards the registry (map, active list, history) and the shutting-down flag;
// an item's fields sit behind the item's own lock, taken after `lock_` where both are held;
// the settings and the callbacks each have a lock of their own that is never held while
// another lock is taken. No lock is held while a child runs or while a callback runs.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/dispatcher.h"
#include "services/downloads/item.h"
#include "services/downloads/process.h"
#include "services/downloads/registry.h"
#include "services/downloads/staging.h"
#include "services/downloads/tools.h"
#include "services/downloads/workers.h"

namespace vt::services {

class DownloadExecutionController;
class DownloadRun;

/// The download settings in force.
struct DownloadSettings {
  std::string download_path;            ///< the folder downloads go into; made when one starts
  std::string default_format = "best";  ///< "best" or "audio"
  std::optional<int> default_quality;   ///< the greatest height; none: no limit
  std::string default_audio_format = "mp3";
  bool embed_metadata = true;
  bool create_subfolder = true;       ///< playlists and channels get a folder of their own
  std::string authenticated_browser;  ///< the browser session for the age-verification retry
};

/// A change of settings: only the values given change.
struct DownloadSettingsUpdate {
  /// Created with its parents; an empty text changes nothing.
  std::optional<std::string> download_path{};
  /// False: the folder is taken as it is, without looking at the disk (the stored folder at
  /// start, which may be a drive that does not answer); a download makes it when it starts.
  bool make_download_folder = true;
  /// An empty text changes nothing.
  std::optional<std::string> default_format{};
  /// 0 (the user chose the best quality) removes the limit.
  std::optional<int> default_quality{};
  /// An empty text changes nothing.
  std::optional<std::string> audio_format{};
  std::optional<bool> embed_metadata{};
  std::optional<bool> create_subfolder{};
  /// A BrowserSpec; empty, unsafe or unsupported text leaves no browser session.
  std::optional<std::string> authenticated_browser{};
};

/// What the Downloads page (or a retry) asks for.
struct DownloadRequest {
  std::string url{};  ///< an http or https address
  std::string title{};
  std::string output_format{};          ///< "best" or "audio"; empty: the default format
  std::optional<int> video_quality{};   ///< none or 0: the default quality
  std::string audio_format{};           ///< empty: the default audio format
  std::string download_type = "video";  ///< "video", "audio", "playlist" or "channel"
};

enum class AddDownloadOutcome {
  added,            ///< a new item was queued
  already_pending,  ///< the same download waits or runs: that item is answered
  invalid_address,  ///< not an http or https address: nothing was queued ("dl_invalid_address")
  shutting_down,    ///< the engine is stopping: nothing was queued
  not_retryable,    ///< retry: no failed item has that id
};

struct AddDownloadResult {
  AddDownloadOutcome outcome = AddDownloadOutcome::shutting_down;
  DownloadItemPtr item;  ///< the new or the pending item; none otherwise
  explicit operator bool() const { return item != nullptr; }
};

/// A callback of the Downloads page, with the liveness of what it acts on: it is called on the
/// dispatcher's thread only while `alive` answers true (no `alive`: always).
struct DownloadItemCallback {
  std::function<void(const DownloadItemPtr& item)> call;
  std::function<bool()> alive;
};

struct DownloadManagerOptions {
  /// Speaks a text through the screen reader, first stopping what it says when `interrupt`
  /// (else after it); none: silent.
  std::function<void(const std::string& text, bool interrupt)> speak;
  /// The main window's status bar; held for the page, never called by the engine.
  std::function<void(const std::string& text)> status_update;
  /// Where callbacks run (the GUI thread); none: at once on the calling thread.
  std::shared_ptr<Dispatcher> dispatcher;
  /// yt-dlp, Deno and ffmpeg; empty members: the program's own.
  DownloadTools tools;
  std::size_t max_completed_history = DownloadRegistry::DEFAULT_HISTORY_LIMIT;
  int max_concurrent = 2;
  /// Where the staging folders are recorded (default: the application-data folder), and the
  /// tests' hook into their making.
  StagingOptions staging;
};

class DownloadManager : public std::enable_shared_from_this<DownloadManager> {
 public:
  /// The process's manager, made (with its two workers started) on the first call. A later call
  /// with a dispatcher puts it in place of the one held; its other options are ignored.
  [[nodiscard]] static std::shared_ptr<DownloadManager> get_instance(DownloadManagerOptions options = {});
  /// The process's manager if there is one; never makes one.
  [[nodiscard]] static std::shared_ptr<DownloadManager> current();

  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Settings. GUI thread; an item not started yet uses the settings of the moment it starts.
  /// Applies what is given. A folder that cannot be created throws std::filesystem_error: the
  /// folder in force stays, and later values of the call are not applied.
  void update_settings(const DownloadSettingsUpdate& update);
  void set_create_subfolder(bool create);
  [[nodiscard]] DownloadSettings settings() const;
  [[nodiscard]] std::string download_path() const;
  /// Removes, on a worker, what killed downloads left: the staging folders the program recorded
  /// making that are still the folders recorded (services/downloads/staging.h). Folders of that
  /// name in the download folder that it has no record of are left alone, and logged. The start
  /// calls it, and never waits for it; downloads never sweep.
  void clean_staging_leftovers() const;
  /// Makes the download folder when it is missing; none when downloads can be saved there, else
  /// what the user is told ("dl_folder_unusable": the folder and the system's reason).
  [[nodiscard]] std::optional<std::string> download_folder_problem() const;

  // The Downloads page's handlers, called with the item on the dispatcher's thread: progress
  // on progress and post-processing lines, completion once an item has ended.
  void set_progress_callback(DownloadItemCallback callback);
  void set_complete_callback(DownloadItemCallback callback);

  /// Queues a download, or answers the item of the same download still waiting or running.
  /// Speaks "dl_added_queue" or "queue_already_in"; a refused address speaks
  /// "dl_invalid_address".
  AddDownloadResult add_download(const DownloadRequest& request);
  /// Cancels a waiting or running download; true when something was cancelled. A waiting one
  /// goes into the history as cancelled at once; a running one's child is asked to end and its
  /// worker finishes the ending (ending it by force after a grace period). Never waits.
  bool cancel_download(const std::string& item_id);
  /// Queues a failed download again as a new item (the failed one stays in the history).
  /// None for any other item, and while shutting down.
  AddDownloadResult retry_download(const std::string& item_id);
  /// Takes a waiting or finished item out of the lists; a waiting one is never run. False
  /// for an unknown id and a running download.
  bool remove_download_item(const std::string& item_id);
  /// Drops every completed, failed and cancelled item.
  void clear_completed();
  [[nodiscard]] std::vector<DownloadItemPtr> get_queue_items() const;
  [[nodiscard]] std::vector<DownloadItemPtr> get_active_items() const;
  [[nodiscard]] std::vector<DownloadItemPtr> get_completed_items() const;
  /// Running, then waiting (in order), then the history (newest first): the page's list.
  [[nodiscard]] std::vector<DownloadItemPtr> get_all_items() const;
  /// True while a download runs or waits: the close asks before it ends them.
  [[nodiscard]] bool has_pending_downloads() const;
  /// The file already in the download folder for a single video of that title, asked before
  /// queueing it again; empty when there is none or the download is not a single video.
  [[nodiscard]] std::string find_existing_download(std::string_view title,
                                                   std::string_view output_format = {},
                                                   std::string_view audio_format = {},
                                                   std::string_view download_type = "video") const;

  /// Stops the engine: refuses new work, cancels the waiting items and, with `cancel_active`,
  /// ends the running children (reaping them), waits up to 5 seconds for the workers, files the
  /// cancelled items, drops the callbacks and empties the process's slot. Repeatable. Never on
  /// the GUI thread: it waits.
  void shutdown(bool cancel_active = true);
  [[nodiscard]] bool is_shutting_down() const;

  /// The workers' names (tests and diagnostics).
  [[nodiscard]] std::vector<std::string> worker_names() const;

 private:
  friend class DownloadExecutionController;
  explicit DownloadManager(DownloadManagerOptions options);

  void start_workers();
  void handle_queued_item(const DownloadItemPtr& item);
  void fail_after_worker_error(const DownloadItemPtr& item, std::exception_ptr error);
  void append_completed_locked(const DownloadItemPtr& item);

  // The execution's view of the settings and tools. A download reads the settings once, when it
  // starts, and hands that copy to every step of it: a folder chosen meanwhile takes the next
  // download, never the retry of this one, whose files the run watches in its own folder.
  [[nodiscard]] std::vector<std::string> build_ytdlp_command(const DownloadItem& item,
                                                             const DownloadSettings& settings,
                                                             const std::string& ytdlp_exe,
                                                             const std::string& ffmpeg_dir,
                                                             const std::string& cookie_browser) const;
  /// One line of yt-dlp's standard output: it moves only the progress; meanwhile the entries
  /// the run finished are placed.
  void parse_output_line(const DownloadItemPtr& item, DownloadRun& run, const std::string& line);

  // Callbacks, each run through the dispatcher; none of them is run under `lock_`.
  /// `interrupt` false for what comes at a moment of its own (a download's end), which waits
  /// for what the screen reader says (a question that has just opened) instead of cutting it.
  void speak(const std::string& text, bool interrupt = true);
  void report_progress(const DownloadItemPtr& item);
  void report_complete(const DownloadItemPtr& item);
  void dispatch_item(const DownloadItemCallback& callback, const DownloadItemPtr& item);
  void dispatch(std::function<void()> call);

  const DownloadTools tools_;
  const StagingOptions staging_;

  mutable std::mutex settings_mutex_;
  DownloadSettings settings_;

  mutable std::mutex callbacks_mutex_;
  std::function<void(const std::string&, bool)> speak_;
  std::function<void(const std::string&)> status_update_;
  std::shared_ptr<Dispatcher> dispatcher_;
  DownloadItemCallback on_progress_;
  DownloadItemCallback on_complete_;
  std::unordered_set<const DownloadItem*> progress_posted_;  // items with a progress report waiting

  mutable std::mutex lock_;
  bool shutting_down_ = false;                   // guarded by lock_
  std::atomic<bool> shutting_down_seen_{false};  // the same, for reads that take no lock
  DownloadRegistry registry_;
  std::shared_ptr<DownloadQueue> queue_;
  DownloadProcessRunner process_runner_;
  std::unique_ptr<DownloadExecutionController> execution_;
  const int max_concurrent_;
  std::unique_ptr<DownloadWorkerPool> worker_pool_;  // made when the workers start
};

}  // namespace vt::services
