// SPDX-License-Identifier: MIT
// The library's own backends, driven through its C interface, and the speech-dispatcher it
// starts on demand, which ends with the test that made it start.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/process_runner.h"
#include "prism/native_library.h"
#include "prism_testing_support.h"
#include "support/speechd_sandbox.h"
#include "support/temp_env.h"
#include "support/test_runtime.h"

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

/// The library's log records (source and message) while the object lives.
class BackendLogCapture {
 public:
  BackendLogCapture()
      : previous_(
            vt::prism::native().prism_set_log_handler(PrismLogHandler{&BackendLogCapture::record, this})) {}
  ~BackendLogCapture() { (void)vt::prism::native().prism_set_log_handler(previous_); }
  [[nodiscard]] std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  [[nodiscard]] bool contains(const std::string& part) const {
    for (const std::string& line : lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static void record(void* self, PrismLogLevel, const char* source, const char* message) {
    auto* capture = static_cast<BackendLogCapture*>(self);
    std::lock_guard lock(capture->mutex_);
    capture->lines_.push_back(std::string(source != nullptr ? source : "") + ": " +
                              (message != nullptr ? message : ""));
  }
  PrismLogHandler previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

/// Runs `call` on a thread of its own and gives its answer, or nothing when it still waits
/// after a generous bound; the daemon then goes, which releases the call.
template <class Call>
auto bounded(std::optional<vt::test::StalledSpeechd>& daemon, Call call) -> std::optional<decltype(call())> {
  auto answer = std::async(std::launch::async, call);
  if (answer.wait_for(20s) == std::future_status::ready) return answer.get();
  daemon.reset();
  answer.wait();
  return std::nullopt;
}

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

// The stalled daemon's own clients may stall too: one that connects and never names itself
// holds up neither the greeting of the client after it nor the daemon's end.
TEST(NativeBackends, AStalledDaemonsClientThatNeverNamesItselfHoldsUpNeitherTheNextNorTheEnd) {
  std::optional<vt::test::StalledSpeechd> daemon(std::in_place, /*answer_greeting=*/true);
  const std::string address = std::getenv("SPEECHD_ADDRESS");
  const std::string path = address.substr(address.find(':') + 1);
  const auto connected = [&path] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    std::strncpy(to.sun_path, path.c_str(), sizeof(to.sun_path) - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << std::strerror(errno);
    return fd;
  };
  const int silent = connected();
  const int naming = connected();  // accepted after the silent one: the queue keeps their order
  const std::string greeting = "SET self CLIENT_NAME user:test:main\r\n";
  ASSERT_EQ(::send(naming, greeting.data(), greeting.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(greeting.size()));
  pollfd answered{naming, POLLIN, 0};
  std::string answer;
  char buffer[64];
  if (::poll(&answered, 1, 20'000) == 1) {
    const ssize_t got = ::read(naming, buffer, sizeof buffer);
    if (got > 0) answer.assign(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(answer.rfind("208 ", 0), 0u)
      << "the greeting after a silent client's was not answered: " << answer;
  auto ended = std::async(std::launch::async, [&daemon] { daemon.reset(); });
  EXPECT_EQ(ended.wait_for(20s), std::future_status::ready) << "the daemon's end waited on its silent client";
  ::close(silent);  // which releases a daemon that waits on it
  ::close(naming);
  ended.wait();
}

// A daemon that accepts and never answers must not hold the caller (usually the GUI thread):
// every call fails within the library's limit and says so in the log, as a missing daemon does.
TEST(NativeBackends, AStalledSpeechDispatcherFailsInTimeAndIsLogged) {
  const auto& api = vt::prism::native();
  BackendLogCapture log;
  {
    std::optional<vt::test::StalledSpeechd> daemon(std::in_place);
    NativeContext c;
    PrismBackend* b = api.prism_registry_create(c.ctx, PRISM_BACKEND_SPEECH_DISPATCHER);
    ASSERT_NE(b, nullptr);
    const auto opened = bounded(daemon, [&] { return api.prism_backend_initialize(b); });
    ASSERT_TRUE(opened.has_value()) << "connecting hung on a daemon that never answers";
    EXPECT_EQ(*opened, PRISM_ERROR_BACKEND_NOT_AVAILABLE);
    EXPECT_TRUE(log.contains("speechd: speech-dispatcher did not answer within"))
        << testing::PrintToString(log.lines());
    // While that connection is stuck, a second backend does not wait the limit out again.
    PrismBackend* second = api.prism_registry_create(c.ctx, PRISM_BACKEND_SPEECH_DISPATCHER);
    EXPECT_EQ(api.prism_backend_initialize(second), PRISM_ERROR_BACKEND_NOT_AVAILABLE);
    EXPECT_TRUE(log.contains("speechd: speech-dispatcher is still not answering; connecting skipped"));
    api.prism_backend_free(second);
    api.prism_backend_free(b);  // does not wait for the stuck connection either
  }
  {
    // The greeting is answered, so the connection opens; the message then gets no answer.
    std::optional<vt::test::StalledSpeechd> daemon(std::in_place, /*answer_greeting=*/true);
    NativeContext c;
    PrismBackend* b = api.prism_registry_create(c.ctx, PRISM_BACKEND_SPEECH_DISPATCHER);
    ASSERT_NE(b, nullptr);
    // The first daemon went, which ends the connection that was stuck on it: connecting is
    // tried again (at once, or as soon as that thread has noticed).
    PrismError opened = PRISM_ERROR_BACKEND_NOT_AVAILABLE;
    for (int attempt = 0; attempt < 200 && opened != PRISM_OK; ++attempt) {
      opened = api.prism_backend_initialize(b);
      if (opened != PRISM_OK) std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(opened, PRISM_OK) << testing::PrintToString(log.lines());
    const auto spoken = bounded(daemon, [&] {
      std::vector<PrismError> answers;
      answers.push_back(api.prism_backend_speak(b, "never heard", false));
      answers.push_back(api.prism_backend_speak(b, "nor this", true));
      answers.push_back(api.prism_backend_stop(b));
      return answers;
    });
    ASSERT_TRUE(spoken.has_value()) << "speaking hung on a daemon that never answers";
    EXPECT_EQ(*spoken, (std::vector<PrismError>{PRISM_ERROR_SPEAK_FAILURE, PRISM_ERROR_SPEAK_FAILURE,
                                                PRISM_ERROR_INTERNAL}));
    EXPECT_TRUE(log.contains("speechd: speech-dispatcher did not answer within"))
        << testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("speechd: speech-dispatcher is still not answering; speaking skipped"));
    api.prism_backend_free(b);
  }
}

// With no daemon listening, the speech library starts one on a socket in its runtime folder, as
// every speech-dispatcher client does; a daemon started so stays after its client has gone.
TEST(SpeechDaemons, OneIsStartedInTheRuntimeFolderWhenNoneListens) {
  const vt::test::ScopedEnv no_address("SPEECHD_ADDRESS", std::nullopt);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr);
  NativeContext c;
  PrismBackend* b = c.api.prism_registry_create(c.ctx, PRISM_BACKEND_SPEECH_DISPATCHER);
  ASSERT_NE(b, nullptr);
  // On a loaded machine the daemon may answer later than the library waits: it runs anyway.
  (void)c.api.prism_backend_initialize(b);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (vt::test::speech_dispatchers_inside(runtime).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(vt::test::speech_dispatchers_inside(runtime).empty())
      << "no daemon was started in " << runtime;
  c.api.prism_backend_free(b);
}

// The test support gives each test program a runtime folder of its own and ends there what its
// speech started: the daemon of the test above is gone with the program that ran it.
TEST(SpeechDaemons, OneStartedByATestEndsWithIt) {
  vt::test::TempDir runtime("vt-speech-runtime");
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  vt::platform::ProcessResult child;
  {
    const vt::test::ScopedEnv moved("XDG_RUNTIME_DIR", runtime.path().string());
    child = vt::platform::run_process(
        {std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=SpeechDaemons.OneIsStartedInTheRuntimeFolderWhenNoneListens"},
        120s);
  }
  ASSERT_EQ(child.exit_code, 0) << child.output << child.errors << child.start_error;
  const std::vector<int> left = vt::test::speech_dispatchers_inside(runtime.path());
  EXPECT_TRUE(left.empty()) << left.size() << " speech-dispatcher left running after the test ended";
  for (const int pid : left) ::kill(pid, SIGKILL);
}
