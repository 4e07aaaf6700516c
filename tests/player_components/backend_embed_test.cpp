// SPDX-License-Identifier: MIT
// The backend on the real libmpv drawing into a wx panel of a real frame under Xvfb.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/window.h>

#include <filesystem>

#include "player_stand_in.h"
#include "support/gui_support.h"
#include "support/media_clip.h"
#include "support/temp_env.h"

// Last: the X11 headers define macros that other headers use as names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using vt::player::MpvValue;
using vt::test::PlayerStandIn;

/// The video panel of a real frame: its X11 window id once it is realised.
std::int64_t x11_handle(wxWindow* panel) {
  GtkWidget* widget = panel->GetHandle();
  gtk_widget_realize(widget);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return 0;
  return static_cast<std::int64_t>(GDK_WINDOW_XID(window));
}

TEST(BackendEmbed, EmbedsInAWxPanelUnderXvfbAndPlays) {
  vt::test::TempDir dir;
  const auto clip = dir.path() / "clip.mp4";
  ASSERT_TRUE(vt::test::make_test_clip(clip, 1.0));
  vt::player::MpvBackendConfig config = vt::player::default_mpv_backend_config();
  config.audio_output_chain = "null";
  config.extra_creation_options = {{"vo", std::string("x11")}};
  config.warning = [](std::string_view) {};
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Player embed test", wxDefaultPosition, wxSize(480, 360));
  auto* panel = new wxWindow(frame, wxID_ANY);
  panel->SetBackgroundColour(*wxBLACK);
  frame->Show();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return frame->IsShownOnScreen(); }));
  auto player = PlayerStandIn::make(std::make_shared<vt::player::LibMpvLayer>(), config);
  player->panel_handle = x11_handle(panel);
  ASSERT_NE(player->panel_handle, 0) << "no X11 window for the panel";
  player->backend->initialize();
  EXPECT_EQ(player->state.core()->get_property("wid"), MpvValue(player->panel_handle));
  ASSERT_TRUE(player->backend->safe_command({std::string("loadfile"), clip.string()}));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    player->run_posted();
    return player->count_notes("playback-restart") > 0 || player->count_notes("end-file") > 0;
  }));
  EXPECT_EQ(player->count_notes("playback-restart"), 1U) << "libmpv drew into the panel's window";
  EXPECT_EQ(player->state.core()->get_property("vo-configured"), MpvValue(true));

  // The core goes before the window: detached, terminated on its worker, then the frame.
  auto thread = player->backend->shutdown_core();
  ASSERT_NE(thread, nullptr);
  thread->wait();
  frame->Destroy();
  vt::test::run_event_loop_for(std::chrono::milliseconds(50));
}

/// The X11 windows directly inside `window`.
std::size_t x11_children(std::int64_t window) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, static_cast<Window>(window), &root, &parent, &children, &count) == 0) return 0;
  if (children != nullptr) XFree(children);
  return count;
}

/// One player on the program's own choice of outputs: a frame with its video panel, a core
/// drawing into it that plays `clip`, then the core terminated on its worker and the frame gone,
/// as a player window opens and closes.
void play_once_on_the_default_outputs(const std::filesystem::path& clip) {
  vt::player::MpvBackendConfig config = vt::player::default_mpv_backend_config();
  config.audio_output_chain = "null";
  config.warning = [](std::string_view) {};
  config.exception = [](std::string_view) {};
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Player output test", wxDefaultPosition, wxSize(480, 360));
  auto* panel = new wxWindow(frame, wxID_ANY);
  frame->Show();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return frame->IsShownOnScreen(); }));
  auto player = PlayerStandIn::make(std::make_shared<vt::player::LibMpvLayer>(), config);
  player->panel_handle = x11_handle(panel);
  ASSERT_NE(player->panel_handle, 0);
  const std::size_t before = x11_children(player->panel_handle);
  player->backend->initialize();
  ASSERT_TRUE(player->backend->safe_command({std::string("loadfile"), clip.string()}));
  const bool settled = vt::test::run_event_loop_until([&] {
    player->run_posted();
    return player->count_notes("playback-restart") > 0 || player->count_notes("end-file") > 0;
  });
  EXPECT_TRUE(settled) << "playback neither started nor ended";
  EXPECT_EQ(player->count_notes("playback-restart"), 1U);
  EXPECT_EQ(player->state.core()->get_property("vo-configured"), MpvValue(true));
  const MpvValue output = player->state.core()->get_property("current-vo");
  EXPECT_TRUE(output == MpvValue(std::string("x11")) || output == MpvValue(std::string("gpu")))
      << output.dump();
  EXPECT_GT(x11_children(player->panel_handle), before) << "the video window is inside the panel";

  auto thread = player->backend->shutdown_core();
  ASSERT_NE(thread, nullptr);
  thread->wait();
  frame->Destroy();
  vt::test::run_event_loop_for(std::chrono::milliseconds(50));
}

