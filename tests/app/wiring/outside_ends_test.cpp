// SPDX-License-Identifier: MIT
// What a signal read from the pipe does, on the GUI thread's real loops: at the top of the main
// loop it closes the main window and stores nothing itself; inside a modal loop (the toolkit's
// event loop of a dialog, or the toolkit's own loop of a message box, which the event loop does
// not know of) it leaves the windows alone, runs the data steps in order off the GUI thread and
// ends by the signal, or with the timed-out status when they outlast the time limit; during a
// shutdown it changes nothing.
#include "app/wiring/outside_ends.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/wiring/application.h"
#include "app/wiring/ending_bound.h"
#include "support/gui_support.h"

namespace {

using namespace std::chrono_literals;

class OutsideEndsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK), 0);
    hooks_.main_window_open = [this] { return main_window_open_; };
    hooks_.close_main_window = [this](int signal) {
      closed_with_ = signal;
      ended();
    };
    hooks_.shutdown_running = [this] { return shutdown_running_; };
    hooks_.end_by_signal = [this](int signal) {
      ended_by_ = signal;
      ended();
    };
    hooks_.exit_process = [this](int status) {
      exited_with_ = status;
      ended();
    };
  }
  void TearDown() override {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }

  /// The data steps, each noting its name and whether it ran on the GUI thread.
  [[nodiscard]] std::vector<vt::app::ShutdownStep> noting_steps() {
    std::vector<vt::app::ShutdownStep> steps;
    for (const char* name : {"downloads", "settings", "data"}) {
      steps.push_back({name, [this, name] {
                         std::lock_guard lock(mutex_);
                         ran_.emplace_back(name);
                         on_gui_thread_ = on_gui_thread_ || wxIsMainThread();
                       }});
    }
    return steps;
  }
  void send(int signal) const {
    const auto byte = static_cast<unsigned char>(signal);
    ASSERT_EQ(::write(pipe_[1], &byte, 1), 1);
  }
  /// Runs the program's main loop until an end is reached (30 s at most), with `inside` posted
  /// to it first.
  void run_main_loop(const std::function<void()>& inside) {
    wxTimer bound;
    bound.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxTheApp->ExitMainLoop(); });
    bound.StartOnce(30000);
    wxTheApp->CallAfter(inside);
    (void)wxTheApp->MainLoop();
  }
  /// One of the ends was reached: the modal loop goes, else the main loop.
  void ended() {
    if (end_modal_) {
      end_modal_();
    } else {
      wxTheApp->ExitMainLoop();
    }
  }
  [[nodiscard]] std::vector<std::string> ran() {
    std::lock_guard lock(mutex_);
    return ran_;
  }

  int pipe_[2] = {-1, -1};
  vt::app::OutsideEndHooks hooks_;
  bool main_window_open_ = true;
  bool shutdown_running_ = false;
  std::function<void()> end_modal_;
  int closed_with_ = 0;
  int ended_by_ = 0;
  int exited_with_ = -1;
  std::mutex mutex_;
  std::vector<std::string> ran_;
  bool on_gui_thread_ = false;
};

TEST_F(OutsideEndsTest, ASignalAtTheTopOfTheMainLoopClosesTheMainWindowAndStoresNothingItself) {
  vt::app::OutsideEnds ends(pipe_[0], hooks_);
  ends.set_data_steps(noting_steps());
  run_main_loop([this] { send(SIGHUP); });
  EXPECT_EQ(closed_with_, SIGHUP);
  EXPECT_TRUE(ran().empty());
  EXPECT_EQ(ended_by_, 0);
  EXPECT_EQ(exited_with_, -1);
}

TEST_F(OutsideEndsTest, ASignalInsideAModalLoopStoresTheDataOffTheGuiThreadAndEndsByTheSignal) {
  struct Modal {
    const char* what;
    bool native_box;
  };
  for (const Modal& modal : {Modal{"a dialog", false}, Modal{"a message box", true}}) {
    SCOPED_TRACE(modal.what);
    closed_with_ = ended_by_ = 0;
    ran_.clear();
    vt::app::OutsideEnds ends(pipe_[0], hooks_);
    ends.set_data_steps(noting_steps());
    run_main_loop([&] {
      if (modal.native_box) {
        wxMessageDialog box(nullptr, "Keep the changes?", "Question", wxYES_NO);
        end_modal_ = [&box] { gtk_dialog_response(GTK_DIALOG(box.GetHandle()), GTK_RESPONSE_NO); };
        wxTheApp->CallAfter([this] { send(SIGTERM); });
        (void)box.ShowModal();
      } else {
        wxDialog dialog(nullptr, wxID_ANY, "Settings");
        end_modal_ = [&dialog] { dialog.EndModal(wxID_CANCEL); };
        wxTheApp->CallAfter([this] { send(SIGTERM); });
        (void)dialog.ShowModal();
      }
      end_modal_ = nullptr;
      wxTheApp->ExitMainLoop();
    });
    EXPECT_EQ(closed_with_, 0) << "no window is closed from inside a modal loop";
    EXPECT_EQ(ended_by_, SIGTERM);
    EXPECT_EQ(ran(), (std::vector<std::string>{"downloads", "settings", "data"}));
    EXPECT_FALSE(on_gui_thread_);
  }
}

TEST_F(OutsideEndsTest, WithNoMainWindowTheDataIsStoredAndDataThatOutlastsTheTimeLimitEndsWithItsStatus) {
  main_window_open_ = false;
  // The step outlives its time limit, and may still look at its flag after the test has ended:
  // the flag is the step's to keep.
  const auto release = std::make_shared<std::atomic<bool>>(false);
  // The limit's own watch ends the process as well, from its thread.
  const auto limit_exit = std::make_shared<std::atomic<int>>(-1);
  hooks_.ending = std::make_shared<vt::app::EndingBound>(
      vt::app::EndingBound::Parts{100ms, {}, [limit_exit](int status) { *limit_exit = status; }});
  vt::app::OutsideEnds ends(pipe_[0], hooks_);
  ends.set_data_steps({{"data", [release] {
                          while (!*release) std::this_thread::sleep_for(5ms);
                        }}});
  run_main_loop([this] { send(SIGINT); });
  *release = true;
  EXPECT_EQ(exited_with_, vt::app::EXIT_SHUTDOWN_TIMED_OUT);
  EXPECT_EQ(ended_by_, 0);
  EXPECT_EQ(closed_with_, 0);
  hooks_.ending->finish();
}

TEST_F(OutsideEndsTest, ASignalDuringTheShutdownChangesNothing) {
  shutdown_running_ = true;
  vt::app::OutsideEnds ends(pipe_[0], hooks_);
  ends.set_data_steps(noting_steps());
  send(SIGTERM);
  // Read once the pipe is empty again.
  ASSERT_TRUE(vt::test::run_event_loop_until([this] {
    pollfd waiting{pipe_[0], POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 0;
  }));
  EXPECT_EQ(closed_with_, 0);
  EXPECT_EQ(ended_by_, 0);
  EXPECT_EQ(exited_with_, -1);
  EXPECT_TRUE(ran().empty());
}

}  // namespace
