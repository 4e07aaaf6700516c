// SPDX-License-Identifier: MIT
// The speech facade end to end: our library, the Orca backend (made to count as running), and
// a private speech-dispatcher whose output module writes what it speaks to a file.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "prism/log_forwarding.h"
#include "prism/logger.h"
#include "prism/speech.h"
#include "prism_testing_support.h"
#include "support/speechd_sandbox.h"

using namespace std::chrono_literals;

TEST(SpeechIntegration, SayReachesTheSpeechServerWithItsExactText) {
  vt::test::ScopedPrismTesting testing;
  vt::test::SpeechdSandbox sandbox;
  testing->force_orca(1);
  vt::Speech speech;
  const std::string text = "Lecture de «Ünïcödé» — 日本語, 'quoted' \"double\" $HOME `tick` <b>bold</b> 100%";
  speech.say(text);
  speech.say(std::string_view("NUL\0s are dropped", 18), /*interrupt=*/false);
  EXPECT_EQ(sandbox.wait_for_lines(2), (std::vector<std::string>{text, "NULs are dropped"}));
  speech.close();
}

TEST(SpeechIntegration, AnInterruptingMessageCancelsAQueuedOne) {
  vt::test::ScopedPrismTesting testing;
  testing->force_orca(1);
  // speech-dispatcher has a race of its own: a cancel stops the current message and then
  // purges the queue, and in between its speaking thread may already have started the next
  // queued message, which it then lets play out. Under heavy load (a whole suite at two tests a
  // core, walks under Orca beside it) that happened to three runs in a row, so the scenario
  // gets five fresh tries; the interrupting message must be spoken in all, and a queue that is
  // never purged fails every one of them.
  std::vector<std::vector<std::string>> runs;
  for (int attempt = 0; attempt < 5; ++attempt) {
    vt::test::SpeechdSandbox sandbox(3s);  // each message keeps the server busy a while
    vt::Speech speech;
    speech.say("first", false);
    ASSERT_EQ(sandbox.wait_for_lines(1), std::vector<std::string>{"first"});
    speech.say("queued behind the first", false);
    speech.say("interrupting", true);
    auto lines = sandbox.wait_for_lines(2);
    ASSERT_EQ(lines.size(), 2u);
    if (lines.back() != "interrupting") lines = sandbox.wait_for_lines(3);
    speech.close();
    EXPECT_EQ(lines.back(), "interrupting");
    runs.push_back(lines);
    if (lines == std::vector<std::string>{"first", "interrupting"}) return;
  }
  ADD_FAILURE() << "the queued message was spoken in every run; last: "
                << ::testing::PrintToString(runs.back());
}

TEST(SpeechIntegration, NoScreenReaderMeansSilence) {
  vt::test::ScopedPrismTesting testing;
  vt::test::SpeechdSandbox sandbox;
  testing->force_orca(0);
  vt::Speech speech;
  speech.say("nobody hears this");
  testing->force_orca(1);
  speech.say("still within two seconds of the last look");
  EXPECT_TRUE(sandbox.spoken().empty());
}

TEST(SpeechIntegration, AStalledSpeechServerNeverHoldsSayAndIsLogged) {
  vt::test::ScopedPrismTesting testing;
  testing->force_orca(1);
  std::mutex mutex;
  std::vector<std::string> records;
  const auto previous = vt::prism::logger::set_sink([&](const vt::prism::logger::Record& r) {
    std::lock_guard lock(mutex);
    records.push_back(r.logger + ": " + r.message);
  });
  vt::prism::install_logging();
  {
    std::optional<vt::test::StalledSpeechd> daemon(std::in_place, /*answer_greeting=*/true);
    vt::Speech speech;
    auto said = std::async(std::launch::async, [&] {
      speech.say("nobody answers");
      speech.say("still nobody", false);
      speech.close();
    });
    const bool returned = said.wait_for(20s) == std::future_status::ready;
    if (!returned) daemon.reset();  // releases the stuck call
    said.wait();
    EXPECT_TRUE(returned) << "say waited for a speech server that never answers";
  }
  vt::prism::uninstall_logging();
  vt::prism::logger::set_sink(previous);
  std::lock_guard lock(mutex);
  bool logged = false;
  for (const std::string& r : records)
    logged = logged || r.rfind("prism.orca: speech-dispatcher did not answer", 0) == 0;
  EXPECT_TRUE(logged) << testing::PrintToString(records);
}
