// SPDX-License-Identifier: MIT
// The download engine end to end with a stand-in yt-dlp that prints yt-dlp's lines, writes its
// files and sleeps where asked: two workers and the queue's order, cancelling waiting and
// running downloads (no call waits for a child; every child ends and is reaped), removal,
// retry, shutdown in the middle of downloads, settings applied when an item starts, files
// placed and half-written files cleaned, and the two retries (HTTP 403, age verification).
// These tests also run in the sanitizer build.
#include "services/downloads/download_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

#include "base/dispatcher.h"
#include "core/translations.h"
#include "platform/process_runner.h"
#include "services/downloads/execution.h"
#include "services/downloads/paths.h"
#include "services/downloads/staging.h"
#include "services/downloads/staging_test_support.h"
#include "services/tools/ytdlp_runtime.h"
#include "support/gate.h"
#include "support/http_fake.h"
#include "support/loopback_server.h"
#include "support/media_clip.h"
#include "support/root_rights.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"
#include "utils/error_logger.h"

namespace vt::services {

// How a failing assertion shows an item (gtest prints a pointer's target through it): its
// title, status and error message, so an item that failed at once says why.
void PrintTo(const DownloadItem& item, std::ostream* out) {
  *out << '"' << item.title() << "\" " << to_string(item.status());
  if (const std::string error = item.error_message(); !error.empty()) *out << " (" << error << ')';
}

}  // namespace vt::services

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::DownloadStatus;
using vt::services::AddDownloadOutcome;
using vt::services::DownloadItemPtr;
using vt::services::DownloadManager;
using vt::services::DownloadManagerOptions;
using vt::services::DownloadRequest;
using vt::services::DownloadSettingsUpdate;
using vt::services::StagingStep;
using vt::test::files_below;
using vt::test::RawHttpServer;
using vt::test::YtdlpStandIn;

/// Polls `done` until it holds or `timeout` passes.
template <class Condition>
bool eventually(Condition done, std::chrono::milliseconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::set<DownloadItemPtr> as_set(const std::vector<DownloadItemPtr>& items) {
  return {items.begin(), items.end()};
}

bool is_running(int pid) { return ::kill(pid, 0) == 0 && !vt::test::is_reaped(pid); }

/// True when a file below `root` (the staging folders included) has a name ending in `suffix`.
bool has_file_ending(const fs::path& root, const std::string& suffix) {
  const auto files = files_below(root);
  return std::any_of(files.begin(), files.end(), [&](const std::string& f) { return f.ends_with(suffix); });
}

/// A file's bytes.
std::string bytes_of(const fs::path& path) { return vt::test::read_file(path); }

/// Everything below `root`, with each file's bytes: what a run must leave as it was.
std::map<std::string, std::string> contents_below(const fs::path& root) {
  std::map<std::string, std::string> contents;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().lexically_relative(root).string();
    contents[name] = it->is_symlink()        ? "link to " + fs::read_symlink(it->path()).string()
                     : it->is_regular_file() ? bytes_of(it->path())
                                             : "folder";
  }
  return contents;
}

bool has_ended(const DownloadItemPtr& item) {
  return item->status() != DownloadStatus::QUEUED && item->status() != DownloadStatus::DOWNLOADING;
}

/// What the engine told the user and the page.
struct Heard {
  std::mutex mutex;
  std::vector<std::string> spoken;
  std::vector<std::string> spoken_in_turn;  // after what the screen reader says, not over it
  std::vector<std::string> completed;       // item ids
  int progress = 0;

  void speak(const std::string& text, bool interrupt) {
    std::lock_guard lock(mutex);
    spoken.push_back(text);
    if (!interrupt) spoken_in_turn.push_back(text);
  }
  [[nodiscard]] std::vector<std::string> said() {
    std::lock_guard lock(mutex);
    return spoken;
  }
  [[nodiscard]] std::vector<std::string> said_in_turn() {
    std::lock_guard lock(mutex);
    return spoken_in_turn;
  }
  [[nodiscard]] int completions(const std::string& id) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count(completed.begin(), completed.end(), id));
  }
};

/// Whether `text` was said.
bool was_said(Heard& heard, const std::string& text) {
  const auto said = heard.said();
  return std::find(said.begin(), said.end(), text) != said.end();
}

/// The error log of one test, in its private folder.
std::string error_log() {
  const auto path = vt::ErrorLogger::active_log_path();
  return path ? vt::test::read_file(*path) : std::string();
}

struct DownloadsFixture : ::testing::Test {
  DownloadsFixture() { vt::ErrorLogger::reset_for_testing(); }
  ~DownloadsFixture() override { vt::ErrorLogger::reset_for_testing(); }

  vt::test::TempAppData app;
  YtdlpStandIn standin{vt::services::ytdlp_runtime::get_ytdlp_path()};
  Heard heard;
  fs::path folder = app.root() / "Downloads here";
  std::shared_ptr<DownloadManager> manager;

  std::shared_ptr<DownloadManager> start(DownloadManagerOptions options = {}) {
    if (!options.speak)
      options.speak = [this](const std::string& text, bool interrupt) { heard.speak(text, interrupt); };
    options.tools.terminate_timeout = 300ms;
    manager = DownloadManager::get_instance(std::move(options));
    DownloadSettingsUpdate update;
    update.download_path = folder.string();
    manager->update_settings(update);
    manager->set_complete_callback({[this](const DownloadItemPtr& item) {
                                      std::lock_guard lock(heard.mutex);
                                      heard.completed.push_back(item->id());
                                    },
                                    {}});
    manager->set_progress_callback({[this](const DownloadItemPtr&) {
                                      std::lock_guard lock(heard.mutex);
                                      ++heard.progress;
                                    },
                                    {}});
    return manager;
  }
  void TearDown() override {
    if (manager) manager->shutdown();
  }

