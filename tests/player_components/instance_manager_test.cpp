// SPDX-License-Identifier: MIT
// The single-player slot, with a stand-in window type.
#include "player_components/instance_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/errors.h"
#include "core/translations.h"

namespace {

using vt::player::ManagedPlayerWindow;
using vt::player::PlayerInstanceManager;

// Only the native liveness test counts its calls. Both tests give the same answer, so
// native_checks is what shows which of them the manager used.
struct FakeWindow final : ManagedPlayerWindow {
  bool is_alive_natively() override {
    ++native_checks;
    return alive && !deleted;
  }
  bool is_alive_flag() const override { return alive && !deleted; }
  void raise() override {
    // Throws before counting, so raises holds successful raises only. close_now() does the same
    // and also leaves the window alive when it fails.
    if (raise_fails) throw vt::Error("raise refused");
    ++raises;
  }
  void show() override {
    if (show_fails) throw vt::Error("show refused");
    shown = true;
  }
  void close_now() override {
    if (close_fails) throw vt::Error("close refused");
    ++closes;
    alive = false;
  }
  bool is_being_deleted() override { return deleted; }
  void destroy() override {
    ++destroys;
    deleted = true;
  }

  // Atomic because the two-thread test has a worker querying while the test thread changes or
  // reads them; the plain fields below are for the test thread.
  std::atomic<bool> alive{true};
  std::atomic<bool> deleted{false};
  std::atomic<int> native_checks{0};
  int raises = 0, closes = 0, destroys = 0;
  bool shown = false, raise_fails = false, show_fails = false, close_fails = false;
};

class InstanceManagerTest : public ::testing::Test {
 protected:
  InstanceManagerTest()
      : manager_(
            [this](const vt::player::PlayerDependencies&) -> std::shared_ptr<ManagedPlayerWindow> {
              // Counted before the hook and the failure, so constructions_ is the number of
              // attempts, failed ones included.
              ++constructions_;
              if (construct_hook_) construct_hook_();
              // Throws before last_ is replaced, so after a failed construction last_ still points
              // to the previous window, if there was one.
              if (construct_fails_) throw vt::Error("core failed");
              last_ = std::make_shared<FakeWindow>();
              last_->show_fails = show_fails_;
              return last_;
            },
            [this](const std::string& message, const std::string& caption, vt::player::PlayerMainWindow*) {
              boxes_.push_back(caption + ": " + message);
            }) {}

  // Every collaborator is non-null, which a creating call needs: the first test clears
  // auth_manager alone and gets no window.
  vt::player::PlayerDependencies full() {
    vt::player::PlayerDependencies deps;
    deps.parent_frame = reinterpret_cast<vt::player::PlayerMainWindow*>(&playlists_);  // only passed on
    deps.speak_callback = [](const std::string&, bool) {};
    deps.playlist_manager = reinterpret_cast<vt::services::PlaylistManager*>(&playlists_);
    deps.data_manager = reinterpret_cast<vt::persistence::DataManager*>(&playlists_);
    deps.player_settings = std::make_shared<vt::PlayerSettings>();
    deps.auth_manager = reinterpret_cast<vt::services::YouTubeAuthManager*>(&auth_);  // never used
    return deps;
  }

