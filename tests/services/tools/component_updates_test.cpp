// SPDX-License-Identifier: MIT
// The component update action: its outcome table and the order of what it posts.
#include "services/tools/component_updates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/threads.h"
#include "core/translations.h"
#include "support/refused_threads.h"

using namespace vt::services;

namespace {

// The defaults describe a run with nothing to update. Tests name only the fields they change, and
// designated initializers must follow the declaration order.
struct Script {
  bool ytdlp_update = false;
  bool deno_update = false;
  bool ytdlp_ok = true;
  bool deno_ok = true;
  // Unlike deno_ok = false, which reports through the completion, this makes the start itself
  // throw before any callback is called.
  bool deno_start_throws = false;
  bool ytdlp_could_not_check = false;
};

// Each backend copies the script, so it does not matter how long the caller's object lives. The
// downloads call their callbacks before returning, which makes the order of the log repeatable.
ComponentUpdateBackends scripted(const Script& script) {
  ComponentUpdateBackends backends;
  backends.check_ytdlp = [script](std::optional<std::string> channel) {
    ytdlp_runtime::ChannelUpdateCheck check;
    check.evaluation.has_update = script.ytdlp_update;
    check.evaluation.could_not_check = script.ytdlp_could_not_check;
    if (script.ytdlp_update) check.evaluation.latest = "2025.01.15";
    check.checked_channel = channel.value_or("stable");
    return check;
  };
  backends.check_deno = [script] {
    return std::pair<bool, std::optional<std::string>>{script.deno_update, std::string()};
  };
  backends.download_ytdlp = [script](ProgressCallback progress, CompletionCallback done,
                                     std::optional<std::string>) {
    // 1572864 of 3145728 bytes is 1.5 of 3.0 megabytes, or 50 percent.
    progress(1572864, 3145728);
    // A total of 0 means the size is unknown. For yt-dlp the expected log has no line for this
    // report, whereas Deno's report without a total below does get one.
    progress(5, 0);
    done(script.ytdlp_ok, script.ytdlp_ok ? "yt ok" : "yt broke");
  };
  backends.download_deno = [script](ProgressCallback progress, CompletionCallback done) {
    if (script.deno_start_throws) throw std::runtime_error("cannot start");
    progress(29, 100);
    progress(262144, 0);
    done(script.deno_ok, script.deno_ok ? "deno ok" : "deno broke");
  };
  return backends;
}

// Spoken and shown texts share one list, so their order relative to each other can be checked. The
// result stays empty until the run has ended.
struct Log {
  std::vector<std::string> entries;
  std::optional<ComponentUpdateResult> result;
};

// Acts as the dispatcher's own loop: what the updater posts is run here, on the test's thread, so
// the log needs no lock.
Log run(const Script& script) {
  vt::QueueDispatcher dispatcher;
  Log log;
  YtdlpUpdater::update_ytdlp(
      dispatcher, [&](const std::string& text) { log.entries.push_back("say: " + text); },
      [&](const std::string& text) { log.entries.push_back("status: " + text); },
      [&](const ComponentUpdateResult& result) { log.result = result; }, std::string("stable"),
      scripted(script));
  // At most 2000 rounds with pauses of 5 ms, roughly ten seconds, so a run that does not end shows
  // up as a missing result and not as a hanging test.
  for (int i = 0; i < 2000 && !log.result; ++i) {
    dispatcher.run_pending();
    if (!log.result) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Picks up whatever was posted behind the result, so that a stray late entry would break the
  // checks on the end of the log.
  dispatcher.run_pending();
  return log;
}

TEST(ComponentUpdates, EndsEachPathWithTheRightResult) {
  struct Case {
    Script script;
    bool success;
    std::string message;
    bool restart;
  };
  const std::string done = vt::_("components_update_complete");
  // The restart flag follows whether a component was replaced, not whether the run succeeded:
  // yt-dlp done and Deno broken gives failure with a restart. When yt-dlp breaks first, no restart
  // is due although Deno was set to succeed, so the run stops there.
  const Case cases[] = {
      {{}, true, vt::_("components_update_up_to_date"), false},
      {{.ytdlp_update = true}, true, done, true},
      {{.ytdlp_update = true, .deno_update = true, .ytdlp_ok = false}, false, "yt broke", false},
      {{.deno_update = true}, true, done, true},
      {{.deno_update = true, .deno_ok = false}, false, "deno broke", false},
      {{.ytdlp_update = true, .deno_update = true}, true, done, true},
      {{.ytdlp_update = true, .deno_update = true, .deno_ok = false}, false, "deno broke", true},
      // yt-dlp replaced and the Deno download cannot start: a restart is still needed. The
      // failure's own text goes to the log, not to the user.
      {{.ytdlp_update = true, .deno_update = true, .deno_start_throws = true},
       false,
       vt::_("deno_download_failed", {{"error", vt::_("component_failure_other")}}),
       true},
      // The Deno download alone cannot start: the run still ends, and says so in the language.
      {{.deno_update = true, .deno_start_throws = true},
       false,
       vt::_("deno_download_failed", {{"error", vt::_("component_failure_other")}}),
       false},
      {{.ytdlp_could_not_check = true}, false, vt::_("components_update_check_failed"), false},
  };
  for (const Case& c : cases) {
    const Log log = run(c.script);
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(log.result) << c.message;
    EXPECT_EQ(log.result->success, c.success) << c.message;
    EXPECT_EQ(log.result->message, c.message);
    EXPECT_EQ(log.result->needs_restart, c.restart) << c.message;
    // Also fatal: with fewer than two entries the unsigned size() - 2 would wrap round.
    ASSERT_GE(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[log.entries.size() - 2], "say: " + c.message);
    EXPECT_EQ(log.entries.back(), "status: " + c.message);
  }
}

// On a machine with no thread left the run cannot even check: it ends at once as a failed
// check, said and shown, so the Settings page puts its button back instead of staying "running".
TEST(ComponentUpdates, ARunWhoseThreadCannotStartEndsAsAFailedCheck) {
  Log log;
  {
    // Kept in a block of its own so that the refusal covers the run but not the checks after it.
    const vt::test::RefusedThreadStarts refused;
    log = run({.ytdlp_update = true, .deno_update = true});
  }
  ASSERT_TRUE(log.result);
  EXPECT_FALSE(log.result->success);
  EXPECT_EQ(log.result->message, vt::_("components_update_check_failed"));
  EXPECT_FALSE(log.result->needs_restart);
  // The whole log is compared, so the "checking" lines that open a normal run must be absent here.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"say: " + vt::_("components_update_check_failed"),
                                                   "status: " + vt::_("components_update_check_failed")}));
}

