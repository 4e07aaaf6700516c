// SPDX-License-Identifier: MIT
// One yt-dlp run as the engine makes it, with real children: every line reaches the callback
// while the last 40 are kept, a cancel ends the child at the next line or within the check
// interval, every failure ends and reaps the child; and the failure reason and the 403 test
// read yt-dlp's output as the user needs it.
#include "services/downloads/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/process_runner.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"

namespace {

using namespace std::chrono_literals;
using vt::platform::ChildProcess;
using vt::services::DownloadItem;
using vt::services::DownloadProcessRunner;

// Children are started for real through the launcher given here; the timeout is the grace a child
// gets between being asked to end and being killed.
DownloadProcessRunner runner(std::chrono::milliseconds terminate_timeout = 3s) {
  return DownloadProcessRunner(
      [](const std::vector<std::string>& command, const ChildProcess::Options& options) {
        return ChildProcess::start(command, options);
      },
      terminate_timeout);
}

// Scripts that finish with "exec sleep" replace the shell, so the child's pid is that of the sleep
// and a signal reaches it directly.
std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(DownloadProcess, EveryLineReachesTheCallbackAndTheLast40AreKept) {
  DownloadItem item("https://example.org/v");
  std::vector<std::string> seen;
  bool had_process = false;
  const auto result =
      runner().run(item, sh("i=1; while [ $i -le 100 ]; do echo \"  line $i  \"; i=$((i+1)); done"),
                   [&](DownloadItem& current, const std::string& line) {
                     seen.push_back(line);
                     had_process = had_process || current.process() != nullptr;
                   });
  // This has to stop the test when it fails: front() and back() on an empty vector are undefined.
  ASSERT_EQ(seen.size(), 100u);
  // The script writes two blanks on either side of each line; they are gone before the callback
  // sees it.
  EXPECT_EQ(seen.front(), "line 1");
  EXPECT_EQ(seen.back(), "line 100");
  EXPECT_TRUE(had_process) << "the child is the item's process while it runs";
  EXPECT_EQ(item.process(), nullptr);
  EXPECT_TRUE(result.succeeded());
  std::string expected;
  // Of 100 lines the first 60 have been dropped, so the kept text runs from 61 to 100, with breaks
  // between lines and none at the end. The inner parentheses build a std::string first, since two
  // plain literals cannot be added.
  for (int i = 61; i <= 100; ++i) expected += (i > 61 ? "\n" : "") + ("line " + std::to_string(i));
  EXPECT_EQ(result.error_output, expected);
}

TEST(DownloadProcess, CarriageReturnsEndLinesAndStandardErrorIsMerged) {
  DownloadItem item("https://example.org/v");
  std::vector<std::string> seen;
  const auto result =
      runner().run(item, sh("printf 'a\\r\\nb\\rc\\n'; printf 'err\\n' >&2; printf last; exit 2"),
                   [&](DownloadItem&, const std::string& line) { seen.push_back(line); });
  // "\r\n" ends one line and leaves no empty one behind it, a lone "\r" ends a line too, and
  // "last" arrives although no line break follows it.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "err", "last"}));
  EXPECT_EQ(result.return_code, 2);
  EXPECT_FALSE(result.succeeded());

  // An empty callback is allowed. With no output to draw on, the reason is made from the exit
  // code.
  const auto silent = runner().run(item, sh("exit 2"), {});
  EXPECT_EQ(silent.error_output, "");
  EXPECT_EQ(vt::services::summarize_download_error(silent.error_output, silent.return_code),
            "yt-dlp exited with code 2");
}

TEST(DownloadProcess, ACancelSeenAtALineEndsTheChildAndThatLineIsNotForwarded) {
  DownloadItem item("https://example.org/v");
  std::vector<std::string> seen;
  const auto result =
      runner().run(item, sh("i=1; while [ $i -le 8 ]; do echo $i; i=$((i+1)); done; exec sleep 30"),
                   [&](DownloadItem& current, const std::string& line) {
                     seen.push_back(line);
                     if (line == "4") current.set_status(vt::DownloadStatus::CANCELLED);
                   });
  // The callback cancels while handling "4"; the run notices once it has read "5", which is
  // therefore kept but not forwarded.
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.succeeded());
  EXPECT_TRUE(result.error_output.starts_with("1\n2\n3\n4\n5")) << "the line that saw it is kept";
  EXPECT_EQ(item.process(), nullptr);
}

