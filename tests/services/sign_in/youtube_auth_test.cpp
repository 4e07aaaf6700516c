// SPDX-License-Identifier: MIT
#include "services/sign_in/youtube_auth.h"

#include <fstream>
#include <utility>
#include <vector>

#include "services/auth_test_support.h"

using vt::services::AuthCallback;
using vt::services::ServicePtr;
using vt::services::YouTubeAuthManager;
using vt::test::FakeTokenEndpoint;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Drives a manager from the two sides that call it: worker threads, which may block on the token
// endpoint, and the test's own thread, which plays the GUI and must run its queue before posted
// results and messages can be seen. A typical test saves a token, builds the manager, sets the
// fake endpoint up, makes its call, lets the spawned threads end and runs the GUI queue before it
// checks anything. Where timing matters, hold() parks a refresh at the endpoint and release() lets
// it go, which leaves a gap for a second caller, a sign-out or a shutdown.
class AuthManagerTest : public vt::test::AuthTest {
 protected:
  /// get_authenticated_service as an API worker calls it (the test's own thread is the GUI's).
  ServicePtr service_from_worker() {
    // The worker writes this local by reference, and join() comes before it is read, so no lock is
    // needed. It stays null if the call throws.
    ServicePtr service;
    std::thread worker([&] {
      // An exception that leaves a thread's function ends the whole test program through
      // std::terminate, so it is turned into a failure of the running test.
      try {
        service = manager_->get_authenticated_service();
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
    });
    worker.join();
    return service;
  }
  /// Starts the preparation and runs the GUI thread until its result arrives.
  std::optional<bool> prepare_and_wait() {
    // Shared rather than captured by reference: after a timeout this function returns while the
    // callback may still be queued, and the callback's copy keeps the target alive.
    auto result = std::make_shared<std::optional<bool>>();
    manager_->prepare_authenticated_service_async(AuthCallback([result](bool ok) { *result = ok; }));
    // A timeout gives nullopt, which equals neither true nor false, so a caller that expects false
    // does not pass because nothing arrived.
    if (!run_gui_until([&] { return result->has_value(); })) return std::nullopt;
    return *result;
  }
};

TEST_F(AuthManagerTest, FirstInstanceNeedsBothCallbacksAndLaterOnesKeepTheFirst) {
  EXPECT_THROW((void)YouTubeAuthManager::get_instance(), vt::Error);
  auto& manager = make_manager();
  EXPECT_EQ(YouTubeAuthManager::get_instance().get(), &manager);
  // Callbacks given while an instance exists do not make a second one; the same object comes back.
  EXPECT_EQ(YouTubeAuthManager::get_instance([](const std::string&) {}, [](const std::string&) {}).get(),
            &manager);
  // The constructor keeps the same rule: building a manager directly is refused too while the
  // first one exists.
  EXPECT_THROW(YouTubeAuthManager([](const std::string&) {}, [](const std::string&) {}, options()),
               vt::Error);
}

TEST_F(AuthManagerTest, ConstructorLoadsAnExpiredTokenWithoutRefreshing) {
  // A negative lifetime puts the expiry in the past: -60s is a token that ran out a minute ago.
  save_token(-60s);
  auto& manager = make_manager();
  ASSERT_NE(manager.credentials(), nullptr);
  EXPECT_TRUE(manager.credentials()->expired());
  // Holding credentials is not yet being logged in: the expired token is kept, but no service has
  // been built from it.
  EXPECT_FALSE(manager.is_logged_in());
  EXPECT_EQ(manager.youtube_service(), nullptr);
  EXPECT_EQ(tokens_.request_count(), 0u);
}

TEST_F(AuthManagerTest, TokenFromTheBackupIsSavedBackAsTheTokenFile) {
  save_token(3600s, "ya29.backup-SECRET");
  save_token(3600s, "ya29.newer-SECRET");  // the first token file is now the backup
  // Written straight over the file and not through the store, so no new backup is made and the
  // good one from the save before stays.
  std::ofstream(token_file(), std::ios::binary | std::ios::trunc) << "damaged";
  auto& manager = make_manager();
  ASSERT_NE(manager.credentials(), nullptr);
  EXPECT_EQ(manager.credentials()->access_token(), "ya29.backup-SECRET");
  auto [reloaded, source] = store().load_encrypted();
  ASSERT_NE(reloaded, nullptr);
  // The source is the path the credentials were read from. The token file's own path shows that it
  // was repaired; the backup's path would mean that loading still falls back.
  EXPECT_EQ(source, token_file().string());
  EXPECT_EQ(reloaded->access_token(), "ya29.backup-SECRET");
  // The damaged file never replaces the good backup.
  EXPECT_EQ(store().load_encrypted_from_path(backup_file().string())->access_token(), "ya29.backup-SECRET");
}

TEST_F(AuthManagerTest, LegacyFileAloneEndsWithNoCredentials) {
  fs::create_directories(folder());
  std::ofstream(legacy_file(), std::ios::binary) << "\x80\x04legacy pickle";
  auto& manager = make_manager();
  EXPECT_EQ(manager.credentials(), nullptr);
  // The old file is neither converted nor deleted: it stays where it was, and no token file
  // appears next to it.
  EXPECT_TRUE(fs::exists(legacy_file()));
  EXPECT_FALSE(fs::exists(token_file()));
  // Without credentials the worker gets null and no exception, which the helper would have
  // reported as a failure.
  EXPECT_EQ(service_from_worker(), nullptr);
}

TEST_F(AuthManagerTest, FailedTokenWriteInTheConstructorStillGivesAWorkingManager) {
  save_token(3600s, "ya29.backup-SECRET");
  save_token(3600s, "ya29.newer-SECRET");
  std::ofstream(token_file(), std::ios::binary | std::ios::trunc) << "damaged";
  // Set before the manager is built, because the write that has to fail is the one its constructor
  // makes after reading the backup.
  fail_writes_ = true;
  auto& manager = make_manager();
  // The failed write costs the repair of the file, not the sign-in: what was read from the backup
  // is still held in memory.
  ASSERT_NE(manager.credentials(), nullptr);
  EXPECT_EQ(manager.credentials()->access_token(), "ya29.backup-SECRET");
  EXPECT_NE(log().find("Failed to write the loaded OAuth credentials back at start-up"), std::string::npos);
  fail_writes_ = false;  // the disk has room again
  const ServicePtr service = service_from_worker();
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(manager.is_logged_in());
  expect_no_secret_in_log();
}

TEST_F(AuthManagerTest, ValidTokenBuildsTheServiceOnceAndLaterCallsReuseIt) {
  save_token(3600s);
  auto& manager = make_manager();
  const ServicePtr first = service_from_worker();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(manager.is_logged_in());
  fs::remove(token_file());  // the fast path never reads the files again
  EXPECT_EQ(service_from_worker(), first);
  // With an hour left on the token, neither the first build nor the reuse has a reason to refresh.
  EXPECT_EQ(tokens_.request_count(), 0u);
}

TEST_F(AuthManagerTest, TwoThreadsAskingAtOnceCauseOneRefreshAndShareTheService) {
  save_token(-60s);
  make_manager();
  // Held before the threads start, so the first refresh cannot end before the second thread has
  // had a chance to ask.
  tokens_.hold();
  ServicePtr a;
  ServicePtr b;
  std::thread first([&] { a = manager_->get_authenticated_service(); });
  std::thread second([&] { b = manager_->get_authenticated_service(); });
  // One request shows that a refresh is under way, not that both threads are inside the manager.
  // If the second comes after release(), it must find the finished service, so the count of one
  // holds with either timing.
  ASSERT_TRUE(tokens_.wait_for_requests(1));
  tokens_.release();
  first.join();
  second.join();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(tokens_.request_count(), 1u);
  EXPECT_EQ(manager_->credentials()->access_token(), FakeTokenEndpoint::access_token(1));
  // The refreshed token was written, the previous one kept as the backup.
  EXPECT_EQ(store().load_encrypted().first->access_token(), FakeTokenEndpoint::access_token(1));
  EXPECT_EQ(store().load_encrypted_from_path(backup_file().string())->access_token(),
            vt::test::AUTH_OLD_TOKEN);
}

TEST_F(AuthManagerTest, SignOutDuringARefreshDropsTheLateToken) {
  save_token(-60s);
  make_manager();
  tokens_.hold();
  ServicePtr service;
  std::thread worker([&] { service = manager_->get_authenticated_service(); });
  // The sign-out has to fall while the request is in flight; before that, the worker might not
  // have begun its refresh.
  ASSERT_TRUE(tokens_.wait_for_requests(1));
  manager_->logout(true);
  tokens_.release();
  worker.join();
  EXPECT_EQ(service, nullptr);
  EXPECT_EQ(manager_->credentials(), nullptr);
  // The endpoint did answer with a new token, but for a sign-in that had ended meanwhile. Had it
  // been written, the next start would find the user signed in again.
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_FALSE(fs::exists(backup_file()));
}

struct RefusalCase {
  const char* name;
  const char* error;  ///< the token endpoint's OAuth error
  int status;
  bool signed_out;  ///< ends as a sign-out: token files gone, the user told
};

// Both tests below run over the same cases, so a refusal met while the service is being prepared
// and one met on a later request must end alike.
class RefusedRefreshTest : public AuthManagerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRefreshTest, ARevokedSignInOrClientEndsAsASignOutAnyOtherFailureIsRetried) {
  const RefusalCase& c = GetParam();
  save_token(-60s);
  make_manager();
  // Without this the checks for missing files further down would also pass if no token had been
  // saved at all.
  ASSERT_TRUE(fs::exists(backup_file()) || fs::exists(token_file()));
  tokens_.refuse(c.error, "Token has been expired or revoked.", c.status);
  EXPECT_EQ(service_from_worker(), nullptr);
  // A refusal for good leaves nothing held; any other failure keeps the sign-in, which the
  // window goes on showing as signed in.
  EXPECT_EQ(manager_->credentials() == nullptr, c.signed_out);
  EXPECT_EQ(manager_->has_sign_in(), !c.signed_out);
  EXPECT_FALSE(manager_->is_logged_in());
  EXPECT_NE(log().find("Failed to refresh OAuth credentials"), std::string::npos);
  expect_no_secret_in_log();
  // Messages reach the list through the GUI queue, so it is run before they are compared.
  gui_->run_pending();
  if (c.signed_out) {
    // Nothing is left to retry with: the next start is signed out instead of failing again.
    EXPECT_FALSE(fs::exists(token_file()));
    EXPECT_FALSE(fs::exists(backup_file()));
    EXPECT_EQ(messages_, both({"auth_sign_in_expired"}));
    // False says that there is nothing to wait for, and the callback given here will not be
    // called.
    EXPECT_FALSE(manager_->wait_for_service(AuthCallback([](bool) {})));
  } else {
    EXPECT_TRUE(fs::exists(token_file()));
    EXPECT_TRUE(messages_.empty());
  }
}