  DownloadItemPtr add(const std::string& mode, const std::string& title = "Clip",
                      const std::string& id = "standin01", const std::string& format = "") {
    DownloadRequest request;
    request.url = YtdlpStandIn::address(mode, title, id);
    request.title = title;
    request.output_format = format;
    const auto result = manager->add_download(request);
    EXPECT_EQ(result.outcome, AddDownloadOutcome::added) << mode;
    return result.item;
  }
  ::testing::AssertionResult ends(const DownloadItemPtr& item, DownloadStatus status) {
    if (eventually([&] { return item->status() == status && heard.completions(item->id()) > 0; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << vt::to_string(status) << ", the item is " << ::testing::PrintToString(*item);
  }
  /// Two downloads running (in the modes given) and two hanging ones waiting behind them.
  struct Four {
    DownloadItemPtr a, b, c, d;
    int pid_a = 0;
    int pid_b = 0;
  };
  Four two_running_two_waiting(const std::string& first, const std::string& second) {
    Four four;
    four.a = add(first, "A", "aaaa");
    four.b = add(second, "B", "bbbb");
    four.c = add("hang", "C", "cccc");
    four.d = add("hang", "D", "dddd");
    four.pid_a = pid_of("aaaa");
    four.pid_b = pid_of("bbbb");
    EXPECT_TRUE(eventually([&] { return manager->get_active_items().size() == 2; }))
        << testing::PrintToString(manager->get_all_items());
    // Both are under way: the engine has read where each writes (the line before the first
    // progress), so a cancel from now on knows the partial files to remove.
    EXPECT_TRUE(eventually([&] { return four.a->progress() > 0 && four.b->progress() > 0; }))
        << testing::PrintToString(manager->get_all_items());
    return four;
  }
  /// The pid of the stand-in run for `id`, once it runs.
  int pid_of(const std::string& id) {
    int pid = 0;
    (void)eventually([&] {
      for (const auto& call : standin.calls()) {
        if (!call.args.empty() && call.args.back().find("v=" + id + "&") != std::string::npos) pid = call.pid;
      }
      return pid != 0;
    });
    return pid;
  }
};

TEST(DownloadFailures, TheMessageIsTheFirstLineThatSaysSomething) {
  using vt::services::failure_message;
  EXPECT_EQ(failure_message("\n  \n  Video unavailable  \nmore"), "Video unavailable");
  EXPECT_EQ(failure_message(" \n \n"), " \n \n") << "only blank lines: the text as it is";
  EXPECT_EQ(failure_message("  " + std::string(600, 'x')), std::string(500, 'x')) << "trimmed, then cut";
  std::string accents;
  for (int i = 0; i < 600; ++i) accents += "\u00e9";
  EXPECT_EQ(failure_message(accents), accents.substr(0, 1000)) << "500 characters, not 500 bytes";
}

TEST_F(DownloadsFixture, AFreshManagerAndItsOneInstance) {
  start();
  const auto settings = manager->settings();
  EXPECT_EQ(settings.default_format, "best");
  EXPECT_EQ(settings.default_quality, std::nullopt);
  EXPECT_EQ(settings.default_audio_format, "mp3");
  EXPECT_TRUE(settings.embed_metadata);
  EXPECT_TRUE(settings.create_subfolder);
  EXPECT_EQ(settings.authenticated_browser, "");
  EXPECT_FALSE(fs::exists(app.home() / "Downloads" / "Vellumtide"))
      << "the default folder is made when a download needs it, not at start";
  EXPECT_EQ(manager->worker_names(), (std::vector<std::string>{"DownloadWorker-1", "DownloadWorker-2"}));
  EXPECT_EQ(DownloadManager::get_instance(), manager);
  EXPECT_EQ(DownloadManager::current(), manager);

  manager->shutdown();
  EXPECT_EQ(DownloadManager::current(), nullptr);
  auto fresh = DownloadManager::get_instance();
  EXPECT_NE(fresh, manager);
  EXPECT_EQ(fresh->settings().download_path, (app.home() / "Downloads" / "Vellumtide").string());
  fresh->shutdown();
}

TEST_F(DownloadsFixture, SettingsApplyWhenAnItemStarts) {
  start();
  DownloadSettingsUpdate update;
  update.default_quality = 720;
  update.authenticated_browser = " Firefox: Profile 1 ";
  update.embed_metadata = false;
  update.download_path = (app.root() / "other" / "deep").string();
  manager->update_settings(update);
  EXPECT_TRUE(fs::is_directory(app.root() / "other" / "deep"));
  EXPECT_EQ(manager->settings().authenticated_browser, "firefox:Profile 1");
  // The best quality removes the limit instead of keeping the height chosen before.
  manager->update_settings({.default_quality = 0});
  EXPECT_EQ(manager->settings().default_quality, std::nullopt);
  manager->update_settings({.default_format = "", .audio_format = "", .authenticated_browser = "netscape"});
  EXPECT_EQ(manager->settings().default_format, "best");
  EXPECT_EQ(manager->settings().authenticated_browser, "") << "an unsupported browser leaves none";

  const auto item = add("ok", "First");
  ASSERT_TRUE(ends(item, DownloadStatus::COMPLETED));
  const auto calls = standin.calls();
  ASSERT_EQ(calls.size(), 1u);
  const auto& args = calls[0].args;
  EXPECT_EQ(args.front(), "--ignore-config");
  // yt-dlp starts in a private folder of the download's own inside the download folder (the
  // working folder of its staging folder), which is gone once the download is.
  const fs::path cwd(calls[0].cwd);
  EXPECT_EQ(cwd.parent_path().parent_path(), app.root() / "other" / "deep");
  EXPECT_TRUE(vt::services::is_staging_name(cwd.parent_path().filename().string())) << cwd;
  EXPECT_EQ(cwd.filename(), vt::services::STAGING_WORK_FOLDER);
  EXPECT_FALSE(fs::exists(cwd.parent_path()));
  const auto output = std::find(args.begin(), args.end(), "-o");
  ASSERT_NE(output, args.end());
  EXPECT_EQ(*(output + 1), "%(title)s [%(id)s].%(ext)s");
  EXPECT_EQ(std::count(args.begin(), args.end(), "--embed-metadata"), 0);
  EXPECT_EQ(std::count(args.begin(), args.end(), "--cookies-from-browser"), 0)
      << "only the age retry carries it";
  const auto format = std::find(args.begin(), args.end(), "-f");
  ASSERT_NE(format, args.end());
  EXPECT_EQ((format + 1)->find("height"), std::string::npos);
  EXPECT_EQ(args[args.size() - 2], "--");
  EXPECT_TRUE(fs::exists(app.root() / "other" / "deep" / "First.mp4"));
}

TEST_F(DownloadsFixture, OnlyWebAddressesAreQueuedAndAPendingDownloadIsAnsweredWithItself) {
  start();
  for (const std::string url :
       {"", "   ", "file:///etc/passwd", "--exec=id", "ftp://example.org/x", "javascript:x"}) {
    const auto refused = manager->add_download({.url = url, .title = "X"});
    EXPECT_EQ(refused.outcome, AddDownloadOutcome::invalid_address) << url;
    EXPECT_EQ(refused.item, nullptr);
  }
  EXPECT_TRUE(manager->get_all_items().empty());
  EXPECT_EQ(heard.said().back(), vt::_("dl_invalid_address"));

  const auto first = add("hang", "Song");
  const auto again = manager->add_download({.url = YtdlpStandIn::address("hang", "Song"), .title = ""});
  EXPECT_EQ(again.outcome, AddDownloadOutcome::already_pending);
  EXPECT_EQ(again.item, first);
  EXPECT_EQ(heard.said().back(), vt::_("queue_already_in", {{"title", "Song"}}));
  const auto audio = manager->add_download(
      {.url = YtdlpStandIn::address("hang", "Song"), .title = "Song", .output_format = "audio"});
  EXPECT_EQ(audio.outcome, AddDownloadOutcome::added) << "another format is another download";
  EXPECT_EQ(heard.said().back(), vt::_("dl_added_queue", {{"title", "Song"}}));
  EXPECT_TRUE(manager->cancel_download(first->id()));
  EXPECT_TRUE(manager->cancel_download(audio.item->id()));
}

TEST_F(DownloadsFixture, TwoWorkersRunInQueueOrderAndCancelNeverWaitsForTheChild) {
  start();
  const auto [a, b, c, d, pid_a, pid_b] = two_running_two_waiting("ignore_term", "hang");
  EXPECT_EQ(as_set(manager->get_active_items()), as_set({a, b}));
  EXPECT_EQ(manager->get_queue_items(), (std::vector<DownloadItemPtr>{c, d}));
  const auto listed = manager->get_all_items();
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(std::vector<DownloadItemPtr>(listed.begin() + 2, listed.end()),
            (std::vector<DownloadItemPtr>{c, d}))
      << "running first, then waiting in order";
  EXPECT_TRUE(manager->has_pending_downloads());

  // A waiting download is listed as cancelled at once and never runs.
  EXPECT_TRUE(manager->cancel_download(c->id()));
  EXPECT_EQ(c->status(), DownloadStatus::CANCELLED);
  EXPECT_EQ(manager->get_completed_items(), (std::vector<DownloadItemPtr>{c}));
  EXPECT_TRUE(c->completed_at().has_value());

  // The running one that ignores SIGTERM: the call returns while the child still runs; its
  // worker ends it by force and reaps it, and its half-written file goes.
  ASSERT_TRUE(eventually([&] { return has_file_ending(folder, "A [aaaa].mp4.part"); }));
  EXPECT_TRUE(manager->cancel_download(a->id()));
  EXPECT_TRUE(is_running(pid_a)) << "cancel asked the child to end and did not wait for it";
  ASSERT_TRUE(ends(a, DownloadStatus::CANCELLED));
  EXPECT_TRUE(vt::test::is_reaped(pid_a));
  EXPECT_FALSE(has_file_ending(folder, "A [aaaa].mp4.part"));
  EXPECT_FALSE(manager->cancel_download(a->id())) << "an ended download is not cancelled again";

  // The freed worker takes the next waiting item, skipping the cancelled one.
  const int pid_d = pid_of("dddd");
  EXPECT_NE(pid_d, 0);
  std::vector<std::string> order;
  for (const auto& call : standin.calls()) order.push_back(call.args.back().substr(32, 4));
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(std::set<std::string>(order.begin(), order.begin() + 2), (std::set<std::string>{"aaaa", "bbbb"}));
  EXPECT_EQ(order[2], "dddd");
  EXPECT_TRUE(manager->cancel_download(b->id()));
  EXPECT_TRUE(manager->cancel_download(d->id()));
  ASSERT_TRUE(ends(b, DownloadStatus::CANCELLED));
  ASSERT_TRUE(ends(d, DownloadStatus::CANCELLED));
  EXPECT_TRUE(vt::test::is_reaped(pid_b));
  EXPECT_TRUE(vt::test::is_reaped(pid_d));
  EXPECT_FALSE(manager->has_pending_downloads());
  EXPECT_EQ(heard.completions(c->id()), 1);
  EXPECT_FALSE(manager->cancel_download("no such id"));
}

TEST_F(DownloadsFixture, RemovingAWaitingItemMeansItNeverRuns) {
  start();
  const auto a = add("hang", "A", "aaaa");
  const auto b = add("hang", "B", "bbbb");
  const auto waiting = add("ok", "W", "wwww");
  ASSERT_TRUE(eventually([&] { return manager->get_active_items().size() == 2; }))
      << testing::PrintToString(manager->get_all_items());
  EXPECT_FALSE(manager->remove_download_item(a->id())) << "a running download stays";
  EXPECT_TRUE(manager->remove_download_item(waiting->id()));
  EXPECT_EQ(as_set(manager->get_all_items()), as_set({a, b}));
  EXPECT_TRUE(manager->cancel_download(a->id()));
  ASSERT_TRUE(ends(a, DownloadStatus::CANCELLED));
  // The freed worker took the removed item off the queue and dropped it.
  const auto done = add("ok", "After", "afte");
  ASSERT_TRUE(ends(done, DownloadStatus::COMPLETED));
  for (const auto& call : standin.calls()) EXPECT_EQ(call.args.back().find("v=wwww"), std::string::npos);
  EXPECT_EQ(heard.completions(waiting->id()), 0);
  EXPECT_TRUE(manager->remove_download_item(done->id()));
  EXPECT_FALSE(manager->remove_download_item(done->id()));
  EXPECT_TRUE(manager->cancel_download(b->id())) << testing::PrintToString(*b);
}

// The page hears of a download the moment it starts, before yt-dlp prints a line: yt-dlp may
// look at the video for seconds first, and until a report the page still lists it as waiting.
TEST_F(DownloadsFixture, TheStartOfADownloadIsReportedBeforeYtdlpPrintsALine) {
  const auto ytdlp_start = std::make_shared<vt::test::Gate>();
  DownloadManagerOptions options;
  options.tools.launch = [ytdlp_start](const std::vector<std::string>& command,
                                       const vt::platform::ChildProcess::Options& where) {
    ytdlp_start->pass();
    return vt::services::launch_ytdlp(command, where);
  };
  start(std::move(options));
  std::mutex mutex;
  std::vector<DownloadStatus> reported;
  manager->set_progress_callback({[&](const DownloadItemPtr& item) {
                                    std::lock_guard lock(mutex);
                                    reported.push_back(item->status());
                                  },
                                  {}});
  const auto item = add("ok", "Started");
  ytdlp_start->wait_for_waiting(1);
  const bool reported_early = eventually([&] {
    std::lock_guard lock(mutex);
    return !reported.empty();
  });
  ytdlp_start->release();
  EXPECT_TRUE(reported_early) << "nothing was reported while yt-dlp had printed nothing";
  ASSERT_TRUE(ends(item, DownloadStatus::COMPLETED));
  manager->set_progress_callback({});
  std::lock_guard lock(mutex);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), DownloadStatus::DOWNLOADING);
}

TEST_F(DownloadsFixture, AFinishedDownloadIsPlacedSpokenAndReported) {
  start();
  const auto video = add("ok", "Morning Song");
  const auto merged = add("merge", "Two Parts", "merg");
  ASSERT_TRUE(ends(video, DownloadStatus::COMPLETED));
  ASSERT_TRUE(ends(merged, DownloadStatus::COMPLETED));
  const auto audio = add("ok", "Tune", "tune", "audio");
  ASSERT_TRUE(ends(audio, DownloadStatus::COMPLETED));

  const auto shown = video->snapshot();
  EXPECT_EQ(shown.output_path, (folder / "Morning Song.mp4").string());
  EXPECT_TRUE(fs::is_regular_file(shown.output_path));
  EXPECT_DOUBLE_EQ(shown.progress, 100.0);
  EXPECT_EQ(shown.file_size, "1.00MiB");
  EXPECT_TRUE(shown.started_at && shown.completed_at && *shown.started_at <= *shown.completed_at);
  EXPECT_FALSE(shown.running);
  EXPECT_EQ(merged->output_path(), (folder / "Two Parts.mp4").string());
  EXPECT_FALSE(fs::exists(folder / "Two Parts.f137.mp4"));
  EXPECT_EQ(audio->output_path(), (folder / "Tune.mp3").string()) << "the file audio extraction left";
  EXPECT_FALSE(fs::exists(folder / "Tune.webm"));
  for (const auto& file : fs::directory_iterator(folder)) {
    EXPECT_EQ(file.path().extension().string().find("part"), std::string::npos) << file.path();
  }
  const auto said = heard.said();
  EXPECT_NE(std::find(said.begin(), said.end(), vt::_("dl_complete_title", {{"title", "Morning Song"}})),
            said.end());
  // A finish comes when it comes: said after what the screen reader is saying (a question that
  // has just opened), not over it.
  const auto in_turn = heard.said_in_turn();
  EXPECT_NE(
      std::find(in_turn.begin(), in_turn.end(), vt::_("dl_complete_title", {{"title", "Morning Song"}})),
      in_turn.end());
  EXPECT_EQ(heard.completions(video->id()), 1);
  EXPECT_GT(heard.progress, 0);
  const auto history = manager->get_completed_items();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0], audio) << "the newest first";
  EXPECT_EQ(as_set({history[1], history[2]}), as_set({merged, video}));
  EXPECT_EQ(manager->find_existing_download("Morning Song"), (folder / "Morning Song.mp4").string());
  EXPECT_EQ(manager->find_existing_download("Morning Song", "", "", "playlist"), "");
}

