// SPDX-License-Identifier: MIT
// The threads program's suppressions drop only what lies inside the outside libraries: a race
// in our own callback, run from inside GLib's main loop, a GObject signal, a GIO object or the
// loopback fakes' HTTP server, is still reported. Each probe races a plain int between such a
// callback and a thread of ours, in a child of this program (a death test: the report stops
// it), whose report must name the probe's callback.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/http_fake.h"

// Written by both sides of each probe with no order between them: the race the probes plant.
// Seen outside this file, so that no store to it is left out as unread.
namespace vt::test {
extern int suppression_probe_target;
int suppression_probe_target = 0;
}  // namespace vt::test

namespace {

using namespace std::chrono_literals;
using vt::test::suppression_probe_target;

/// A thread of ours that writes the target a moment from now, ordered with nothing after its
/// start.
std::thread racing_writer() {
  return std::thread([] {
    std::this_thread::sleep_for(20ms);
    suppression_probe_target = 1;
  });
}

gboolean idle_writes_the_probe(gpointer) {
  suppression_probe_target = 2;
  return G_SOURCE_REMOVE;
}

void cancelled_handler_writes_the_probe(GCancellable*, gpointer) { suppression_probe_target = 3; }

void race_in_an_idle_callback() {
  std::thread writer = racing_writer();
  bool done = false;
  g_idle_add(
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return idle_writes_the_probe(nullptr);
      },
      &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  writer.join();
}

void race_in_a_signal_handler() {
  std::thread writer = racing_writer();
  GCancellable* cancellable = g_cancellable_new();
  g_signal_connect(cancellable, "cancelled", G_CALLBACK(cancelled_handler_writes_the_probe), nullptr);
  g_cancellable_cancel(cancellable);  // emitted inside GIO, through GObject's closures
  g_object_unref(cancellable);
  writer.join();
}

void race_in_an_http_handler() {
  vt::test::HttpFake fake;
  fake.server().Get("/probe", [](const httplib::Request&, httplib::Response& response) {
    suppression_probe_target = 4;
    response.set_content("ok", "text/plain");
  });
  fake.start();
  // The request goes from a thread of its own: nothing orders the handler with this thread.
  std::thread client([url = fake.base_url()] {
    httplib::Client http(url);
    (void)http.Get("/probe");
  });
  suppression_probe_target = 5;
  client.join();
}

class SuppressionProbe : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// ThreadSanitizer's exit code after a report (halt_on_error).
constexpr int REPORTED = 66;

TEST_F(SuppressionProbe, ARaceInOurIdleCallbackIsReported) {
  EXPECT_EXIT(race_in_an_idle_callback(), testing::ExitedWithCode(REPORTED),
              "ThreadSanitizer: data race.*idle_writes_the_probe");
}

TEST_F(SuppressionProbe, ARaceInOurSignalHandlerIsReported) {
  EXPECT_EXIT(race_in_a_signal_handler(), testing::ExitedWithCode(REPORTED),
              "ThreadSanitizer: data race.*cancelled_handler_writes_the_probe");
}

TEST_F(SuppressionProbe, ARaceInOurHttpHandlerIsReported) {
  EXPECT_EXIT(race_in_an_http_handler(), testing::ExitedWithCode(REPORTED),
              "ThreadSanitizer: data race.*race_in_an_http_handler");
}

}  // namespace