// The grant revoked while the held access token is still valid: the API answers 401 and the
// refresh that follows is refused. Met on any request, the refusal ends the sign-in as at start,
// said once however many requests meet it, and what shows the sign-in is told.
TEST_P(RefusedRefreshTest, ARefusalMetOnARequestEndsTheSignInTheSameWay) {
  const RefusalCase& c = GetParam();
  save_token(3600s);
  int withdrawn = 0;
  auto o = options();
  o.sign_in_withdrawn = [&withdrawn] { ++withdrawn; };
  make_manager(std::move(o));
  // The service is built while the token is still accepted, so the refusal is first met inside a
  // request and not during the build.
  const ServicePtr service = service_from_worker();
  ASSERT_NE(service, nullptr);
  // The API turns the token down although it has an hour left, and that is what leads the service
  // to a refresh.
  api_.route("GET", "videos", {vt::test::auth_error()});
  tokens_.refuse(c.error, "Token has been expired or revoked.", c.status);
  const vt::services::ApiReadRequest read{"videos", {{"part", "snippet"}, {"id", "dQw4w9WgXcQ"}}};
  // Two requests meet the same refusal, so a message or a withdrawal raised per request would show
  // up as two below.
  for (int request = 0; request < 2; ++request) {
    const vt::services::ApiReadResult result = service->execute_read_request(read);
    ASSERT_TRUE(result.error.has_value());
    // The error's kind lets a caller tell an ended sign-in from a passing failure: invalid_grant
    // and invalid_client give sign_in_refused, server_error must give something else.
    EXPECT_EQ(result.error->kind == vt::services::ApiError::Kind::sign_in_refused, c.signed_out);
  }
  gui_->run_pending();
  expect_no_secret_in_log();
  if (c.signed_out) {
    EXPECT_FALSE(manager_->is_logged_in());
    EXPECT_EQ(manager_->credentials(), nullptr);
    EXPECT_FALSE(fs::exists(token_file()));
    EXPECT_FALSE(fs::exists(backup_file()));
    EXPECT_EQ(messages_, both({"auth_sign_in_expired"}));
    EXPECT_EQ(withdrawn, 1);
  } else {
    EXPECT_TRUE(manager_->is_logged_in());
    EXPECT_TRUE(fs::exists(token_file()));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(withdrawn, 0);
  }
}

