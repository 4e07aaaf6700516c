// SPDX-License-Identifier: MIT
// The library's own backends, driven through its C interface.
#include <gtest/gtest.h>

#include "prism/native_library.h"
#include "prism_testing_support.h"
#include "speechd_sandbox.h"

using namespace std::chrono_literals;

namespace {

struct NativeContext {
  const vt::prism::NativeApi& api = vt::prism::native();
  PrismContext* ctx = nullptr;
  NativeContext() {
    const PrismConfig config = api.prism_config_init();
    ctx = api.prism_init(&config);
  }
  ~NativeContext() { api.prism_shutdown(ctx); }
};

}  // namespace

TEST(NativeBackends, TestBackendRecordsCallsAndAnswersScriptedCodes) {
  vt::test::ScopedPrismTesting testing;
  NativeContext c;
  const auto& api = c.api;
  ASSERT_EQ(api.prism_registry_count(c.ctx), 3u);
  EXPECT_EQ(api.prism_registry_id(c.ctx, PRISM_TESTING_BACKEND_NAME), PRISM_TESTING_BACKEND_ID);

  PrismBackend* b = api.prism_registry_create(c.ctx, PRISM_TESTING_BACKEND_ID);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(api.prism_backend_speak(b, "early", false), PRISM_ERROR_NOT_INITIALIZED);
  ASSERT_EQ(api.prism_backend_initialize(b), PRISM_OK);
  EXPECT_EQ(api.prism_backend_initialize(b), PRISM_ERROR_ALREADY_INITIALIZED);
  EXPECT_EQ(api.prism_backend_speak(b, "héllo", true), PRISM_OK);
  EXPECT_EQ(api.prism_backend_speak(b, "bad \xC3", false), PRISM_ERROR_INVALID_UTF8);
  EXPECT_EQ(api.prism_backend_speak(b, nullptr, false), PRISM_ERROR_INVALID_PARAM);
  testing->fail("speak", PRISM_ERROR_SPEAK_FAILURE);
  EXPECT_EQ(api.prism_backend_speak(b, "again", false), PRISM_ERROR_SPEAK_FAILURE);
  testing->fail("speak", PRISM_OK);
  EXPECT_EQ(api.prism_backend_speak(b, "fine", false), PRISM_OK);

  EXPECT_NE(api.prism_backend_get_features(b) & PRISM_FEATURE_IS_SUPPORTED_AT_RUNTIME, 0u);
  testing->set_supported(false);
  EXPECT_EQ(api.prism_backend_get_features(b) & PRISM_FEATURE_IS_SUPPORTED_AT_RUNTIME, 0u);
  api.prism_backend_free(b);
  EXPECT_EQ(testing->calls(), (std::vector<std::string>{"initialize", "speak|héllo|1", "speak|again|0",
                                                        "speak|fine|0", "destroy"}));
}

TEST(NativeBackends, AcquireSharesOneInstanceUntilTheLastHandleAndTheContextGo) {
  vt::test::ScopedPrismTesting testing;
  {
    NativeContext c;
    const auto& api = c.api;
    PrismBackend* a = api.prism_registry_acquire(c.ctx, PRISM_TESTING_BACKEND_ID);
    PrismBackend* b = api.prism_registry_acquire(c.ctx, PRISM_TESTING_BACKEND_ID);
    ASSERT_EQ(a, b);
    EXPECT_EQ(api.prism_backend_initialize(a), PRISM_OK);
    EXPECT_EQ(api.prism_backend_initialize(b), PRISM_ERROR_ALREADY_INITIALIZED);
    api.prism_backend_free(a);
    api.prism_backend_free(b);
    EXPECT_EQ(testing->calls(), std::vector<std::string>{"initialize"});
  }
  EXPECT_EQ(testing->calls(), (std::vector<std::string>{"initialize", "destroy"}));
}

TEST(NativeBackends, OrcaIsAvailableOnlyWhileItRuns) {
  vt::test::ScopedPrismTesting testing;
  NativeContext c;
  const auto& api = c.api;
  testing->force_orca(0);
  PrismBackend* orca = api.prism_registry_create(c.ctx, PRISM_BACKEND_ORCA);
  ASSERT_NE(orca, nullptr);
  EXPECT_EQ(api.prism_backend_get_features(orca) & PRISM_FEATURE_IS_SUPPORTED_AT_RUNTIME, 0u);
  EXPECT_NE(api.prism_backend_get_features(orca) & PRISM_FEATURE_SPEAK, 0u);
  EXPECT_EQ(api.prism_backend_get_features(orca) & PRISM_FEATURE_BRAILLE, 0u);
  EXPECT_EQ(api.prism_backend_initialize(orca), PRISM_ERROR_BACKEND_NOT_AVAILABLE);
  testing->force_orca(1);
  EXPECT_NE(api.prism_backend_get_features(orca) & PRISM_FEATURE_IS_SUPPORTED_AT_RUNTIME, 0u);
  api.prism_backend_free(orca);
}

TEST(NativeBackends, SpeechDispatcherSpeaksTheExactText) {
  vt::test::SpeechdSandbox sandbox;
  NativeContext c;
  const auto& api = c.api;
  PrismBackend* b = api.prism_registry_create(c.ctx, PRISM_BACKEND_SPEECH_DISPATCHER);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(api.prism_backend_initialize(b), PRISM_OK) << "the sandbox daemon starts on demand";
  EXPECT_NE(api.prism_backend_get_features(b) & PRISM_FEATURE_IS_SUPPORTED_AT_RUNTIME, 0u);

  const std::string text = "Grüße, «Ünïcödé» — 日本語 'quoted' \"double\" $HOME `tick` <b>bold</b>";
  ASSERT_EQ(api.prism_backend_speak(b, "First message", false), PRISM_OK);
  ASSERT_EQ(api.prism_backend_speak(b, text.c_str(), false), PRISM_OK);
  EXPECT_EQ(sandbox.wait_for_lines(2), (std::vector<std::string>{"First message", text}));
  EXPECT_EQ(api.prism_backend_braille(b, "dots"), PRISM_ERROR_NOT_IMPLEMENTED);
  api.prism_backend_free(b);
}

TEST(NativeBackends, OrcaSpeaksThroughSpeechDispatcherWithoutBraille) {
  vt::test::ScopedPrismTesting testing;
  vt::test::SpeechdSandbox sandbox;
  testing->force_orca(1);
  NativeContext c;
  const auto& api = c.api;
  PrismBackend* orca = api.prism_registry_create(c.ctx, PRISM_BACKEND_ORCA);
  ASSERT_EQ(api.prism_backend_initialize(orca), PRISM_OK);
  EXPECT_EQ(api.prism_backend_speak(orca, "Orca says ünïcode", true), PRISM_OK);
  EXPECT_EQ(sandbox.wait_for_lines(1), std::vector<std::string>{"Orca says ünïcode"});
  EXPECT_EQ(api.prism_backend_braille(orca, "dots"), PRISM_ERROR_NOT_IMPLEMENTED);
  testing->force_orca(0);
  EXPECT_EQ(api.prism_backend_speak(orca, "gone", false), PRISM_ERROR_BACKEND_NOT_AVAILABLE)
      << "Orca has quit: the backend stops speaking";
  api.prism_backend_free(orca);
}