TEST(ComponentUpdates, PostsPhasesAndProgressInOrder) {
  const Log log = run({.ytdlp_update = true, .deno_update = true});
  // A change of phase is both said and shown, while download figures are only shown, so that
  // speech is not flooded with numbers.
  const std::vector<std::string> expected = {
      "say: " + vt::_("components_update_checking"),
      "status: " + vt::_("components_update_checking"),
      "say: " + vt::_("ytdlp_update_starting", {{"version", "2025.01.15"}}),
      "status: " + vt::_("ytdlp_update_starting", {{"version", "2025.01.15"}}),
      "status: " +
          vt::_("ytdlp_update_downloading", {{"downloaded", "1.5"}, {"total", "3.0"}, {"percent", 50}}),
      "say: " + vt::_("deno_update_starting_latest"),
      "status: " + vt::_("deno_update_starting_latest"),
      "status: " +
          vt::_("deno_update_downloading", {{"downloaded", "0.0"}, {"total", "0.0"}, {"percent", 28}}),
      "status: " + vt::_("deno_update_downloading_unknown", {{"downloaded", "0.2"}}),
      "say: " + vt::_("components_update_complete"),
      "status: " + vt::_("components_update_complete"),
  };
  EXPECT_EQ(log.entries, expected);
}

TEST(ComponentUpdates, FormatsSizesAndPercents) {
  // 28 and not 29: the ratio 0.29 times 100 is 28.999... in floating point, and the fraction is
  // cut off. The order of the two operations therefore matters.
  EXPECT_EQ(percent_of(29, 100), 28);
  EXPECT_EQ(percent_of(1, 3), 33);
  // Values above 100 are passed on, not capped.
  EXPECT_EQ(percent_of(150, 100), 150);
  // A quarter of 1048576 bytes is 0.25, exactly halfway between two texts; rounding to even gives
  // 0.2.
  EXPECT_EQ(megabytes_text(262144), "0.2");
  EXPECT_EQ(megabytes_text(1572864), "1.5");
  EXPECT_EQ(megabytes_text(1048576), "1.0");
}

}  // namespace
