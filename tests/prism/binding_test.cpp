// SPDX-License-Identifier: MIT
// The context and backend classes over the library's scriptable test backend.
#include "prism/binding.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "base/threads.h"
#include "prism/native_library.h"
#include "prism_testing_support.h"
#include "support/speechd_sandbox.h"

using namespace std::chrono_literals;
using vt::prism::Backend;
using vt::prism::BackendId;
using vt::prism::Context;

namespace {

// Most tests build a Context, obtain a Backend by its id, call it, and compare the results, the
// thrown error classes or the recorded native calls with what is expected. The fixture's `testing`
// member works in both directions: it scripts the test backend (failures, audio, features,
// support) and it lists the calls that arrived there. A script therefore has to be set before the
// call it is meant to affect, and it stays in force until it is changed or reset. The call list
// also proves absence, since text refused by the binding leaves no entry.
const BackendId TEST_ID = BackendId::from_value(PRISM_TESTING_BACKEND_ID);

// GoogleTest constructs a new fixture for each TEST_F. `testing` therefore exists before the body
// runs and is destroyed after it, so a Context or Backend declared in the body is gone first.
struct BindingTest : ::testing::Test {
  vt::test::ScopedPrismTesting testing;
  std::vector<std::string> calls() const { return testing->calls(); }
};

// Runs `fn` and returns the text of the E it throws. An exception of another type is not caught
// here and fails the test, while a call that throws nothing yields a marker text that matches no
// expected message.
template <class E>
std::string message_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

}  // namespace

// Positions, names and ids are three separate ways to look up a backend, and each has its own
// failure text. An integer argument to id_of is a position and a string argument is a name.
TEST_F(BindingTest, RegistryQueries) {
  Context c;
  EXPECT_EQ(c.backends_count(), 3u);
  EXPECT_EQ(c.id_of(0), BackendId::ORCA);
  EXPECT_EQ(c.id_of(2), TEST_ID);
  EXPECT_TRUE(TEST_ID.is_custom()) << "an id the enumeration has no name for";
  EXPECT_EQ(TEST_ID.name(), "CUSTOM_0x7465737462636b31");
  EXPECT_EQ(c.id_of("Speech Dispatcher"), BackendId::SPEECH_DISPATCHER);
  EXPECT_EQ(c.id_of(std::string("Test")), TEST_ID);
  // The registry holds three backends, so the valid positions are 0 to 2 and 7 matches none.
  EXPECT_EQ(message_of<vt::Error>([&] { (void)c.id_of(7); }), "No backend matching 7");
  EXPECT_EQ(message_of<vt::Error>([&] { (void)c.id_of("3"); }), "No backend matching '3'")
      << "text is a name, not a position";
  EXPECT_EQ(c.name_of(BackendId::ORCA), "Orca");
  EXPECT_EQ(message_of<vt::Error>([&] { (void)c.name_of(BackendId::NVDA); }), "Backend ID not found");
  EXPECT_TRUE(c.exists(TEST_ID));
  EXPECT_FALSE(c.exists(BackendId::JAWS));
  EXPECT_GT(c.priority_of(BackendId::ORCA), c.priority_of(TEST_ID));
  // NVDA is a named member of BackendId but is not in this registry, so knowing an id's name does
  // not mean a backend can be made from it.
  EXPECT_EQ(message_of<vt::Error>([&] { (void)c.create(BackendId::NVDA); }),
            "Invalid or unsupported backend");
  EXPECT_EQ(message_of<vt::Error>([&] { (void)c.acquire(BackendId::NVDA); }),
            "Invalid or unsupported backend");
  EXPECT_FALSE(Context::auto_power_supported());
}

TEST_F(BindingTest, ConfigCarriesOnlyWhatTheOptionsCallFor) {
  const PrismConfig defaults = vt::prism::native().prism_config_init();
  // Compares field by field, because a byte comparison could also differ in padding. A field that
  // is not listed here is not compared.
  auto same = [](const PrismConfig& a, const PrismConfig& b) {
    return a.registry == b.registry && a.availability_callback == b.availability_callback &&
           a.availability_userdata == b.availability_userdata &&
           a.availability_poll_interval_ms == b.availability_poll_interval_ms &&
           a.availability_debounce_samples == b.availability_debounce_samples &&
           a.availability_backoff_max_ms == b.availability_backoff_max_ms &&
           a.availability_auto_power_manage == b.availability_auto_power_manage;
  };
  auto trampoline = [](void*, PrismBackendId, const char*, bool) {};
  int token = 0;
  // The trampoline and the token are real, non-null pointers, so either would show up as a
  // difference from the defaults if it were written without a callback.
  EXPECT_TRUE(same(Context::make_config({}, trampoline, &token), defaults));
  EXPECT_TRUE(same(Context::make_config({.poll_interval_ms = 250}, trampoline, &token), defaults))
      << "polling values without a callback are not written";

  // Only the callback is given, so this shows what an enabled callback brings by itself: the
  // polling fields are 0 and automatic power management is on.
  const PrismConfig with_cb = Context::make_config(
      {.on_availability = [](BackendId, const std::string&, bool) { return vt::prism::DeferredPtr(); }},
      trampoline, &token);
  EXPECT_NE(with_cb.availability_callback, nullptr);
  EXPECT_EQ(with_cb.availability_userdata, &token);
  EXPECT_EQ(with_cb.availability_poll_interval_ms, 0u);
  EXPECT_EQ(with_cb.availability_debounce_samples, 0u);
  EXPECT_EQ(with_cb.availability_backoff_max_ms, 0u);
  EXPECT_TRUE(with_cb.availability_auto_power_manage);
}

