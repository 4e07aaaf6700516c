// SPDX-License-Identifier: MIT
// Backends written inside the program, registered through the binding and driven by the real
// library: what the library is told (features, entries), what reaches the backend, what comes
// back (result codes, texts, audio), and the builder's and registry's native objects let go
// once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "prism/binding.h"
#include "prism/native_library.h"

namespace {

using vt::prism::AudioCallback;
using vt::prism::BackendFeatures;
using vt::prism::CustomBackend;
using vt::prism::detail::overridden_operations;

/// What the backends of this file were told, in order.
std::vector<std::string>& recording() {
  // One list serves the whole program, so a test that reads it clears it first.
  static std::vector<std::string> calls;
  return calls;
}

// Overrides two operations and keeps the rest, which lets the tests tell announced operations from
// those left alone. An interrupting speak is recorded with " !" at the end.
struct Echo : CustomBackend {
  void speak(std::string_view text, bool interrupt) override {
    recording().push_back("speak " + std::string(text) + (interrupt ? " !" : ""));
  }
  void stop() override { recording().push_back("stop"); }
};

struct Silent : CustomBackend {};
struct StartsOnly : CustomBackend {
  void initialize() override { recording().push_back("initialize"); }
};
struct Pauses : CustomBackend {
  void pause() override {}
};
// Overrides nothing itself. The pause it takes from its base must still count as overridden.
struct InheritsPause : Pauses {};
struct SpeaksAndGetsVoice : CustomBackend {
  void speak(std::string_view, bool) override {}
  std::size_t get_voice() override { return 0; }
};
// Adds flags that no overridden operation would set. They are joined to the speak and stop flags
// that come from Echo.
struct Ssml : Echo {
  static constexpr BackendFeatures EXTRA_FEATURES{.is_supported_at_runtime = true,
                                                  .supports_speak_ssml = true};
};
// Claims speak without overriding it. Such a flag may come only from an override, so the builder
// has to refuse this class.
struct ClaimsSpeak : Silent {
  static constexpr BackendFeatures EXTRA_FEATURES{.supports_speak = true};
};

/// Overrides every operation; each answers from the table below or throws what it is told to.
struct Full : CustomBackend {
  // The library creates the instances, so a test has no Full object to configure and uses these
  // static members instead. They outlast each test, and whatever a test changes it must put back.
  static inline std::function<void()> fail;
  static inline std::map<std::size_t, std::string> names{{0, "Alto"}, {1, "Bass"}};
  static inline std::vector<std::vector<float>> blocks;

  void initialize() override { check(); }
  bool is_supported() override { return true; }
  void speak(std::string_view text, bool) override {
    check();
    recording().push_back("speak [" + std::string(text) + "]");
  }
  void speak_to_memory(std::string_view, const AudioCallback& emit) override {
    check();
    // The channel count and the rate are fixed, so the receiver can check them for each block
    // while the blocks themselves vary.
    for (const auto& block : blocks) emit(block, 2, 22050);
  }
  void braille(std::string_view) override { check(); }
  void output(std::string_view, bool) override { check(); }
  void stop() override { check(); }
  void pause() override { check(); }
  void resume() override { check(); }
  bool is_speaking() override {
    check();
    return true;
  }
  void set_volume(float) override { check(); }
  float get_volume() override {
    check();
    return 0.5F;
  }
  void set_rate(float) override { check(); }
  float get_rate() override { return 0.25F; }
  void set_pitch(float) override { check(); }
  float get_pitch() override { return 0.75F; }
  void refresh_voices() override { check(); }
  std::size_t count_voices() override { return names.size(); }
  std::string get_voice_name(std::size_t voice_id) override {
    check();
    return names.at(voice_id);
  }
  std::string get_voice_language(std::size_t) override { return "en"; }
  void set_voice(std::size_t) override { check(); }
  std::size_t get_voice() override { return 1; }
  std::size_t get_channels() override { return 2; }
  std::size_t get_sample_rate() override { return 22050; }
  std::size_t get_bit_depth() override { return 16; }