// After a cancel, what the child wrote until it ended (the line that saw the cancel included)
// goes to the second callback, never to the first: the engine learns from it which files the
// run finished before it was stopped.
TEST(DownloadProcess, AfterACancelTheChildsLastLinesGoToTheirOwnCallback) {
  // In the first row "2" is already written when "1" cancels, so it is the line that sees the
  // cancel and goes to the second callback. In the second row nothing is left to read, so the
  // timed check has to notice. In both, "late" comes from the child's own handler for the request
  // to end.
  const struct {
    const char* name;
    std::string cancel_at;
    std::vector<std::string> seen;
    std::vector<std::string> after;
  } cases[] = {{"seen at a line", "1", {"1"}, {"2", "late"}},
               {"seen while silent", "2", {"1", "2"}, {"late"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadItem item("https://example.org/v");
    std::vector<std::string> seen;
    std::vector<std::string> after;
    // Standard error is merged into the lines, so the script discards it to keep messages of the
    // shell out of them. The sleeps are short because a shell runs its trap only after the command
    // in the foreground has ended.
    const auto result = runner().run(
        item,
        sh("exec 2>/dev/null; trap 'echo late; exit 0' TERM; printf '1\\n2\\n'; while :; do sleep 0.05; "
           "done"),
        [&](DownloadItem& current, const std::string& line) {
          seen.push_back(line);
          if (line == c.cancel_at) current.set_status(vt::DownloadStatus::CANCELLED);
        },
        [&](DownloadItem&, const std::string& line) { after.push_back(line); });
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(after, c.after);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(item.process(), nullptr);
  }
}

TEST(DownloadProcess, ASilentChildHearsACancelFromAnotherThread) {
  DownloadItem item("https://example.org/v");
  std::atomic<int> pid{0};
  // The child becomes visible through the item only once the run has started it, hence the
  // polling. The shared pointer keeps the child object alive here even after the run has cleared
  // it from the item.
  std::thread canceller([&] {
    std::shared_ptr<ChildProcess> child;
    while (!(child = item.process())) std::this_thread::sleep_for(5ms);
    pid = child->pid();
    item.set_status(vt::DownloadStatus::CANCELLED);  // no signal: the run's own check ends it
  });
  const auto result = runner().run(item, sh("echo started; exec sleep 30"), {});
  // The join comes before pid is used and before the thread object goes away; destroying a thread
  // that is still joinable ends the whole program.
  canceller.join();
  EXPECT_TRUE(result.cancelled);
  // A child ended by a signal reports the negated signal number. It also shows that the polite
  // request was enough and no kill was needed.
  EXPECT_EQ(result.return_code, -SIGTERM);
  EXPECT_TRUE(vt::test::is_reaped(pid));
}

TEST(DownloadProcess, EveryFailureEndsAndReapsTheChildBeforeItLeaves) {
  DownloadItem item("https://example.org/v");
  int pid = 0;
  EXPECT_THROW((void)runner().run(item, sh("echo one; exec sleep 30"),
                                  [&](DownloadItem& current, const std::string&) {
                                    // The pid must be taken here, since the item has no process
                                    // any more once run() has thrown.
                                    pid = current.process()->pid();
                                    throw std::runtime_error("callback failed");
                                  }),
               std::runtime_error);
  // Without this, a callback that was never called would leave pid at 0 and the next check would
  // say nothing about the child.
  ASSERT_NE(pid, 0);
  EXPECT_TRUE(vt::test::is_reaped(pid)) << "no child outlives a failed run, and none is left a zombie";
  EXPECT_EQ(item.process(), nullptr);

  // A child that cannot start leaves the item untouched.
  DownloadItem other("https://example.org/v");
  EXPECT_THROW((void)runner().run(other, {"/nonexistent/yt-dlp"}, {}), std::system_error);
  EXPECT_EQ(other.process(), nullptr);
}

TEST(DownloadProcess, TerminateAsksThenForcesAndNeverThrows) {
  // Neither a null pointer nor a child that has already ended may cause trouble, so callers need
  // not check first.
  DownloadProcessRunner::terminate(nullptr);

  const auto ended = ChildProcess::start(sh("exit 0"));
  ASSERT_TRUE(ended->wait_for(5s));
  DownloadProcessRunner::terminate(ended);

  // A child that ignores the request is killed once the grace period has passed; what it
  // started goes with it.
  const auto stubborn = ChildProcess::start(sh("trap '' TERM; sleep 30 & echo ready; wait"));
  std::string line;
  // The trap is set before "ready" is written, so reading that line proves TERM is ignored by now.
  // Without the wait the request could arrive first and the status would be -SIGTERM.
  ASSERT_EQ(stubborn->read_line(line, 5s), ChildProcess::Read::line);
  DownloadProcessRunner::terminate(stubborn, 200ms);
  // The status is there without waiting: terminate() returns only when the child has ended.
  ASSERT_TRUE(stubborn->poll().has_value());
  EXPECT_EQ(*stubborn->poll(), -SIGKILL);
  EXPECT_TRUE(vt::test::is_reaped(stubborn->pid()));
  // Its sleeping helper had the output open: nothing keeps the stream alive now.
  EXPECT_EQ(stubborn->read_line(line, 2s), ChildProcess::Read::end);
}

TEST(DownloadErrors, TheReasonTheUserHears) {
  struct Case {
    const char* name;
    std::string output;
    int code;
    std::string reason;
  };
  const std::string long_reason(600, 'r');
  // Lines with the marker come first. Repeats are dropped at their first place, so A, B, A leaves
  // A, B and the last is B. Without a reason from a marker the last line that is not noise is
  // taken, which is how the Destination line wins over a percentage and an address below it. If
  // nothing remains, the exit code speaks. The NUL is added as a string of its own because inside
  // the literal it would cut the text short.
  const Case cases[] = {
      {"escapes, NUL and blanks are cleaned",
       "\x1b[0;31mERROR:\x1b[0m  Video" + std::string(1, '\0') + " unavailable  ", 1, "Video unavailable"},
      {"any letter case", "error: Video unavailable", 1, "Video unavailable"},
      {"the marker may stand anywhere", "WARNING: x; ERROR: late", 1, "late"},
      {"the last distinct reason", "ERROR: A\nERROR: B\nERROR: A", 1, "B"},
      {"a bare marker is no reason", "ERROR:", 1, "ERROR:"},
      {"500 characters at most", "ERROR: " + long_reason, 1, std::string(500, 'r')},
      {"progress, addresses and fetching are skipped",
       "[download] Destination: x.webm\n[download]  45.0% of 10.00MiB\nhttps://example.org/x", 1,
       "[download] Destination: x.webm"},
      {"page fetching in any case is skipped", "something\n[YouTube] abc: Downloading webpage", 1,
       "something"},
      {"an address in capitals is not", "HTTPS://example.org", 1, "HTTPS://example.org"},
      {"every line is noise", "[youtube] Extracting URL: x\n[download] 3% of 1MiB", 7,
       "yt-dlp exited with code 7"},
      {"line breaks of every kind", "ERROR: first\u2028ERROR: second\x0b", 1, "second"},
      {"the real age refusal",
       "[youtube] abc: Downloading webpage\nERROR: [youtube] abc: Sign in to confirm your age. This video "
       "may be "
       "inappropriate for some users.",
       1, "[youtube] abc: Sign in to confirm your age. This video may be inappropriate for some users."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vt::services::summarize_download_error(c.output, c.code), c.reason);
  }
  // The literal is split because a hex escape takes every hex digit that follows, and "A" is one.
  // ESC with "A" is a complete two-character escape and disappears like the bold sequence before
  // it.
  EXPECT_EQ(vt::services::clean_output_line("\x1b[1m\x1b"
                                            "Ax  \t y\x1b[?"),
            "x y\x1b[?")
      << "an escape without its final character stays";
}

// Two things must both be present, the failed download of video or audio data and HTTP error 403;
// the third and fourth rows each lack one. Letter case and the width of blanks do not matter, and
// the two may stand on different lines in either order, as in the fifth row.
TEST(DownloadErrors, OnlyARefusedMediaAddressAsksForAFreshExtraction) {
  struct Case {
    std::string output;
    bool refreshable;
  };
  const Case cases[] = {
      {"ERROR: unable to download video data: HTTP Error 403: Forbidden", true},
      {"ERROR: Unable to download audio data: HTTP   Error\t403: Forbidden", true},
      {"HTTP Error 403: Forbidden", false},
      {"Unable to download audio data: HTTP Error 404", false},
      {"ERROR: HTTP Error\n403\n[download] unable to download video data", true},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(vt::services::is_refreshable_media_url_error(c.output), c.refreshable);
  }
}

}  // namespace