// A cancel in the middle of a download, or between the two streams of a merge: the download
// folder is left exactly as it was before the run, its staging folder gone with everything in it.
TEST_F(DownloadsFixture, ACancelledDownloadLeavesTheFolderAsItWas) {
  const struct {
    std::string mode;
    std::string half_written;
  } cases[] = {{"slow", "Long One [standin01].mp4.part"},
               {"merge_hang", "Long One [standin01].f140.m4a.part"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    folder = app.root() / ("Cancelled " + c.mode);
    fs::create_directories(folder / "Mine");
    std::ofstream(folder / "Long One.mp4") << "the user's own";
    std::ofstream(folder / "Mine" / "Long One.mp4.part") << "the user's own too";
    const auto before = contents_below(folder);
    start();
    const auto item = add(c.mode, "Long One");
    ASSERT_TRUE(eventually([&] { return has_file_ending(folder, c.half_written) && item->progress() > 0; }));
    EXPECT_EQ(item->status(), DownloadStatus::DOWNLOADING);
    EXPECT_TRUE(manager->cancel_download(item->id()));
    ASSERT_TRUE(ends(item, DownloadStatus::CANCELLED));
    EXPECT_EQ(contents_below(folder), before);
    EXPECT_EQ(item->process(), nullptr);
    EXPECT_TRUE(vt::test::is_reaped(pid_of("standin01")));
    manager->shutdown();
  }
}

/// Writes a small file (its folders made).
void plant(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "made before the run";
}

// A playlist stopped in the middle, by its cancel or by the engine's shutdown (the close
// question answered Yes): the entries it finished and everything the folder held before the run
// stay, even a fragment named like the entry in progress; only that entry's pieces go.
TEST_F(DownloadsFixture, AStoppedPlaylistKeepsItsFinishedEntriesAndLosesOnlyThePiecesInProgress) {
  for (const std::string way : {"cancel", "shutdown"}) {
    SCOPED_TRACE(way);
    folder = app.root() / ("Downloads " + way);
    start();
    const fs::path playlist = folder / "Mixtape";
    const std::set<std::string> before = {"Earlier Download.mp4", "Mixtape/Old song.mp4",
                                          "Mixtape/Entry 3.mp4.part-Frag1"};
    for (const std::string& name : before) plant(folder / name);
    DownloadRequest request;
    request.url =
        YtdlpStandIn::address("playlist", "Mixtape", "PLmix" + way, {{"playlist_title", "Mixtape"}});
    request.title = "Mixtape";
    request.download_type = "playlist";
    const DownloadItemPtr item = manager->add_download(request).item;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(eventually([&] {
      return has_file_ending(folder, "Entry 3 [plEntry0003].mp4.ytdl") &&
             fs::exists(playlist / "Entry 2.mp4");
    })) << testing::PrintToString(files_below(folder));
    ASSERT_TRUE(has_file_ending(folder, "Entry 3 [plEntry0003].mp4.part"));
    if (way == "cancel") {
      EXPECT_TRUE(manager->cancel_download(item->id()));
      ASSERT_TRUE(ends(item, DownloadStatus::CANCELLED));
    } else {
      manager->shutdown();
      EXPECT_EQ(item->status(), DownloadStatus::CANCELLED);
    }
    std::set<std::string> expected = before;
    expected.insert({"Mixtape/Entry 1.mp4", "Mixtape/Entry 2.mp4"});
    EXPECT_EQ(files_below(folder), expected);
    EXPECT_TRUE(item->output_path().empty() || vt::services::is_within_folder(item->output_path(), folder))
        << item->output_path();
  }
}

// Whatever a title makes yt-dlp print, it chooses no file to remove: here the playlist's title
// names the user's earlier download in a destination line, in the middle of a line and on a line
// of its own, with a full path and with one relative to the download folder.
TEST_F(DownloadsFixture, ATitleChoosesNoFileToRemove) {
  start();
  const std::string earlier = (folder / "Earlier Download.mp4").string();
  const std::string titles[] = {
      "Nice [download] Destination: " + earlier,
      "Nice\n[download] Destination: " + earlier,
      "Nice\n[download] Destination: Earlier Download.mp4",
      "Nice\n\x1b[0;32m[download] Destination: " + earlier + "\n[Merger] Merging formats into \"" + earlier +
          "\"",
  };
  int run = 0;
  for (const std::string& title : titles) {
    SCOPED_TRACE(title);
    plant(folder / "Earlier Download.mp4");
    plant(folder / "Earlier Download.mp4.part");
    const std::string id = "PLnice" + std::to_string(++run);
    DownloadRequest request;
    request.url =
        YtdlpStandIn::address("playlist", "Nice", id, {{"entries", "1"}, {"playlist_title", title}});
    request.title = "Nice";
    request.download_type = "playlist";
    const DownloadItemPtr item = manager->add_download(request).item;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(eventually([&] { return has_file_ending(folder, "Entry 2 [plEntry0002].mp4.ytdl"); }))
        << testing::PrintToString(files_below(folder));
    EXPECT_TRUE(manager->cancel_download(item->id()));
    ASSERT_TRUE(ends(item, DownloadStatus::CANCELLED));
    EXPECT_TRUE(fs::exists(folder / "Earlier Download.mp4"));
    EXPECT_TRUE(fs::exists(folder / "Earlier Download.mp4.part"));
  }
}

// A playlist whose title is ".." (or only dots, or begins with one) gets a folder inside the
// download folder, and every file the run recorded lies inside it.
TEST_F(DownloadsFixture, APlaylistTitledDotDotStaysInsideTheDownloadFolder) {
  start();
  const fs::path above = folder.parent_path();
  const auto files_above = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(above)) {
      if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    }
    return names;
  };
  const std::set<std::string> before = files_above();
  // The second goes into the same folder as the first: its files take numbered names there.
  const struct {
    std::string title;
    std::string subfolder;
    std::string last_file;
  } cases[] = {{"..", "Playlist", "Entry 2.mp4"},
               {". .", "Playlist", "Entry 2 (2).mp4"},
               {".hidden", "hidden", "Entry 2.mp4"}};
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    DownloadRequest request;
    request.url = YtdlpStandIn::address("playlist", c.title, "PLdots" + std::to_string(++run),
                                        {{"last", "ok"}, {"playlist_title", ".."}});
    request.title = c.title;
    request.download_type = "playlist";
    const DownloadItemPtr item = manager->add_download(request).item;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(ends(item, DownloadStatus::COMPLETED)) << item->error_message();
    EXPECT_EQ(files_above(), before) << "nothing was written beside the download folder";
    EXPECT_TRUE(fs::is_regular_file(folder / c.subfolder / "Entry 1.mp4"))
        << testing::PrintToString(files_below(folder));
    EXPECT_EQ(item->output_path(), (folder / c.subfolder / c.last_file).string());
  }
}