TEST_F(BindingTest, AvailabilityReportsReachTheCallbackOnTheDispatchThread) {
  vt::test::SpeechdSandbox sandbox;  // the poller reads every backend, speech-dispatcher too
  testing->force_orca(0);
  // The mutex, the condition variable and `seen` are declared outside the inner block so that they
  // outlive the Context, whose callback uses them from another thread.
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> seen;
  {
    Context c({.on_availability =
                   [&](BackendId id, const std::string& name, bool available) {
                     std::lock_guard lock(mutex);
                     // Reports about other backends are left out, so the count waited for below
                     // concerns the test backend alone.
                     if (id == TEST_ID) {
                       seen.push_back(vt::current_thread_name() + " " + std::string(id.name()) + " " + name +
                                      (available ? " up" : " down"));
                     }
                     cv.notify_all();
                     return vt::prism::DeferredPtr();
                   },
               .poll_interval_ms = 10});
    // Waits up to five seconds for `n` reports and returns false on a timeout. The predicate also
    // covers a report that arrived before the wait began, and spurious wake-ups.
    auto wait_count = [&](std::size_t n) {
      std::unique_lock lock(mutex);
      return cv.wait_for(lock, 5s, [&] { return seen.size() >= n; });
    };
    ASSERT_TRUE(wait_count(1));
    // Support is withdrawn only after the first report has arrived. If it were changed earlier,
    // the poller might never see the backend as available and the "up" entry would be absent.
    testing->set_supported(false);
    ASSERT_TRUE(wait_count(2));
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"prism-availability-dispatch CUSTOM_0x7465737462636b31 Test up",
                                      "prism-availability-dispatch CUSTOM_0x7465737462636b31 Test down"}));
  const auto names = vt::running_spawned_thread_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "prism-availability-dispatch"), 0)
      << "closed with the context";
}

TEST_F(BindingTest, TextIsCheckedBeforeTheLibrarySeesIt) {
  Context c;
  auto b = c.create(TEST_ID);
  struct Case {
    std::string text;
    const char* message;
  };
  // The length 2 is given explicitly because building the string from the literal alone would stop
  // at the null and produce "a", which is valid text.
  for (const Case& bad : {Case{"", "Text MUST NOT be empty"},
                          Case{std::string("a\0", 2), "Text MUST NOT contain embedded NULLs"}}) {
    // speak_to_memory gets an empty receiver, yet the error expected is the one about the text.
    for (auto op : std::vector<std::function<void()>>{
             [&] { b->speak(bad.text); }, [&] { b->output(bad.text); }, [&] { b->braille(bad.text); },
             [&] { b->speak_to_memory(bad.text, {}); }}) {
      try {
        op();
        ADD_FAILURE() << "accepted";
      } catch (const vt::prism::PrismInvalidParamError& e) {
        EXPECT_EQ(e.code(), PRISM_ERROR_INVALID_PARAM);
        EXPECT_STREQ(e.what(), bad.message);
      }
    }
  }
  b->speak("a");
  b->output("b", true);
  b->braille("c");
  // The eight refused calls, two texts through four operations, left no entry. In the entries that
  // remain the last part is the interrupt flag: speak without the argument records 0, and output
  // with true records 1.
  EXPECT_EQ(calls(), (std::vector<std::string>{"initialize", "speak|a|0", "output|b|1", "braille|c"}));
}

TEST_F(BindingTest, HandlesAreInitialisedAndFreedExactlyOnce) {
  Context c;
  EXPECT_EQ(message_of<vt::Error>([] { Backend b(nullptr); }), "Backend raw pointer MUST NOT be NULL!");
  {
    auto first = c.acquire(TEST_ID);
    auto second = c.acquire(TEST_ID);  // the library reports it already initialised
    second->speak("shared");
  }
  // Two handles from acquire share one initialisation, and no "destroy" is recorded although both
  // have gone out of scope. The created handles below do record one.
  EXPECT_EQ(calls(), (std::vector<std::string>{"initialize", "speak|shared|0"}));

  testing->reset();
  // The failure comes after the native instance has been obtained, so create has to destroy that
  // instance before it throws.
  testing->fail("initialize", PRISM_ERROR_BACKEND_NOT_AVAILABLE);
  EXPECT_THROW((void)c.create(TEST_ID), vt::prism::PrismBackendNotAvailableError);
  EXPECT_EQ(calls(), (std::vector<std::string>{"initialize", "destroy"}));

  testing->reset();
  { auto b = c.create(TEST_ID); }
  EXPECT_EQ(calls(), (std::vector<std::string>{"initialize", "destroy"}));
}

