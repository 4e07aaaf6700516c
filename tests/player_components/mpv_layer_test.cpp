// SPDX-License-Identifier: MIT
// The mpv layer on the real libmpv, headless (no video or audio output).
#include "player_components/mpv/mpv_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "base/threads.h"
#include "player_components/mpv/libmpv_library.h"
#include "support/media_clip.h"
#include "support/refused_threads.h"
#include "support/temp_env.h"
#include "utils/locale_utils.h"

namespace {

using vt::player::MpvFormat;
using vt::player::MpvValue;

/// Collects what the event thread delivers and lets the test wait for a condition on it.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, MpvValue>> values;
  std::vector<std::string> log;
  int restarts = 0;

  void add(const std::string& name, const MpvValue& value) {
    {
      std::lock_guard lock(mutex);
      values.emplace_back(name, value);
    }
    changed.notify_all();
  }
  bool has(const std::string& name, const MpvValue& value) {
    for (const auto& entry : values) {
      if (entry.first == name && entry.second == value) return true;
    }
    return false;
  }
  int count(const std::string& name) {
    int n = 0;
    for (const auto& entry : values) n += entry.first == name ? 1 : 0;
    return n;
  }
  /// Waits (bounded generously) until `done` holds under the lock.
  bool wait(const std::function<bool()>& done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), done);
  }
};

class MpvLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vt::ensure_c_numeric_locale());
    clip_ = dir_.path() / "clip.mp4";
    ASSERT_TRUE(vt::test::make_test_clip(clip_, 1.0));
  }

  std::shared_ptr<vt::player::MpvCore> make_core(Seen& seen) {
    vt::player::LibMpvLayer layer;
    return layer.create_core(
        {{"vo", std::string("null")},
         {"ao", std::string("null")},
         {"ytdl", false},
         {"keep-open", std::string("yes")},
         {"idle", std::string("yes")},
         {"input-default-bindings", false}},
        [&seen](const std::string& level, const std::string& component, const std::string& message) {
          std::lock_guard lock(seen.mutex);
          seen.log.push_back(level + " " + component + ": " + message);
        });
  }

  vt::test::TempDir dir_;
  std::filesystem::path clip_;
};

TEST_F(MpvLayerTest, PlaysAClipAndDeliversPropertiesEventsAndRepliesOnItsEventThread) {
  Seen seen;
  auto core = make_core(seen);
  std::atomic<bool> handled_on_event_thread{true};
  std::atomic<int> time_calls{0};
  auto observe = [&](const std::string& name, MpvFormat format) {
    core->observe_property(name, format,
                           [&, core_ptr = core.get()](const std::string& property, const MpvValue& value) {
                             if (!core_ptr->on_event_thread()) handled_on_event_thread = false;
                             // The first playback time throws: delivery must go on regardless.
                             if (property == "playback-time" && time_calls++ == 0)
                               throw std::runtime_error("handler failure");
                             seen.add(property, value);
                           });
  };
  observe("pause", MpvFormat::Flag);
  observe("playback-time", MpvFormat::Double);
  observe("eof-reached", MpvFormat::Flag);
  observe("duration", MpvFormat::Node);
  core->on_event("playback-restart", [&](const MpvValue& event) {
    EXPECT_EQ(event.value("event", ""), "playback-restart");
    {
      std::lock_guard lock(seen.mutex);
      ++seen.restarts;
    }
    seen.changed.notify_all();
  });
  EXPECT_THROW(core->on_event("no-such-event", [](const MpvValue&) {}), vt::player::MpvError);

  core->command({std::string("loadfile"), clip_.string()});
  ASSERT_TRUE(seen.wait([&] { return seen.restarts > 0; })) << "playback never started";
  core->set_option("pause", true);
  ASSERT_TRUE(seen.wait([&] { return seen.has("pause", true); }));
  core->set_option("pause", false);
  ASSERT_TRUE(seen.wait([&] { return seen.has("eof-reached", true); })) << "the clip never ended";

  std::lock_guard lock(seen.mutex);
  EXPECT_TRUE(seen.has("pause", false));
  EXPECT_TRUE(seen.has("eof-reached", false));
  EXPECT_GE(seen.count("playback-time"), 2) << "delivery went on after a handler failed";
  EXPECT_EQ(seen.restarts, 1);
  EXPECT_TRUE(handled_on_event_thread.load());
  bool had_duration = false;
  for (const auto& [name, value] : seen.values) {
    if (name == "duration" && value.is_number()) had_duration = value.get<double>() > 0.5;
  }
  EXPECT_TRUE(had_duration);
}