// A download folder that cannot be made (a file in its place, a drive that is gone) keeps no
// download from being asked for: the download fails, saying which folder and why, and yt-dlp is
// never started.
TEST_F(DownloadsFixture, AFolderThatCannotBeMadeFailsTheDownloadWithTheReason) {
  start();
  fs::remove_all(folder);
  std::ofstream(folder) << "a file where the folder should be";
  const auto item = add("ok", "Nowhere");
  ASSERT_TRUE(ends(item, DownloadStatus::FAILED));
  const std::string reason = vt::_(
      "dl_folder_unusable",
      {{"folder", folder.string()}, {"reason", std::make_error_code(std::errc::not_a_directory).message()}});
  EXPECT_EQ(item->error_message(), reason);
  EXPECT_EQ(heard.said(), (std::vector<std::string>{vt::_("dl_added_queue", {{"title", "Nowhere"}}),
                                                    vt::_("dl_failed_msg", {{"error", reason}})}))
      << "said once each, the queuing first";
  EXPECT_EQ(heard.said_in_turn(), std::vector<std::string>{vt::_("dl_failed_msg", {{"error", reason}})})
      << "the queuing answers a key and interrupts; the failure comes when it comes";
  EXPECT_TRUE(standin.calls().empty());
  EXPECT_EQ(manager->download_folder_problem(), reason);
}