  int playlists_ = 0;  // stands in for collaborators this code only passes on
  int auth_ = 0;
  // Its two callbacks use fields declared below it, so they must not run before the fixture is
  // fully constructed.
  PlayerInstanceManager manager_;
  std::shared_ptr<FakeWindow> last_;
  std::vector<std::string> boxes_;
  int constructions_ = 0;
  bool construct_fails_ = false;
  bool show_fails_ = false;
  std::function<void()> construct_hook_;
};

TEST_F(InstanceManagerTest, QueriesNeverCreateAndFullCallsCreateShowAndRegisterOnce) {
  EXPECT_EQ(manager_.get_or_create({}, false), nullptr);
  EXPECT_EQ(manager_.get_or_create({}, true), nullptr);
  auto missing_auth = full();
  missing_auth.auth_manager = nullptr;
  // Incomplete collaborators are refused quietly: no construction, no message box, and the
  // creating flag stays down.
  EXPECT_EQ(manager_.get_or_create(missing_auth), nullptr);
  EXPECT_EQ(constructions_, 0);
  EXPECT_FALSE(manager_.creating());
  EXPECT_TRUE(boxes_.empty());

  auto window = manager_.get_or_create(full());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(last_->shown);
  EXPECT_EQ(manager_.registered(), window);

  EXPECT_EQ(manager_.get_or_create({}, false), window);
  EXPECT_EQ(last_->raises, 0) << "a query does not raise";
  EXPECT_EQ(manager_.get_or_create(full()), window) << "the live window, not a new one";
  EXPECT_EQ(last_->raises, 1);
  EXPECT_EQ(constructions_, 1);
}

TEST_F(InstanceManagerTest, AStaleRegistrationIsDroppedAndReplaced) {
  auto first = manager_.get_or_create(full());
  // Stands for a window destroyed without release() being called, so the slot still holds it.
  last_->deleted = true;
  // The query itself empties the slot, which is why registered() is null right after, before any
  // new window is requested.
  EXPECT_EQ(manager_.get_or_create({}, false), nullptr);
  EXPECT_EQ(manager_.registered(), nullptr);
  auto second = manager_.get_or_create(full());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
}

TEST_F(InstanceManagerTest, AWindowThatCannotBeRaisedIsClosedBeforeAnotherIsBuilt) {
  auto first = manager_.get_or_create(full());
  // last_ will point to the second window after the next call; this pointer stays valid because
  // first still owns the fake.
  auto* first_window = last_.get();
  first_window->raise_fails = true;
  auto second = manager_.get_or_create(full());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(first_window->closes, 1) << "two player windows never exist at once";
  EXPECT_FALSE(first_window->is_alive_flag());

  // When even the close fails, nothing new is built beside it.
  last_->raise_fails = true;
  last_->close_fails = true;
  EXPECT_EQ(manager_.get_or_create(full()), nullptr);
  // Still the two earlier constructions: the refused third request never reached the factory.
  EXPECT_EQ(constructions_, 2);
}

TEST_F(InstanceManagerTest, AFailedCreationShowsOneBoxAndLeavesTheSlotEmpty) {
  construct_fails_ = true;
  // The factory's exception does not reach the caller, who sees only a null result and the box.
  EXPECT_EQ(manager_.get_or_create(full()), nullptr);
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_NE(boxes_[0].find("core failed"), std::string::npos);
  // rfind with position 0 can match only at the start, so this checks that the caption comes first
  // in the recorded text.
  EXPECT_EQ(boxes_[0].rfind(vt::_("player_error_title") + ": ", 0), 0U);
  EXPECT_FALSE(manager_.creating());
  EXPECT_EQ(manager_.registered(), nullptr);

  construct_fails_ = false;
  show_fails_ = true;  // construction returned a window, then Show failed: it is destroyed
  EXPECT_EQ(manager_.get_or_create(full()), nullptr);
  EXPECT_EQ(last_->destroys, 1);
  EXPECT_EQ(boxes_.size(), 2U);

  show_fails_ = false;
  EXPECT_NE(manager_.get_or_create(full()), nullptr) << "a later request builds a new window";
}

TEST_F(InstanceManagerTest, ARequestDuringCreationGetsNoneAndReleaseClearsTheFlag) {
  std::shared_ptr<ManagedPlayerWindow> during;
  // Runs inside the factory, so the request below is nested in the outer creation on the same
  // thread. It has to return null rather than build a second window, and the count of one confirms
  // that.
  construct_hook_ = [&] {
    EXPECT_TRUE(manager_.creating());
    during = manager_.get_or_create(full());
  };
  auto window = manager_.get_or_create(full());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(during, nullptr);
  EXPECT_EQ(constructions_, 1);

  // The core's failed start releases through the slot while the creation runs.
  construct_hook_ = [&] { manager_.release(nullptr); };
  FakeWindow other;
  // Release goes by identity: a pointer that is not the registered window changes nothing.
  manager_.release(&other);
  EXPECT_EQ(manager_.registered(), window) << "another window's release leaves the registration";
  manager_.release(window.get());
  EXPECT_EQ(manager_.registered(), nullptr);
  EXPECT_FALSE(manager_.creating());
}

TEST_F(InstanceManagerTest, TwoThreadsAskingAtOnce) {
  auto window = manager_.get_or_create(full());
  ASSERT_NE(window, nullptr);
  auto* fake = last_.get();
  // Taken as a baseline because calls on the test thread may already have run the native test;
  // only growth from here on matters.
  const int checks_before = fake->native_checks;

  // A worker's full call only queries: it neither creates nor raises nor touches the native window.
  std::shared_ptr<ManagedPlayerWindow> from_worker;
  // Joined at once, so from_worker and the non-atomic raises can be read below without a race.
  std::thread([&] { from_worker = manager_.get_or_create(full(), true); }).join();
  EXPECT_EQ(from_worker, window);
  EXPECT_EQ(fake->raises, 0);
  EXPECT_EQ(fake->native_checks, checks_before);

  // A worker keeps asking while the GUI thread closes the window and builds the next one.
  std::atomic<bool> stop{false};
  // Used as a pacing signal: at 50 answers the worker is known to be querying before the window
  // closes, and waiting for 100 keeps it querying until the replacement has been requested.
  std::atomic<int> answers{0};
  std::thread worker([&] {
    while (!stop) {
      (void)manager_.get_or_create({}, false);
      ++answers;
    }
  });
  while (answers.load() < 50) std::this_thread::yield();
  fake->alive = false;  // the close sequence ran
  manager_.release(window.get());
  auto next = manager_.get_or_create(full());
  while (answers.load() < 100) std::this_thread::yield();
  // The worker is stopped and joined before the next ASSERT, since a failed ASSERT returns from
  // the test and destroying a joinable std::thread terminates the program.
  stop = true;
  worker.join();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, window);
  EXPECT_EQ(constructions_, 2);
  // The count is the first window's. The test thread adds nothing to it either, because that
  // window was released before the next one was requested.
  EXPECT_EQ(fake->native_checks, checks_before) << "the worker never ran the native test";
}

}  // namespace