// With the program's own choice of outputs and no GPU (Xvfb), libmpv still draws inside the
// panel: its own list would fall to an output that opens a window of its own and takes the
// keyboard focus from the player.
TEST(BackendEmbed, TheDefaultOutputsDrawIntoThePanelWithoutAGpu) {
  vt::test::TempDir dir;
  const auto clip = dir.path() / "clip.mp4";
  ASSERT_TRUE(vt::test::make_test_clip(clip, 1.0));
  play_once_on_the_default_outputs(clip);
}

// The player opened a second time in the process gets a second core, which must find its
// output as the first did: a probe of the first core must not have taken a file descriptor the
// process still uses (that ended the process with an X I/O error in the second core's output).
TEST(BackendEmbed, ASecondCoreOfTheProcessPlaysOnTheDefaultOutputsAfterTheFirstIsGone) {
  vt::test::TempDir dir;
  const auto clip = dir.path() / "clip.mp4";
  ASSERT_TRUE(vt::test::make_test_clip(clip, 1.0));
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    ASSERT_NO_FATAL_FAILURE(play_once_on_the_default_outputs(clip));
  }
}

TEST(BackendEmbed, ACoreRebuiltUnderAnOpenWindowReloadsAtItsPosition) {
  vt::test::TempDir dir;
  const auto clip = dir.path() / "clip.mp4";
  ASSERT_TRUE(vt::test::make_test_clip(clip, 6.0));
  vt::player::MpvBackendConfig config = vt::player::default_mpv_backend_config();
  config.audio_output_chain = "null";
  config.extra_creation_options = {{"vo", std::string("x11")}};
  config.warning = [](std::string_view) {};
  std::vector<std::string> logged;
  config.exception = [&](std::string_view message) { logged.emplace_back(message); };
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Player recovery test", wxDefaultPosition, wxSize(480, 360));
  auto* panel = new wxWindow(frame, wxID_ANY);
  frame->Show();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return frame->IsShownOnScreen(); }));
  auto player = PlayerStandIn::make(std::make_shared<vt::player::LibMpvLayer>(), config);
  player->panel_handle = x11_handle(panel);
  player->backend->initialize();
  player->state.current_source_url.set(clip.string());
  player->backend->load_file(clip.string());
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    player->run_posted();
    return player->state.last_known_position.load() >= 2 || player->count_notes("end-file") > 0;
  }));
  const auto stalled = player->state.core();
  const std::int64_t position = player->state.last_known_position.load();
  ASSERT_GE(position, 2);

  ASSERT_TRUE(player->backend->recover_current_media_async());
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    player->run_posted();
    return player->count_notes("playback-restart") >= 2 || player->count_notes("end-file") > 0;
  })) << "the new core never started";
  EXPECT_EQ(player->count_notes("playback-restart"), 2U);
  const auto fresh = player->state.core();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, stalled);
  EXPECT_EQ(fresh->get_property("path"), MpvValue(clip.string()));
  EXPECT_EQ(fresh->get_property("wid"), MpvValue(player->panel_handle)) << "drawn into the same window";
  EXPECT_EQ(fresh->get_property("pause"), MpvValue(false));
  // The resume seek of the load takes the position the observer last reported.
  EXPECT_GE(player->state.seek_to_on_load.get().value_or(0), static_cast<double>(position));
  EXPECT_FALSE(player->state.mpv_recovery_in_progress.load());
  EXPECT_TRUE(logged.empty());

  auto thread = player->backend->shutdown_core();
  ASSERT_NE(thread, nullptr);
  thread->wait();
  frame->Destroy();
  vt::test::run_event_loop_for(std::chrono::milliseconds(50));
}

}  // namespace