TEST_F(DownloadsFixture, AFailureIsSpokenAndARetryQueuesTheSameDownloadAgain) {
  start();
  const auto failed = add("fail", "Broken");
  ASSERT_TRUE(ends(failed, DownloadStatus::FAILED));
  // The user reads and hears what yt-dlp's words mean; the log keeps them as they were.
  EXPECT_EQ(failed->error_message(), vt::_("ytdlp_error_unavailable"));
  const auto said = heard.said();
  EXPECT_EQ(said.back(), vt::_("dl_failed_msg", {{"error", vt::_("ytdlp_error_unavailable")}}));
  EXPECT_NE(
      error_log().find("yt-dlp download failed with exit code 1: [youtube] standin01: Video unavailable"),
      std::string::npos);
  const auto no_format = add("format", "No format", "fmt1");
  ASSERT_TRUE(ends(no_format, DownloadStatus::FAILED));
  EXPECT_EQ(heard.said().back(),
            vt::_("dl_failed_msg", {{"error", vt::_("ytdlp_error_format_unavailable")}}));
  EXPECT_NE(error_log().find("fmt1: Requested format is not available. Use --list-formats"),
            std::string::npos);

  const auto retried = manager->retry_download(failed->id());
  ASSERT_EQ(retried.outcome, AddDownloadOutcome::added);
  EXPECT_NE(retried.item->id(), failed->id());
  EXPECT_EQ(retried.item->url(), failed->url());
  EXPECT_EQ(retried.item->title(), failed->title());
  ASSERT_TRUE(ends(retried.item, DownloadStatus::FAILED));
  EXPECT_EQ(manager->get_completed_items(), (std::vector<DownloadItemPtr>{retried.item, no_format, failed}));
  EXPECT_EQ(manager->retry_download("no such id").outcome, AddDownloadOutcome::not_retryable);

  const auto done = add("ok", "Fine");
  ASSERT_TRUE(ends(done, DownloadStatus::COMPLETED));
  EXPECT_EQ(manager->retry_download(done->id()).item, nullptr) << "only failed downloads are retried";
  manager->clear_completed();
  EXPECT_TRUE(manager->get_all_items().empty());
}

TEST_F(DownloadsFixture, ARefusedMediaAddressIsRetriedOnceWithTheSameCommand) {
  start();
  const auto item = add("forbidden", "Refused once");
  ASSERT_TRUE(ends(item, DownloadStatus::COMPLETED));
  const auto calls = standin.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, calls[1].args);
  EXPECT_NE(error_log().find(vt::services::FORBIDDEN_RETRY_WARNING), std::string::npos);
  EXPECT_TRUE(fs::exists(folder / "Refused once.mp4"));
}

TEST_F(DownloadsFixture, AnAgeRestrictedVideoIsRetriedWithTheBrowserSession) {
  start();
  // Without a session: one run, and the reason the user hears.
  const auto refused = add("age", "Grown-up", "age1");
  ASSERT_TRUE(ends(refused, DownloadStatus::FAILED));
  EXPECT_EQ(standin.calls().size(), 1u);
  EXPECT_EQ(refused->error_message(), vt::_("ytdlp_error_age_restricted"));

  manager->update_settings({.authenticated_browser = "firefox:Profile 1"});
  const auto item = add("age", "Grown-up", "age2");
  ASSERT_TRUE(ends(item, DownloadStatus::COMPLETED));
  auto calls = standin.calls();
  ASSERT_EQ(calls.size(), 3u);
  const auto& retry = calls[2].args;
  const auto cookies = std::find(retry.begin(), retry.end(), "--cookies-from-browser");
  ASSERT_NE(cookies, retry.end());
  EXPECT_EQ(*(cookies + 1), "firefox:Profile 1");

  // The session's run refused with HTTP 403: the 403 retry keeps the session.
  const auto both = add("age_forbidden", "Grown-up", "age3");
  ASSERT_TRUE(ends(both, DownloadStatus::COMPLETED));
  calls = standin.calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(std::count(calls[3].args.begin(), calls[3].args.end(), "--cookies-from-browser"), 0);
  EXPECT_EQ(calls[4].args, calls[5].args);
  EXPECT_EQ(std::count(calls[5].args.begin(), calls[5].args.end(), "--cookies-from-browser"), 1);
}

// The user picks another download folder while a download runs: that download, its retry with
// the browser session included, stays in the folder it started in, where the engine watches its
// files, so its file is found when it finishes and its half-written files go when it is
// cancelled. The next download goes into the new folder.
TEST_F(DownloadsFixture, AFolderChosenDuringADownloadTakesOnlyTheNextOne) {
  const struct {
    std::string mode;
    bool cancel;
  } cases[] = {{"age", false}, {"age_hang", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    folder = app.root() / ("Started in " + c.mode);
    const fs::path chosen = app.root() / ("Chosen for " + c.mode);
    std::atomic<int> launches{0};
    DownloadManagerOptions options;
    // The folder changes while the first run goes on, before the age retry is built.
    options.tools.launch = [&](const std::vector<std::string>& command,
                               const vt::platform::ChildProcess::Options& where) {
      if (launches++ == 0) manager->update_settings({.download_path = chosen.string()});
      return vt::services::launch_ytdlp(command, where);
    };
    start(std::move(options));
    manager->update_settings({.authenticated_browser = "firefox:Profile 1"});
    const auto item = add(c.mode, "Grown-up", "grown" + c.mode);
    if (c.cancel) {
      ASSERT_TRUE(eventually([&] {
        const auto half_written = [](const fs::path& root) {
          const auto files = files_below(root);
          return std::any_of(files.begin(), files.end(),
                             [](const std::string& f) { return f.ends_with(".ytdl"); });
        };
        return launches.load() == 2 && (half_written(folder) || half_written(chosen)) && item->progress() > 0;
      })) << testing::PrintToString(files_below(app.root()));
      EXPECT_TRUE(manager->cancel_download(item->id()));
      ASSERT_TRUE(ends(item, DownloadStatus::CANCELLED));
      EXPECT_EQ(files_below(folder), std::set<std::string>{});
    } else {
      ASSERT_TRUE(ends(item, DownloadStatus::COMPLETED)) << item->error_message();
      EXPECT_EQ(launches.load(), 2);
      EXPECT_EQ(files_below(folder), std::set<std::string>{"Grown-up.mp4"});
      EXPECT_EQ(item->output_path(), (folder / "Grown-up.mp4").string());
    }
    EXPECT_EQ(files_below(chosen), std::set<std::string>{})
        << "nothing of that download is in the new folder";

    const auto next = add("ok", "Next one", "next" + c.mode);
    ASSERT_TRUE(ends(next, DownloadStatus::COMPLETED));
    EXPECT_EQ(next->output_path(), (chosen / "Next one.mp4").string());
    manager->shutdown();
  }
}

TEST_F(DownloadsFixture, AMissingOrUnstartableYtdlpFailsTheItemNotTheWorker) {
  DownloadManagerOptions options;
  std::atomic<int> launches{0};
  options.tools.launch =
      [&](const std::vector<std::string>&,
          const vt::platform::ChildProcess::Options&) -> std::shared_ptr<vt::platform::ChildProcess> {
    ++launches;
    throw std::system_error(std::make_error_code(std::errc::permission_denied), "cannot start yt-dlp");
  };
  start(std::move(options));
  const auto unstartable = add("ok", "One");
  ASSERT_TRUE(ends(unstartable, DownloadStatus::FAILED));
  EXPECT_NE(unstartable->error_message().find("cannot start yt-dlp"), std::string::npos);

  fs::remove(standin.path());
  const auto missing = add("ok", "Two", "two2");
  ASSERT_TRUE(ends(missing, DownloadStatus::FAILED));
  EXPECT_EQ(missing->error_message(), vt::services::failure_message(vt::_("dl_manager_ytdlp_missing")));
  EXPECT_EQ(launches.load(), 1) << "no child is started without yt-dlp";
  EXPECT_EQ(manager->worker_names().size(), 2u);
}

TEST_F(DownloadsFixture, ShutdownInTheMiddleEndsAndReapsEveryChild) {
  start();
  const auto [a, b, c, d, pid_a, pid_b] = two_running_two_waiting("ignore_term", "slow");

  manager->shutdown();
  for (const auto& item : {a, b, c, d}) EXPECT_EQ(item->status(), DownloadStatus::CANCELLED) << item->title();
  EXPECT_TRUE(vt::test::is_reaped(pid_a));
  EXPECT_TRUE(vt::test::is_reaped(pid_b));
  EXPECT_FALSE(manager->has_pending_downloads());
  EXPECT_EQ(standin.calls().size(), 2u) << "no waiting item starts once the stop has begun";
  // The waiting ones are filed in the order they were added, so the last added stands first.
  const auto history = manager->get_completed_items();
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[0], d);
  EXPECT_EQ(history[1], c);
  EXPECT_EQ(DownloadManager::current(), nullptr);
  EXPECT_EQ(manager->add_download({.url = YtdlpStandIn::address("ok")}).outcome,
            AddDownloadOutcome::shutting_down);
  EXPECT_FALSE(fs::exists(folder / "A.mp4.part"));
  manager->shutdown();  // again: nothing left to do
}