// The outcome follows the kind of error: invalid_grant with 400 and invalid_client with 401 both
// end the sign-in, while server_error with 500 keeps it. The names become part of the test names,
// so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Outcomes, RefusedRefreshTest,
                         ::testing::Values(RefusalCase{"InvalidGrant", "invalid_grant", 400, true},
                                           RefusalCase{"ServerError", "server_error", 500, false},
                                           RefusalCase{"InvalidClient", "invalid_client", 401, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// valid_for counts only when saved_token is set, and an empty logged text skips the log check.
struct PrepareCase {
  const char* name;
  bool saved_token;
  std::chrono::seconds valid_for;
  bool fail_writes;
  bool result;
  const char* logged;
};

class PreparationTest : public AuthManagerTest, public ::testing::WithParamInterface<PrepareCase> {};

TEST_P(PreparationTest, PostsTheOutcomeOnTheGuiThread) {
  const PrepareCase& c = GetParam();
  if (c.saved_token) save_token(c.valid_for);
  make_manager();
  // Set after the token is saved and the manager built, so that the failing write is the one the
  // preparation makes.
  fail_writes_ = c.fail_writes;
  EXPECT_EQ(prepare_and_wait(), c.result);
  EXPECT_EQ(manager_->is_logged_in(), c.result);
  if (*c.logged) EXPECT_NE(log().find(c.logged), std::string::npos) << log();
  expect_no_secret_in_log();
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PreparationTest,
    ::testing::Values(PrepareCase{"ValidToken", true, 3600s, false, true, ""},
                      PrepareCase{"NoToken", false, 0s, false, false, ""},
                      // The refreshed token cannot be written: the failure is caught on the
                      // worker and reported as false instead of reaching the error box.
                      PrepareCase{"RaisedFailure", true, -60s, true, false,
                                  "Failed to prepare the YouTube service"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthManagerTest, ServiceBuildFailureIsAnnouncedAndPreparationPostsFalse) {
  save_token(3600s);
  // The token is still valid, so the build of the service is the only step left that can fail.
  fail_service_build_ = true;
  make_manager();
  EXPECT_EQ(prepare_and_wait(), false);
  EXPECT_EQ(messages_, both({"auth_service_error"}));
  EXPECT_NE(log().find("Failed to build YouTube authenticated service"), std::string::npos);
}

TEST_F(AuthManagerTest, CallersDuringOnePreparationAllHearItsOutcome) {
  save_token(-60s);
  make_manager();
  tokens_.hold();
  std::vector<std::pair<int, bool>> heard;
  const auto caller = [&heard](int which) {
    return AuthCallback([&heard, which](bool ok) { heard.emplace_back(which, ok); });
  };
  manager_->prepare_authenticated_service_async(caller(1));
  // The first preparation is now stuck in its refresh, so the next two callers are sure to arrive
  // while it runs.
  ASSERT_TRUE(tokens_.wait_for_requests(1));
  manager_->prepare_authenticated_service_async(caller(2));
  // True is a promise that the callback will be called; here it joins the preparation already
  // running.
  EXPECT_TRUE(manager_->wait_for_service(caller(3)));
  tokens_.release();
  // Once the threads have ended, the results can only be sitting in the queue. An empty list
  // before that point would prove little.
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  EXPECT_TRUE(heard.empty());  // only ever on the GUI thread
  gui_->run_pending();
  // The callers are answered in the order in which they asked.
  EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}}));
  EXPECT_EQ(tokens_.request_count(), 1u);  // one preparation served them all
  // A later preparation starts afresh and answers its own caller alone.
  EXPECT_TRUE(prepare_and_wait().value_or(false));
  // prepare_and_wait brings a callback of its own, so a fourth entry would mean that an earlier
  // caller was answered twice.
  EXPECT_EQ(heard.size(), 3u);
}