 private:
  // Does nothing while `fail` is empty. Otherwise `fail` throws from inside the operation, before
  // that operation records or answers anything.
  static void check() {
    if (fail) fail();
  }
};

// The first member is left null because only the overridden bits and the extra flags are of
// interest here.
std::uint64_t word_of(std::uint64_t overridden, const BackendFeatures& extra) {
  return vt::prism::detail::feature_word({nullptr, overridden, extra.to_bits()});
}

TEST(CustomBackendFeatures, TheWordFollowsTheOverriddenOperationsAndTheExtraFlags) {
  struct Case {
    const char* backend;
    std::uint64_t overridden;
    BackendFeatures extra;
    std::uint64_t word;
  };
  // Each overridden operation contributes one bit. Speak is 0x4 and stop is 0x80, giving 0x84.
  // Pause is 0x100, and get_voice is 0x100000. Full sets bits 2 to 24, one for each of its 23
  // announced operations; its initialize and is_supported add none. For Ssml, 0x8000085 is the
  // 0x84 of Echo plus 0x1 for run-time support and 0x8000000 for speak_ssml.
  const Case cases[] = {
      {"none", overridden_operations<Silent>(), {}, 0x0},
      {"speak and stop", overridden_operations<Echo>(), {}, 0x84},
      {"initialize only", overridden_operations<StartsOnly>(), {}, 0x0},
      {"pause inherited", overridden_operations<InheritsPause>(), {}, 0x100},
      {"speak and get_voice", overridden_operations<SpeaksAndGetsVoice>(), {}, 0x100004},
      {"every operation", overridden_operations<Full>(), {}, 0x1FFFFFC},
      {"extra flags", overridden_operations<Ssml>(), Ssml::EXTRA_FEATURES, 0x8000085},
      {"run-time flag only", overridden_operations<Silent>(), {.is_supported_at_runtime = true}, 0x1},
  };
  for (const Case& c : cases) EXPECT_EQ(word_of(c.overridden, c.extra), c.word) << c.backend;

  // initialize is filled in the table but announces nothing.
  EXPECT_NE(overridden_operations<StartsOnly>() & vt::prism::detail::INITIALIZE_OVERRIDDEN, 0u);
  // With no override at all, even the separate mark for initialize stays clear.
  EXPECT_EQ(overridden_operations<Silent>(), 0u);
}

TEST(CustomBackendFeatures, OperationFlagsAmongTheExtrasAreRefusedNamingThem) {
  struct Case {
    BackendFeatures extra;
    const char* shown;
  };
  // Several refused flags are reported as one number: stop is 0x80 and get_bit_depth is 0x1000000,
  // together 0x1000080.
  const Case cases[] = {
      {{.supports_speak = true}, "0x4"},
      {{.supports_stop = true, .supports_get_bit_depth = true}, "0x1000080"},
  };
  for (const Case& c : cases) {
    try {
      (void)word_of(0, c.extra);
      // ADD_FAILURE records the failure and lets the loop go on to the next case.
      ADD_FAILURE() << c.shown << " was accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("EXTRA_FEATURES declared method-derived capability bits (") + c.shown +
                    "), which is not allowed");
    }
  }
}

TEST(CustomBackendTable, OnlyTheOverriddenOperationsAreFilled) {
  // create, destroy and is_supported are filled even for a class that overrides nothing. The other
  // entries stay null unless the class overrides the operation.
  const PrismBackendOps none = vt::prism::detail::operation_table(overridden_operations<Silent>());
  EXPECT_NE(none.create, nullptr);
  EXPECT_NE(none.destroy, nullptr);
  EXPECT_NE(none.is_supported, nullptr);
  EXPECT_EQ(none.initialize, nullptr);
  EXPECT_EQ(none.speak, nullptr);
  EXPECT_EQ(none.get_bit_depth, nullptr);

  const PrismBackendOps echo = vt::prism::detail::operation_table(overridden_operations<Echo>());
  EXPECT_NE(echo.speak, nullptr);
  EXPECT_NE(echo.stop, nullptr);
  EXPECT_EQ(echo.pause, nullptr);
  EXPECT_EQ(echo.initialize, nullptr);
  EXPECT_NE(vt::prism::detail::operation_table(overridden_operations<StartsOnly>()).initialize, nullptr);
  EXPECT_NE(vt::prism::detail::operation_table(overridden_operations<InheritsPause>()).pause, nullptr);
}

/// A registry with one backend class, a context offering it, and an instance of it.
template <class Backend>
struct Running {
  // The steps depend on each other: the backend is added before the freeze, the context is built
  // over the frozen registry, and the instance is created from the context. The builder is local
  // and ends with the constructor, so the registry must be usable without it.
  explicit Running(const char* name) {
    vt::prism::RegistryBuilder builder;
    id = builder.add_backend<Backend>(name, 900);
    registry = builder.freeze();
    context = std::make_unique<vt::prism::Context>(vt::prism::Context::Options{.registry = registry});
    backend = context->create(context->id_of(name));
  }
  // Members are destroyed in reverse order, so the backend goes first, then the context, then this
  // reference to the registry. Changing the order of declaration would change that.
  std::uint64_t id = 0;
  std::shared_ptr<vt::prism::Registry> registry;
  std::unique_ptr<vt::prism::Context> context;
  std::unique_ptr<vt::prism::Backend> backend;
};

TEST(CustomBackendRegistration, ARegisteredBackendSpeaksThroughTheLibraryAndIsLetGoAfterwards) {
  recording().clear();
  // Counts are compared with this starting value and not with zero, so registrations held
  // elsewhere do not matter.
  const std::size_t live_before = vt::prism::live_registrations();
  {
    Running<Echo> running("Recording echo");
    EXPECT_EQ(vt::prism::live_registrations(), live_before + 1);
    EXPECT_EQ(running.context->id_of("Recording echo").value(), running.id);
    EXPECT_EQ(running.backend->name(), "Recording echo");
    // The accented letter takes two bytes in UTF-8, so this also shows that text beyond ASCII
    // arrives unchanged.
    running.backend->speak("héllo", true);
    running.backend->stop();
    const BackendFeatures features = running.backend->features();
    EXPECT_TRUE(features.supports_speak);
    EXPECT_TRUE(features.supports_stop);
    EXPECT_FALSE(features.supports_pause);
    // The library never reaches an operation the class kept.
    EXPECT_THROW(running.backend->pause(), vt::prism::PrismNotImplementedError);
  }
  // The backend and its context are gone by now. The list outlives them because it belongs to the
  // program and not to the instance.
  EXPECT_EQ(recording(), (std::vector<std::string>{"speak héllo !", "stop"}));
  EXPECT_EQ(vt::prism::live_registrations(), live_before) << "the library let the registration go";
}

TEST(CustomBackendRegistration, ErrorsOfTheBackendComeBackAsTheirResultCodes) {
  Running<Full> running("Failing on request");
  struct Case {
    const char* thrown;
    std::function<void()> raise;
    PrismError code;
  };
  // Errors that have a code of their own keep it, both kinds of invalid argument become
  // INVALID_PARAM, and anything else becomes INTERNAL. The thrown int checks that values not
  // derived from std::exception are caught as well.
  const Case cases[] = {
      {"not implemented", [] { throw vt::prism::PrismNotImplementedError(PRISM_ERROR_NOT_IMPLEMENTED); },
       PRISM_ERROR_NOT_IMPLEMENTED},
      {"text encoding", [] { throw vt::prism::PrismInvalidUtf8Error(PRISM_ERROR_INVALID_UTF8); },
       PRISM_ERROR_INVALID_UTF8},
      {"invalid argument", [] { throw std::invalid_argument("no"); }, PRISM_ERROR_INVALID_PARAM},
      {"invalid value of ours", [] { throw vt::Error(vt::ErrorKind::InvalidValue, "no"); },
       PRISM_ERROR_INVALID_PARAM},
      {"anything else", [] { throw std::runtime_error("broken"); }, PRISM_ERROR_INTERNAL},
      {"not even an exception", [] { throw 42; }, PRISM_ERROR_INTERNAL},
  };
  for (const Case& c : cases) {
    // Set only after `running` has been built, because Full's initialize runs the same check and
    // would otherwise make the creation fail.
    Full::fail = c.raise;
    // Through the binding's own backend handle the code is raised again as its error class.
    try {
      running.backend->speak("x");
      // The loop has to continue after a failure so that the remaining cases run and `fail` is
      // cleared at the end.
      ADD_FAILURE() << c.thrown << ": no error";
    } catch (const vt::prism::PrismError& error) {
      EXPECT_EQ(error.code(), c.code) << c.thrown;
    }
  }
  // `fail` is static, so leaving it set would make later tests that create a Full fail in its
  // initialize.
  Full::fail = nullptr;
}

TEST(CustomBackendTrampolines, NullPointersAndBadTextAreAnsweredWithoutReachingTheBackend) {
  recording().clear();
  // The entries as the library calls them, given null pointers.
  const PrismBackendOps ops = vt::prism::detail::operation_table(overridden_operations<Full>());
  EXPECT_EQ(ops.speak(nullptr, "x", false), PRISM_ERROR_INVALID_PARAM);
  EXPECT_EQ(ops.stop(nullptr), PRISM_ERROR_INVALID_PARAM);
  EXPECT_FALSE(ops.is_supported(nullptr));
  EXPECT_EQ(ops.create(nullptr), nullptr);
  ops.destroy(nullptr);
  // A valid address that no registration handed out. destroy has to find out whether the handle is
  // known before it treats it as an instance.
  int not_an_instance = 0;
  ops.destroy(&not_an_instance);  // unknown handles are ignored

  // The starting values -1 and nullptr show that a refused call leaves its output argument
  // untouched.
  float volume = -1;
  EXPECT_EQ(ops.get_volume(nullptr, &volume), PRISM_ERROR_INVALID_PARAM);
  EXPECT_EQ(volume, -1);
  const char* name = nullptr;
  EXPECT_EQ(ops.get_voice_name(nullptr, 0, &name), PRISM_ERROR_INVALID_PARAM);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(ops.speak_to_memory(nullptr, "x", nullptr, nullptr), PRISM_ERROR_INVALID_PARAM);

  // Text that is not UTF-8 never reaches the backend.
  Running<Full> running("Null checks");
  // 0xC3 announces a second byte that never comes. Full records each speak it receives, so the
  // empty list below proves that the call stopped earlier.
  EXPECT_THROW(running.backend->speak("bad \xC3"), vt::prism::PrismInvalidUtf8Error);
  EXPECT_TRUE(recording().empty());
}

TEST(CustomBackendTrampolines, AnswersTextsAndAudioComeBackWhole) {
  // The expected values are the constants that Full's getters return, each different enough to
  // reveal a getter wired to the wrong entry.
  Running<Full> running("Answers");
  auto& backend = *running.backend;
  EXPECT_TRUE(backend.speaking());
  EXPECT_FLOAT_EQ(backend.volume(), 0.5F);
  EXPECT_FLOAT_EQ(backend.rate(), 0.25F);
  EXPECT_FLOAT_EQ(backend.pitch(), 0.75F);
  EXPECT_EQ(backend.voices_count(), 2u);
  EXPECT_EQ(backend.voice(), 1u);
  EXPECT_EQ(backend.channels(), 2u);
  EXPECT_EQ(backend.sample_rate(), 22050u);
  EXPECT_EQ(backend.bit_depth(), 16u);
  EXPECT_EQ(backend.get_voice_name(1), "Bass");
  EXPECT_EQ(backend.get_voice_language(1), "en");
  EXPECT_EQ(backend.get_voice_name(0), "Alto");

  // A name that is not UTF-8 is refused and the previous one is left as it was.
  Full::names[2] = "bad \xFF";
  // The byte 0xFF cannot occur in UTF-8, so here the refusal concerns text coming from the backend
  // and not text going to it.
  EXPECT_THROW((void)backend.get_voice_name(2), vt::prism::PrismInvalidUtf8Error);
  // `names` is shared by all Full instances, so the extra entry is removed to bring the voice
  // count back to 2.
  Full::names.erase(2);

  // Audio: each emitted block reaches the receiver with its sample count, none when none.
  struct Case {
    std::vector<std::vector<float>> blocks;
    std::vector<std::size_t> counts;
  };
  // Emitting nothing and emitting an empty block are different: the first never calls the
  // receiver, the second calls it once with 0 samples. In the last case the counts 2 and 1 also
  // show that blocks stay separate and in order.
  const Case cases[] = {
      {{}, {}},
      {{{}}, {0}},
      {{std::vector<float>(960, 1.0F)}, {960}},
      {{{1, 2}, {3}}, {2, 1}},
  };
  for (const Case& c : cases) {
    Full::blocks = c.blocks;
    std::vector<std::size_t> counts;
    std::vector<float> first;
    backend.speak_to_memory("audio", [&](std::vector<float> samples, std::size_t channels, std::size_t rate) {
      counts.push_back(samples.size());
      // Keeps the samples of the first block that has any, so the contents can be compared as well
      // as the counts.
      if (first.empty()) first = samples;
      EXPECT_EQ(channels, 2u);
      EXPECT_EQ(rate, 22050u);
    });
    EXPECT_EQ(counts, c.counts);
    // Where there is no block, or the first one is empty, there are no samples to compare and only
    // the counts are checked.
    if (!c.blocks.empty() && !c.blocks.front().empty()) EXPECT_EQ(first, c.blocks.front());
  }
  Full::blocks.clear();
}

/// Counts the builder's calls into the library, passing them on.
struct Counted {
  // The table entries are plain function pointers, and only lambdas without captures convert to
  // those, so the counters have to be static.
  static inline int builder_frees = 0;
  static inline int releases = 0;
  static inline bool freeze_fails = false;
  static vt::prism::RegistryCalls calls() {
    // Starts from the native table, so each entry that is not replaced still goes straight to the
    // library.
    vt::prism::RegistryCalls calls = vt::prism::native_registry_calls();
    calls.builder_free = [](PrismRegistryBuilder* builder) {
      ++builder_frees;
      vt::prism::native().prism_registry_builder_free(builder);
    };
    calls.release = [](PrismRegistry* registry) {
      ++releases;
      vt::prism::native().prism_registry_release(registry);
    };
    // The flag is read when the table is built, so it must be set before calls() is passed to a
    // builder. Changing it later has no effect on that builder.
    if (freeze_fails) calls.freeze = [](PrismRegistryBuilder*) -> PrismRegistry* { return nullptr; };
    return calls;
  }
  static void reset() {
    builder_frees = 0;
    releases = 0;
    freeze_fails = false;
  }
};

TEST(CustomBackendBuilder, ASpentBuilderRefusesAndEveryNativeObjectIsLetGoOnce) {
  Counted::reset();
  {
    vt::prism::RegistryBuilder builder(Counted::calls());
    // The extra flags are refused with an exception, and the same builder must still accept the
    // next class.
    EXPECT_THROW((void)builder.add_backend<ClaimsSpeak>("Claims", 1), std::invalid_argument);
    const std::size_t live = vt::prism::live_registrations();
    EXPECT_NE(builder.add_backend<Echo>("After a refusal"), 0u) << "the builder stays open";
    EXPECT_EQ(vt::prism::live_registrations(), live + 1);
    // A name the library refuses: its error, and the registration is let go by the library.
    EXPECT_THROW((void)builder.add_backend<Echo>("After a refusal"), vt::prism::PrismInvalidOperationError);
    // The count is the same as before the refused add, so the registration made for the repeated
    // name is gone and the first one is still alive.
    EXPECT_EQ(vt::prism::live_registrations(), live + 1);
    auto registry = builder.freeze();
    ASSERT_NE(registry->ptr(), nullptr);
    // Two rounds show that a spent builder keeps refusing, and that the refused calls do not
    // change its state.
    for (int i = 0; i < 2; ++i) {
      try {
        (void)builder.add_backend<Echo>("Late");
        ADD_FAILURE() << "added after the freeze";
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "builder is spent");
      }
      EXPECT_THROW((void)builder.freeze(), std::runtime_error);
    }
    // Closing twice must free once. The destructor at the end of the block is a third chance to
    // free the same builder, which the counts after the block rule out.
    builder.close();
    builder.close();
    EXPECT_EQ(Counted::builder_frees, 1);
    EXPECT_NE(registry->ptr(), nullptr) << "the registry keeps its own pointer";
    // The registry follows the same rule as the builder: the second close releases nothing more.
    registry->close();
    registry->close();
    EXPECT_EQ(Counted::releases, 1);
  }
  EXPECT_EQ(Counted::builder_frees, 1) << "destroying a closed builder frees nothing again";
  EXPECT_EQ(Counted::releases, 1);