TEST_F(DownloadsFixture, TheRealYtdlpDownloadsALoopbackClipIntoTheFolder) {
  // Debian's yt-dlp in place of the private one, reading a clip made by ffmpeg from loopback.
  std::ofstream(standin.path(), std::ios::trunc) << "#!/bin/sh\nexec /usr/bin/yt-dlp \"$@\"\n";
  const fs::path media = app.root() / "media";
  fs::create_directories(media);
  ASSERT_TRUE(vt::test::make_test_clip(media / "clip.mp4", 1.0));
  // yt-dlp names no speed for a block read in under a millisecond, and a line without one is no
  // progress line: served at once from memory, a clip this small can arrive with none. The server
  // sends it a piece at a time, as a real one over a network does.
  const auto clip = std::make_shared<const std::string>(vt::test::read_file(media / "clip.mp4"));
  vt::test::HttpFake server;
  server.server().Get("/media/clip.mp4", [clip](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        clip->size(), "video/mp4", [clip](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::this_thread::sleep_for(2ms);
          return sink.write(clip->data() + offset, std::min<std::size_t>(length, 2048));
        });
  });
  server.start();
  start();
  const auto item =
      manager->add_download({.url = server.base_url() + "/media/clip.mp4", .title = "Loopback clip"}).item;
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(eventually(
      [&] {
        return item->status() != DownloadStatus::QUEUED && item->status() != DownloadStatus::DOWNLOADING;
      },
      60s));
  ASSERT_EQ(item->status(), DownloadStatus::COMPLETED) << item->error_message();
  EXPECT_EQ(item->output_path(), (folder / "clip.mp4").string()) << "the file yt-dlp named after the page";
  EXPECT_GT(fs::file_size(folder / "clip.mp4"), 1000u);
  EXPECT_DOUBLE_EQ(item->progress(), 100.0);
  EXPECT_FALSE(item->snapshot().file_size.empty()) << "its progress lines were read";
}

/// Debian's yt-dlp in place of the private one, and a loopback server with a clip made by ffmpeg.
struct RealYtdlp {
  fs::path media;
  vt::test::HttpFake server;
  RealYtdlp(const YtdlpStandIn& standin, const fs::path& root) : media(root / "media") {
    std::ofstream(standin.path(), std::ios::trunc) << "#!/bin/sh\nexec /usr/bin/yt-dlp \"$@\"\n";
    fs::create_directories(media);
    EXPECT_TRUE(vt::test::make_test_clip(media / "clip.mp4", 1.0));
    server.server().set_mount_point("/media", media.string());
    server.start();
  }
  [[nodiscard]] std::string clip() const { return server.base_url() + "/media/clip.mp4"; }
};