TEST_F(MpvLayerTest, AsyncCommandRepliesAndTerminateJoinsTheEventThread) {
  Seen seen;
  auto core = make_core(seen);
  std::optional<vt::player::MpvError> failure;
  MpvValue reply;
  int replies = 0;
  core->command_async({std::string("expand-text"), std::string("${idle-active}")},
                      [&](const std::optional<vt::player::MpvError>& error, const MpvValue& value) {
                        {
                          std::lock_guard lock(seen.mutex);
                          EXPECT_FALSE(error.has_value());
                          reply = value;
                          ++replies;
                        }
                        seen.changed.notify_all();
                      });
  EXPECT_THROW(core->command_async({std::string("no-such-command")}, {}), vt::player::MpvError)
      << "libmpv refuses an unknown command when it is submitted";
  // Seeking with no file loaded fails only when libmpv runs it: the error comes with the reply.
  core->command_async({std::string("seek"), std::int64_t{10}, std::string("absolute")},
                      [&](const std::optional<vt::player::MpvError>& error, const MpvValue&) {
                        {
                          std::lock_guard lock(seen.mutex);
                          failure = error;
                          ++replies;
                        }
                        seen.changed.notify_all();
                      });
  ASSERT_TRUE(seen.wait([&] { return replies == 2; }));
  EXPECT_EQ(reply, MpvValue("yes"));
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(failure->code().has_value());
  EXPECT_THROW(core->command({std::string("no-such-command")}), vt::player::MpvError);
  try {
    (void)core->get_property("no-such-property");
    ADD_FAILURE() << "a missing property was read";
  } catch (const vt::player::MpvError& error) {
    EXPECT_EQ(error.code(), vt::player::MPV_PROPERTY_NOT_FOUND);
    EXPECT_NE(std::string(error.what()).find("mpv property does not exist"), std::string::npos);
  }
  EXPECT_EQ(core->get_property("idle"), MpvValue(true));

  const auto running = vt::running_spawned_thread_names();
  EXPECT_NE(std::find(running.begin(), running.end(), "MpvEvents"), running.end());
  core->terminate();
  const auto after = vt::running_spawned_thread_names();
  EXPECT_EQ(std::find(after.begin(), after.end(), "MpvEvents"), after.end()) << "terminate joined the thread";
  EXPECT_THROW((void)core->get_property("idle"), vt::player::MpvError);
  core->terminate();  // a second call does nothing
}

TEST_F(MpvLayerTest, TerminateCalledOnTheEventThreadEndsTheCoreWithoutWaitingForItself) {
  Seen seen;
  auto core = make_core(seen);
  std::weak_ptr<vt::player::MpvCore> weak = core;
  core->on_event("file-loaded", [&seen, weak](const MpvValue&) {
    if (auto self = weak.lock()) self->terminate();
    seen.add("terminated", true);
  });
  core->command({std::string("loadfile"), clip_.string()});
  ASSERT_TRUE(seen.wait([&] { return seen.has("terminated", true); }));
  ASSERT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(30))) << "the event thread ended by itself";
  core->terminate();
}