// waits is what wait_for_service returns; ready is what the callback then hears, and it counts
// only where waits is true.
struct WaitCase {
  const char* name;
  bool saved_token;
  bool refused;  ///< the token endpoint refuses the refresh
  bool shut_down;
  bool waits;
  bool ready;
};

class WaitForServiceTest : public AuthManagerTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitForServiceTest, WaitsOnlyWhenASignInMayCome) {
  const WaitCase& c = GetParam();
  // The token is saved expired, so the service needs a refresh and a refusal by the endpoint takes
  // effect.
  if (c.saved_token) save_token(-60s);
  make_manager();
  if (c.refused) tokens_.refuse("invalid_grant", "Token has been expired or revoked.");
  if (c.shut_down) manager_->shutdown();
  std::vector<bool> heard;
  EXPECT_EQ(manager_->wait_for_service(AuthCallback([&heard](bool ok) { heard.push_back(ok); })), c.waits);
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  gui_->run_pending();
  if (c.waits) {
    // Comparing the whole list also checks that the callback ran exactly once.
    EXPECT_EQ(heard, std::vector<bool>{c.ready});
  } else {
    EXPECT_TRUE(heard.empty());
  }
  if (c.shut_down) manager_.reset();
}

// RefusedRefresh shows that the two answers are separate: a stored token is reason enough to wait,
// so the call returns true, and the refusal then makes the callback hear false. With NoSignIn the
// call returns false and the callback never runs.
INSTANTIATE_TEST_SUITE_P(Outcomes, WaitForServiceTest,
                         ::testing::Values(WaitCase{"StoredSignIn", true, false, false, true, true},
                                           WaitCase{"RefusedRefresh", true, true, false, true, false},
                                           WaitCase{"NoSignIn", false, false, false, false, false},
                                           WaitCase{"AfterShutdown", true, false, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthManagerTest, ResultForADestroyedOwnerIsDropped) {
  save_token(3600s);
  make_manager();
  struct Owner {
    int calls = 0;
    void done(bool) { ++calls; }
  };
  auto owner = std::make_shared<Owner>();
  manager_->prepare_authenticated_service_async(AuthCallback::weak(owner, &Owner::done));
  // Watches whether the waiting callback keeps the owner alive, which it must not.
  std::weak_ptr<Owner> watch = owner;
  // The worker may have finished by now, but nothing can have been delivered: the GUI queue runs
  // on this thread, and not before run_pending below.
  owner.reset();
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  gui_->run_pending();
  EXPECT_TRUE(watch.expired());
  // Only the delivery is dropped. The preparation itself ran to its end and its service is kept.
  EXPECT_TRUE(manager_->is_logged_in());
}

TEST_F(AuthManagerTest, ShutdownDropsLateResultsAndMessagesButKeepsTheSignIn) {
  save_token(-60s);
  make_manager();
  tokens_.hold();
  bool delivered = false;
  manager_->prepare_authenticated_service_async(AuthCallback([&](bool) { delivered = true; }));
  ASSERT_TRUE(tokens_.wait_for_requests(1));
  // Comes while the refresh is held, so the token arrives at a manager that has already shut down.
  manager_->shutdown();
  tokens_.release();
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  gui_->run_pending();
  EXPECT_FALSE(delivered);
  EXPECT_TRUE(messages_.empty());
  // Shutting down is not signing out: the credentials and the token file stay, so a later start
  // can use them.
  EXPECT_NE(manager_->credentials(), nullptr);
  EXPECT_TRUE(fs::exists(token_file()));
  // The late refresh was not committed: the file still holds the old token.
  EXPECT_EQ(store().load_encrypted().first->access_token(), vt::test::AUTH_OLD_TOKEN);
  EXPECT_THROW((void)YouTubeAuthManager::get_instance(), vt::Error);
  manager_.reset();
}

TEST_F(AuthManagerTest, GuiThreadNeverWaitsForTheNetwork) {
  save_token(-60s);
  make_manager();
  tokens_.hold();
  // On the GUI thread an unready service starts the preparation and answers none at once.
  EXPECT_EQ(manager_->get_authenticated_service(), nullptr);
  // Shows that the call above, though it answered null, did start the work on another thread.
  ASSERT_TRUE(tokens_.wait_for_requests(1));
  tokens_.release();
  EXPECT_TRUE(vt::wait_for_spawned_threads(30s));
  // The GUI queue has not been run in between: the finished service is there as soon as the worker
  // is done, without waiting for a posted result.
  ASSERT_NE(manager_->get_authenticated_service(), nullptr);
  EXPECT_TRUE(manager_->is_logged_in());
}

}  // namespace