// With the real yt-dlp and its metadata step: a file of the user's with the download's name is
// left byte for byte (yt-dlp never sees it: it works in a folder of the download's own) and the
// download arrives beside it as "clip (2).mp4"; a ".part" another user planted as a link to a
// private file of the victim's is never written through; a "$USER" in the folder's name stays
// a name.
TEST_F(DownloadsFixture, TheRealYtdlpWritesNothingOfTheUsersAndItsFileArrivesBesideIt) {
  RealYtdlp real(standin, app.root());
  const fs::path victim = app.root() / "private" / "secret.txt";
  fs::create_directories(victim.parent_path());
  std::ofstream(victim) << "the victim's own";
  fs::permissions(victim, fs::perms(0600));
  const struct {
    const char* name;
    std::string folder;
    bool planted;
  } cases[] = {{"a file of the same name and a planted link", "Shared downloads", true},
               {"a variable in the folder's name", "Videos $USER ${HOME} ~", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder = app.root() / c.folder;
    fs::create_directories(folder);
    if (c.planted) {
      std::ofstream(folder / "clip.mp4") << "My own recording";
      fs::create_symlink(victim, folder / "clip.mp4.part");
      fs::create_symlink(victim, folder / "clip.temp.mp4");
    }
    const auto before = contents_below(folder);
    start();
    const auto item = manager->add_download({.url = real.clip(), .title = "Loopback clip"}).item;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(eventually([&] { return has_ended(item); }, 60s));
    ASSERT_EQ(item->status(), DownloadStatus::COMPLETED) << item->error_message();
    const std::string arrived = c.planted ? "clip (2).mp4" : "clip.mp4";
    EXPECT_EQ(item->output_path(), (folder / arrived).string());
    // Announced under the name it got, when that is not the one it wanted.
    const std::string finished =
        vt::_("dl_complete_title", {{"title", c.planted ? arrived : "Loopback clip"}});
    EXPECT_TRUE(eventually([&] { return was_said(heard, finished); }))
        << testing::PrintToString(heard.said());
    EXPECT_GT(fs::file_size(folder / arrived), 1000u);
    auto after = contents_below(folder);
    after.erase(arrived);
    EXPECT_EQ(after, before) << "nothing else in the folder changed, no staging folder stays";
    EXPECT_EQ(bytes_of(victim), "the victim's own");
    manager->shutdown();
  }
}

// A shared download folder (no sticky bit). Another user renamed a private folder of the
// victim's (a playlist folder, 0700 under the program's umask, and its videos) to a
// staging folder's name, and a copy of the program was killed in the middle of a download
// there. The next start removes the killed run's folder, which it recorded, and leaves the
// renamed one as it was, saying so in the log; a download with the real yt-dlp then changes
// nothing of it either.
TEST_F(DownloadsFixture, TheNextStartRemovesAKilledRunsFolderAndLeavesARenamedOneByteForByte) {
  VT_SKIP_WITHOUT(vt::test::RootRight::NameAnotherUser) << " (the shared folder)";
  RealYtdlp real(standin, app.root());
  const vt::test::OpenEntry shared = vt::test::share_with_stranger(folder);
  const vt::test::OpenEntry playlist = shared.make_folder("Mixtape", 0700);
  playlist.make_file("Entry 1.mp4", "the victim's first video");
  playlist.make_file("Entry 2.mp4", "the victim's second video");
  const fs::path renamed = folder / ".vellumtide-staging-0123456789abcdef0123456789abcdef";
  shared.rename("Mixtape", renamed.filename());
  const auto before = vt::test::tree_state(renamed);
  const fs::path killed =
      vt::test::killed_run(folder, vt::services::staging_records_folder({}), "clip [x].mp4.part");
  ASSERT_FALSE(killed.empty());

  start();
  manager->clean_staging_leftovers();
  ASSERT_TRUE(eventually([&] {
    return !fs::exists(killed) && vt::test::logged_as_unrecorded(error_log(), renamed);
  })) << error_log();
  EXPECT_EQ(vt::test::tree_state(renamed), before);
  const auto item = manager->add_download({.url = real.clip(), .title = "Loopback clip"}).item;
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(eventually([&] { return has_ended(item); }, 60s));
  ASSERT_EQ(item->status(), DownloadStatus::COMPLETED) << testing::PrintToString(*item);
  EXPECT_EQ(vt::test::tree_state(renamed), before);
  EXPECT_EQ(files_below(folder), (std::set<std::string>{"clip.mp4", renamed.filename() / "Entry 1.mp4",
                                                        renamed.filename() / "Entry 2.mp4"}));
}

// Another user watching the shared folder exchanges the new staging folder's name for the
// victim's playlist folder between its making and its opening: the download fails, saying so,
// yt-dlp never starts, and the playlist folder is as it was (not made 0700, not emptied, not
// removed).
TEST_F(DownloadsFixture, AFolderExchangedForTheNewStagingFolderIsLeftAsItWasAndTheItemFails) {
  VT_SKIP_WITHOUT(vt::test::RootRight::ActAsAnotherUser) << " (the other user who exchanges the names)";
  const vt::test::OpenEntry shared = vt::test::share_with_stranger(folder);
  const fs::path playlist = folder / "Mixtape";
  shared.make_folder("Mixtape").make_file("Entry 1.mp4", "the victim's first video");
  const auto before = vt::test::tree_state(playlist);
  std::string made;
  DownloadManagerOptions options;
  options.staging.hook = [&](StagingStep step, int parent, const std::string& name) {
    if (step == StagingStep::Open) {
      made = name;
      EXPECT_EQ(vt::test::exchange_as_stranger(parent, name, "Mixtape"), "");
    }
    return true;
  };
  start(std::move(options));
  const auto item = add("ok", "Clip");
  ASSERT_TRUE(ends(item, DownloadStatus::FAILED));
  const std::string reason = vt::_("dl_staging_replaced", {{"folder", folder.string()}});
  EXPECT_EQ(item->error_message(), reason);
  EXPECT_EQ(heard.said().back(), vt::_("dl_failed_msg", {{"error", reason}}));
  EXPECT_TRUE(standin.calls().empty()) << "yt-dlp never started";
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(vt::test::tree_state(folder / made), before);
}

// A sweep (another copy of the program starting) between the new staging folder's making and
// its lock finds no record of it yet: it leaves it alone, and the download finishes.
TEST_F(DownloadsFixture, ASweepBetweenTheMakingAndTheLockLeavesTheNewFolderAndItsRunAlone) {
  std::atomic<int> sweeps{0};
  DownloadManagerOptions options;
  options.staging.hook = [&](StagingStep step, int, const std::string&) {
    if (step == StagingStep::Lock) {
      (void)vt::services::sweep_staging_leftovers(vt::services::staging_records_folder({}), {folder});
      ++sweeps;
    }
    return true;
  };
  start(std::move(options));
  const auto item = add("ok", "Clip");
  ASSERT_TRUE(ends(item, DownloadStatus::COMPLETED));
  EXPECT_EQ(sweeps.load(), 1);
  EXPECT_EQ(files_below(folder), std::set<std::string>{"Clip.mp4"});
}

// On vfat, exfat and CIFS mounts the mount fixes every mode (0755, or 0777 with umask=0) and
// refuses a change: the staging folder keeps that mode and the download works as it always did.
TEST_F(DownloadsFixture, AFolderWhoseFileSystemFixesTheModeStillDownloads) {
  std::atomic<unsigned> fixed{0755};
  std::atomic<unsigned> mode_at_lock{0};
  DownloadManagerOptions options;
  options.staging.hook = [&](StagingStep step, int parent, const std::string& name) {
    struct stat info {};
    if (step == StagingStep::Open) (void)fchmodat(parent, name.c_str(), fixed, 0);  // as the mount shows it
    if (step == StagingStep::ChangeMode) return false;
    if (step == StagingStep::Lock && fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      mode_at_lock = info.st_mode & 07777;
    return true;
  };
  options.staging.reading = [](const std::string&, vt::services::MadeFolderReading& read) {
    read.modes_honoured = false;
  };
  start(std::move(options));
  for (const unsigned mode : {0755u, 0777u}) {
    SCOPED_TRACE(mode);
    fixed = mode;
    const std::string title = "Clip " + std::to_string(mode);
    const auto item = add("ok", title, "clip" + std::to_string(mode));
    ASSERT_TRUE(ends(item, DownloadStatus::COMPLETED));
    EXPECT_EQ(mode_at_lock.load(), mode);
    EXPECT_EQ(contents_below(folder),
              (std::map<std::string, std::string>{{title + ".mp4", bytes_of(folder / (title + ".mp4"))}}))
        << "no staging folder stays";
    fs::remove(folder / (title + ".mp4"));
  }
}

// A download folder on a share (CIFS) whose server stamps files by a clock five minutes behind
// this machine's, and then five minutes ahead: both downloads work (before, every download there
// failed as if another folder had taken the new one's place, and left an empty folder behind).
TEST_F(DownloadsFixture, AShareWhoseClockIsMinutesOffEitherWayStillDownloads) {
  std::atomic<int> offset{-300};
  DownloadManagerOptions options;
  options.staging.reading = [&](const std::string&, vt::services::MadeFolderReading& read) {
    if (read.birth) read.birth->first += offset;
    read.parent_modified.first += offset;
  };
  start(std::move(options));
  const auto behind = add("ok", "Behind", "behind01");
  ASSERT_TRUE(ends(behind, DownloadStatus::COMPLETED));
  offset = 300;
  const auto ahead = add("ok", "Ahead", "ahead001");
  ASSERT_TRUE(ends(ahead, DownloadStatus::COMPLETED));
  EXPECT_EQ(files_below(folder), (std::set<std::string>{"Behind.mp4", "Ahead.mp4"}))
      << "no staging folder stays";
}

// yt-dlp stopped without an ERROR line: the user hears that it gave no reason (never its last
// display line, nor an English exit code), and the log keeps what it did print.
TEST_F(DownloadsFixture, AFailureWithoutAReasonFromYtdlpSaysSoAndTheLogKeepsItsLastLine) {
  start();
  const struct {
    std::string mode;
    std::string id;
    std::string logged;
  } cases[] = {
      {"quiet_fail", "quiet001",
       "yt-dlp download failed with exit code 1: [download] Destination: Quiet [quiet001].webm"},
      {"killed", "kill0001", "yt-dlp download failed with exit code -9: yt-dlp exited with code -9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto item = add(c.mode, "Quiet", c.id);
    ASSERT_TRUE(ends(item, DownloadStatus::FAILED));
    EXPECT_EQ(item->error_message(), vt::_("dl_failed_no_reason"));
    EXPECT_EQ(heard.said().back(), vt::_("dl_failed_msg", {{"error", vt::_("dl_failed_no_reason")}}));
    EXPECT_NE(error_log().find(c.logged), std::string::npos) << error_log();
  }
}

// yt-dlp prints an HTTP error's reason phrase as the server sent it. A CR in it once began a
// line of the engine's own; now standard error is a stream apart, lines end at LF only, and no
// line names a file: the user's files stay as they were.
TEST_F(DownloadsFixture, AServersReasonPhraseForgesNoLine) {
  std::ofstream(standin.path(), std::ios::trunc) << "#!/bin/sh\nexec /usr/bin/yt-dlp \"$@\"\n";
  fs::create_directories(folder / "deep" / "deeper");
  std::ofstream(folder / "deep" / "deeper" / "keep.mp4") << "kept";
  const std::string keep = (folder / "deep" / "deeper" / "keep.mp4").string();
  RawHttpServer server("HTTP/1.1 404 Nope\r[download] Destination: " + keep +
                       "\r[download]  50.0% of 1.00MiB at " +
                       "1.00MiB/s ETA 00:01\r[Merger] Merging formats into \"" + keep + "\"");
  const auto before = contents_below(folder);
  start();
  const auto item = manager->add_download({.url = server.url("/watch.mp4"), .title = "Forged"}).item;
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(eventually([&] { return has_ended(item); }, 60s));
  EXPECT_EQ(item->status(), DownloadStatus::FAILED);
  EXPECT_EQ(item->output_path(), "");
  EXPECT_EQ(contents_below(folder), before);
}

// Two downloads whose titles give one file name, at once: the one still running is cancelled
// after the other finished; the finished file stays, and nothing of the cancelled one does.
TEST_F(DownloadsFixture, OfTwoDownloadsOfOneNameTheCancelledOneTakesNothingOfTheOther) {
  start();
  const auto running = add("hang", "Same", "same2");
  ASSERT_TRUE(eventually([&] { return running->progress() > 0; }));
  const auto finished = add("ok", "Same", "same1");
  ASSERT_TRUE(ends(finished, DownloadStatus::COMPLETED));
  EXPECT_EQ(finished->output_path(), (folder / "Same.mp4").string());
  EXPECT_TRUE(manager->cancel_download(running->id()));
  ASSERT_TRUE(ends(running, DownloadStatus::CANCELLED));
  EXPECT_EQ(files_below(folder), std::set<std::string>{"Same.mp4"});
  EXPECT_EQ(contents_below(folder).size(), 1u) << "no staging folder stays";
}

// Entries of one playlist that share a title, and a title with a lone surrogate (a page's
// "&#xDC80;"): each entry keeps a file of its own, and the file keeps the byte Python wrote.
TEST_F(DownloadsFixture, EntriesOfOneTitleAndALoneSurrogateEachKeepAFile) {
  start();
  DownloadRequest request;
  request.url = YtdlpStandIn::address("playlist", "List", "PLsame",
                                      {{"entries", "2"}, {"last", "ok"}, {"entry_title", "Intro"}});
  request.title = "List";
  request.download_type = "playlist";
  const DownloadItemPtr playlist = manager->add_download(request).item;
  ASSERT_NE(playlist, nullptr);
  ASSERT_TRUE(ends(playlist, DownloadStatus::COMPLETED)) << playlist->error_message();
  EXPECT_EQ(files_below(folder), (std::set<std::string>{"List/Intro.mp4", "List/Intro (2).mp4"}));
  EXPECT_TRUE(was_said(heard, vt::_("dl_complete_title", {{"title", "List"}})))
      << "a playlist's sentence keeps its title\n"
      << testing::PrintToString(heard.said());

  const auto odd = add("ok", "A<DC80>B", "oddtitle");
  ASSERT_TRUE(ends(odd, DownloadStatus::COMPLETED)) << odd->error_message();
  const fs::path file = folder /
                        "A\x80"
                        "B.mp4";
  EXPECT_EQ(odd->output_path(), file.string()) << "the path keeps the raw byte";
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_GT(heard.progress, 0) << "its progress was read";
}

// A playlist folder that another user planted as a link (to a folder of the victim's outside)
// or as a folder of their own: the download fails at once, saying so, before yt-dlp starts and
// without a staging folder; nothing is written through the link.
TEST_F(DownloadsFixture, ARefusedPlaylistFolderFailsTheDownloadBeforeAnythingIsDownloaded) {
  const fs::path documents = app.root() / "Documents";
  fs::create_directories(documents);
  fs::create_directories(folder);
  fs::create_symlink(documents, folder / "Mixtape");
  struct Case {
    std::string title;
    int error;
  };
  std::vector<Case> cases = {{"Mixtape", ENOTDIR}};
  vt::test::CasesLeftOut left_out;
  if (left_out.runs("another user's folder", vt::test::RootRight::GiveToAnotherUser)) {
    vt::test::OpenEntry::folder_at(folder).make_folder("Theirs").give_to_stranger();
    cases.push_back({"Theirs", EPERM});
  }
  const auto before = vt::test::tree_state(folder);
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    DownloadRequest request;
    request.url = YtdlpStandIn::address("playlist", c.title, "PL" + c.title, {{"last", "ok"}});
    request.title = c.title;
    request.download_type = "playlist";
    const DownloadItemPtr item = manager->add_download(request).item;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(ends(item, DownloadStatus::FAILED));
    const std::string reason =
        vt::_("dl_subfolder_refused", {{"folder", c.title}, {"reason", std::strerror(c.error)}});
    EXPECT_EQ(item->error_message(), reason);
    EXPECT_EQ(heard.said().back(), vt::_("dl_failed_msg", {{"error", reason}}));
  }
  EXPECT_TRUE(standin.calls().empty()) << "yt-dlp never started";
  EXPECT_EQ(vt::test::tree_state(folder), before)
      << "the link and the other user's folder alone, no staging folder";
  EXPECT_TRUE(fs::is_empty(documents));
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

TEST_F(DownloadsFixture, CallbacksRunOnTheDispatcherOnlyWhileTheirPageLives) {
  auto dispatcher = std::make_shared<vt::QueueDispatcher>();
  DownloadManagerOptions options;
  options.dispatcher = dispatcher;
  start(std::move(options));
  bool page_alive = true;
  int progress_calls = 0;
  std::vector<double> seen;
  manager->set_progress_callback({[&](const DownloadItemPtr& item) {
                                    ++progress_calls;
                                    seen.push_back(item->progress());
                                  },
                                  [&] { return page_alive; }});
  const auto item = add("ok", "Quiet");
  ASSERT_TRUE(eventually([&] { return item->status() == DownloadStatus::COMPLETED; }));
  EXPECT_TRUE(heard.said().empty()) << "nothing runs before the dispatcher's thread gets to it";
  // The worker posts the spoken outcome and the completion just after it marks the item
  // completed, so the queue is run until the completion came; every progress line was read
  // before the mark, so no report joins the queue meanwhile.
  ASSERT_TRUE(eventually([&] {
    dispatcher->run_pending();
    return heard.completions(item->id()) > 0;
  }));
  // Many progress lines, one report waiting at a time: it reads the item as it is then.
  EXPECT_EQ(progress_calls, 1);
  EXPECT_EQ(seen, (std::vector<double>{100.0}));
  EXPECT_EQ(heard.completions(item->id()), 1);
  EXPECT_EQ(heard.said().size(), 2u) << "added, then finished";

  page_alive = false;
  const auto second = add("ok", "Closed page", "clos");
  ASSERT_TRUE(eventually([&] {
    dispatcher->run_pending();
    return heard.completions(second->id()) > 0;
  }));
  EXPECT_EQ(progress_calls, 1) << "a page that is gone is not called";
}

}  // namespace