TEST_F(BindingTest, GettersSettersAndTheirFailures) {
  Context c;
  auto b = c.create(TEST_ID);
  EXPECT_EQ(b->name(), "Test");
  b->set_volume(0.25f);
  EXPECT_FLOAT_EQ(b->volume(), 0.25f);
  b->set_rate(0.75f);
  EXPECT_FLOAT_EQ(b->rate(), 0.75f);
  EXPECT_EQ(b->voices_count(), 2u);
  EXPECT_EQ(b->get_voice_name(1), "Beta");
  EXPECT_EQ(b->get_voice_language(0), "en-US");
  b->set_voice(1);
  EXPECT_EQ(b->voice(), 1u);
  EXPECT_FALSE(b->speaking());
  EXPECT_EQ(b->bit_depth(), 32u);
  // Voices 0 and 1 exist. An unknown voice gives a different error class in the setter than in the
  // name getter.
  EXPECT_THROW(b->set_voice(5), vt::prism::PrismVoiceNotFoundError);
  EXPECT_THROW((void)b->get_voice_name(9), vt::prism::PrismRangeError);
  // Each step depends on the state left by the previous one: the second pause fails because the
  // first succeeded, and the second resume fails for the same reason.
  b->pause();
  EXPECT_THROW(b->pause(), vt::prism::PrismAlreadyPausedError);
  b->resume();
  EXPECT_THROW(b->resume(), vt::prism::PrismNotPausedError);

  testing->fail("get_volume", PRISM_ERROR_INTERNAL);
  testing->fail("set_pitch", PRISM_ERROR_RANGE_OUT_OF_BOUNDS);
  testing->fail("stop", PRISM_ERROR_NOT_SPEAKING);
  EXPECT_THROW((void)b->volume(), vt::prism::PrismInternalError);
  EXPECT_THROW(b->set_pitch(3.0f), vt::prism::PrismRangeError);
  EXPECT_THROW(b->stop(), vt::prism::PrismNotSpeakingError);
}

TEST_F(BindingTest, FeaturesComeFromTheLibraryMask) {
  // Bits 1 and 40 match no field of BackendFeatures, and the full comparison below shows that they
  // are dropped without disturbing the others.
  testing->set_features(PRISM_FEATURE_SPEAK | PRISM_FEATURE_STOP | (1ULL << 1) | (1ULL << 40));
  Context c;
  auto b = c.create(TEST_ID);
  EXPECT_EQ(b->features(),
            (vt::prism::BackendFeatures{
                .is_supported_at_runtime = true, .supports_speak = true, .supports_stop = true}));
  // The same handle has to show the change, so the answer of an earlier features() call cannot be
  // reused.
  testing->set_supported(false);
  EXPECT_FALSE(b->features().is_supported_at_runtime);
}

TEST_F(BindingTest, SpeakToMemoryDeliversBlocksAndCarriesReceiverErrorsBack) {
  Context c;
  auto b = c.create(TEST_ID);
  struct Block {
    std::size_t size, channels, rate;
    float first;
  };
  std::vector<Block> blocks;
  auto receiver = [&](std::vector<float> samples, std::size_t channels, std::size_t rate) {
    // front() on an empty vector is undefined, so -1 stands for a block without samples.
    blocks.push_back({samples.size(), channels, rate, samples.empty() ? -1.0f : samples.front()});
  };

  // Three blocks of 480 values over two channels, which makes 240 values per channel in each
  // block.
  testing->set_audio(3, 480, 2, 22050);
  b->speak_to_memory("render", receiver);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[2].size, 480u) << "the count of values, not values per channel";
  EXPECT_EQ(blocks[2].channels, 2u);
  EXPECT_EQ(blocks[2].rate, 22050u);
  EXPECT_FLOAT_EQ(blocks[2].first, 2.0f);

  blocks.clear();
  testing->set_audio(1, 0, 1, 16000);
  b->speak_to_memory("silence", receiver);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, 0u) << "an empty block still reaches the receiver";

  int calls_made = 0;
  testing->set_audio(4, 8, 1, 8000);
  // Both sides fail in this call: the library is told to return a code, and the receiver throws on
  // the first of four blocks.
  testing->fail("speak_to_memory", PRISM_ERROR_SPEAK_FAILURE);
  try {
    b->speak_to_memory("boom", [&](std::vector<float>, std::size_t, std::size_t) {
      ++calls_made;
      throw std::logic_error("receiver broke");
    });
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "receiver broke") << "the receiver's own error wins over the library's code";
  }
  EXPECT_EQ(calls_made, 1) << "later blocks of that call are dropped";

  // PRISM_OK withdraws the scripted failure. The audio script is still the one with four blocks,
  // hence the count of 4 below.
  testing->fail("speak_to_memory", PRISM_OK);
  blocks.clear();
  b->speak_to_memory("fresh", receiver);
  EXPECT_EQ(blocks.size(), 4u) << "a new call starts without the old error";
}