// The lines that say why a load failed reach the log handler before the end of that load, also
// when the event thread wakes only after both were given (libmpv hands out its queued events
// before waiting log lines): the player decides from those lines whether the load is retried.
// The event thread is held in the start handler while the load fails, as a busy machine holds it.
TEST_F(MpvLayerTest, TheLinesThatSayWhyALoadFailedComeBeforeItsEnd) {
  Seen seen;
  auto core = make_core(seen);
  bool started = false;
  bool released = false;
  core->on_event("start-file", [&seen, &started, &released](const MpvValue&) {
    std::unique_lock lock(seen.mutex);
    started = true;
    seen.changed.notify_all();
    seen.changed.wait(lock, [&released] { return released; });
  });
  core->on_event("end-file", [&seen](const MpvValue& event) {
    {
      std::lock_guard lock(seen.mutex);
      seen.log.push_back("end-file " + event.value("reason", ""));
    }
    seen.changed.notify_all();
  });
  const std::string missing = (dir_.path() / "missing.mp4").string();
  core->command({std::string("loadfile"), missing});
  ASSERT_TRUE(seen.wait([&started] { return started; }));
  // The core goes idle again once the load has failed and its end is queued.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (core->get_property("idle-active") != MpvValue(true) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(core->get_property("idle-active"), MpvValue(true));
  {
    std::lock_guard lock(seen.mutex);
    released = true;
  }
  seen.changed.notify_all();
  ASSERT_TRUE(seen.wait(
      [&seen] { return std::find(seen.log.begin(), seen.log.end(), "end-file error") != seen.log.end(); }));
  std::lock_guard lock(seen.mutex);
  const auto end = std::find(seen.log.begin(), seen.log.end(), "end-file error");
  const auto why = std::find_if(seen.log.begin(), seen.log.end(), [&missing](const std::string& line) {
    return line.find("Cannot open file '" + missing + "'") != std::string::npos;
  });
  ASSERT_NE(why, seen.log.end()) << testing::PrintToString(seen.log);
  EXPECT_LT(why - seen.log.begin(), end - seen.log.begin()) << testing::PrintToString(seen.log);
}

// libmpv is loaded only when the first core is made; options given before the core starts are
// in force once it runs, and one that libmpv refuses then fails the creation.
TEST_F(MpvLayerTest, LoadsLibmpvForTheFirstCoreAndSetsOptionsBeforeItStarts) {
  EXPECT_FALSE(vt::player::libmpv_loaded());
  vt::player::LibMpvLayer layer;
  const std::vector<vt::player::MpvOption> base{{"vo", std::string("null")}, {"ao", std::string("null")}};
  auto core = layer.create_core(base, {}, [](vt::player::MpvCore& starting) {
    starting.set_option("volume", std::int64_t{42});
    starting.set_option("ytdl-format", std::string("bestaudio/best"));
  });
  EXPECT_TRUE(vt::player::libmpv_loaded());
  EXPECT_EQ(core->get_property("volume"), MpvValue(42.0));
  EXPECT_EQ(core->get_property("ytdl-format"), MpvValue("bestaudio/best"));
  core->terminate();
  EXPECT_THROW((void)layer.create_core(base, {},
                                       [](vt::player::MpvCore& starting) {
                                         starting.set_option("no-such-option", std::string("x"));
                                       }),
               vt::player::MpvError);
}

// The preload starts at the first key of a search; on a machine with no thread left for it, the
// first play loads libmpv itself rather than wait on the GUI thread for a load that never began.
TEST(LibMpvPreload, AThreadThatCannotStartLeavesTheLoadToTheFirstPlay) {
  {
    const vt::test::RefusedThreadStarts refused;
    EXPECT_NO_THROW(vt::player::begin_loading_libmpv());
  }
  EXPECT_FALSE(vt::player::libmpv_loaded());
  // Asked on a thread of its own, so that a load left waiting for ever fails the test instead of
  // holding it: the thread is left behind then, blocked, and ends with the process.
  auto answered = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = answered->get_future();
  std::thread([answered] {
    try {
      (void)vt::player::libmpv();
      answered->set_value(true);
    } catch (...) {
      answered->set_value(false);
    }
  }).detach();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the first play still waits for a load that never started";
  EXPECT_TRUE(answer.get());
  EXPECT_TRUE(vt::player::libmpv_loaded());
}

TEST(MpvLayerText, CommandsPrintAsTheLogShowsThem) {
  using vt::player::MpvCommandArg;
  EXPECT_EQ(vt::player::printed_command({MpvCommandArg(std::string("audio-reload"))}), "('audio-reload',)");
  EXPECT_EQ(vt::player::printed_command({std::string("seek"), std::int64_t{5}, std::string("relative")}),
            "('seek', 5, 'relative')");
  EXPECT_EQ(vt::player::printed_command({std::string("seek"), 12.5, std::string("absolute")}),
            "('seek', 12.5, 'absolute')");
  EXPECT_EQ(vt::player::printed_command({}), "()");
}

}  // namespace