  Counted::reset();
  // Must come before Counted::calls() below, which decides at that moment whether to install the
  // failing freeze.
  Counted::freeze_fails = true;
  {
    vt::prism::RegistryBuilder builder(Counted::calls());
    try {
      (void)builder.freeze();
      ADD_FAILURE() << "a null registry was accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "prism_registry_freeze failed");
    }
    // A failed freeze also spends the builder, so it cannot be tried again or added to.
    EXPECT_TRUE(builder.spent());
    EXPECT_THROW((void)builder.add_backend<Echo>("Too late"), std::runtime_error);
  }
  EXPECT_EQ(Counted::builder_frees, 1) << "a builder whose freeze failed is still freed";
  // Clears `freeze_fails`, so a table built later gets the native freeze again.
  Counted::reset();
}

/// A library whose add keeps the user data it is given, so the test lets each go when it chooses.
struct Kept {
  static inline std::mutex mutex;
  // Each entry pairs the user data with the function that frees it. The pair stays in the list
  // after the test has called that function, so only the entry just added may be used.
  static inline std::vector<std::pair<void*, void (*)(void*)>> added;
  static vt::prism::RegistryCalls calls() {
    vt::prism::RegistryCalls calls = vt::prism::native_registry_calls();
    // Reports success without calling the library, so letting the user data go is left to the
    // test. The id is the new size of the list, which starts at 1 and is therefore never zero.
    calls.add_backend = [](PrismRegistryBuilder*, const char*, int, uint64_t, const PrismBackendOps*,
                           void* userdata, void (*userdata_free)(void*), PrismBackendId* id) {
      const std::lock_guard lock(mutex);
      added.emplace_back(userdata, userdata_free);
      *id = added.size();
      return PRISM_OK;
    };
    return calls;
  }
};

// The library ends an instance on one thread while it lets other registrations go on another:
// the end asks every live registration whether the instance is its own, and one let go
// meanwhile must not be touched after it is freed (the sanitized programs see it).
TEST(CustomBackendRegistration, AnInstanceEndsWhileOtherRegistrationsAreLetGoOnAnotherThread) {
  const std::size_t live_before = vt::prism::live_registrations();
  const PrismBackendOps ops = vt::prism::detail::operation_table(overridden_operations<Echo>());
  std::atomic<bool> adding{true};
  std::thread releasing([&] {
    vt::prism::RegistryBuilder builder(Kept::calls());
    // Each round adds a registration and frees it at once, so the set of live registrations keeps
    // changing while the other thread scans it.
    for (int i = 0; i < 300; ++i) {
      (void)builder.add_backend<Echo>("Short-lived " + std::to_string(i));
      std::pair<void*, void (*)(void*)> last;
      {
        const std::lock_guard lock(Kept::mutex);
        last = Kept::added.back();
      }
      // Calls the stored function on its own user data, as the library would on letting the
      // registration go. The lock on the list has already been released.
      last.second(last.first);
    }
    adding = false;
  });
  // No registration owns this address, so a scan cannot end early on a match.
  int not_an_instance = 0;
  int scans = 0;
  // The second condition guarantees at least one scan even if the other thread finishes all its
  // rounds before this loop starts.
  while (adding.load() || scans == 0) {
    ops.destroy(&not_an_instance);
    ++scans;
  }
  // The join comes before the count is read, so all 300 registrations have been let go by then. It
  // also keeps the locals captured by reference alive for as long as the thread needs them.
  releasing.join();
  EXPECT_EQ(vt::prism::live_registrations(), live_before) << "every registration was let go";
}

TEST(CustomBackendBuilder, ABackendWhoseConstructionFailsGivesTheLibraryNoInstance) {
  // The constructor runs when the library asks for an instance and not when the class is added, so
  // add_backend, freeze and the context all succeed and only create fails.
  struct Broken : CustomBackend {
    Broken() { throw std::runtime_error("cannot start"); }
  };
  vt::prism::RegistryBuilder builder;
  (void)builder.add_backend<Broken>("Broken", 950);
  auto registry = builder.freeze();
  vt::prism::Context context({.registry = registry});
  // The exception thrown by the constructor must not travel through the library. The caller sees
  // an error from create, and the test leaves its class open.
  EXPECT_ANY_THROW((void)context.create(context.id_of("Broken")));
}

}  // namespace
