// SPDX-License-Identifier: MIT
// The main window of main_window.cpp with an unasked offer over it, as the start-up update offer
// comes: once the keyboard rests, withdrawn by a key that lands as it opens, and offered again
// once the keyboard rests anew. The first argument names a file that gets a line once an offer
// takes keys as its answer ("listening 2") and as each ends ("withdrawn 1", "declined 2",
// "accepted 2"). The first offer takes no key for 4 seconds, so that a test lands its key in that
// time; the later ones take none for the program's own time.
#include <wx/timer.h>
#include <wx/weakref.h>

#include <string>

#include "ui/dialogs/message_dialogs.h"
#include "windows/main_frame_rows.h"
#include "windows/window_main.h"
#include "windows/window_record.h"

namespace {

using namespace std::chrono_literals;

constexpr auto FIRST_GUARD = 4000ms;

void offer(vt::app::MainFrame* frame, int number) {
  frame->when_keyboard_rests([frame, number] {
    const auto guard = number == 1 ? FIRST_GUARD : vt::ui::OFFER_KEY_GUARD;
    wxTimer listening;
    listening.Bind(wxEVT_TIMER,
                   [number](wxTimerEvent&) { vt::test::record_line("listening " + std::to_string(number)); });
    // In the box's own loop, once the box is up; with a margin over the guard, which counts from
    // the box's mapping, a moment before.
    frame->CallAfter([timer = wxWeakRef<wxTimer>(&listening), guard] {
      if (timer) timer->StartOnce(static_cast<int>((guard + 500ms).count()));
    });
    const vt::ui::OfferAnswer answer =
        vt::ui::offer_ok_cancel(frame, "Update available", "Vellumtide 99.0.0 is available.",
                                vt::ui::MessageIcon::information, guard);
    const std::string n = std::to_string(number);
    switch (answer) {
      case vt::ui::OfferAnswer::accepted:
        vt::test::record_line("accepted " + n);
        break;
      case vt::ui::OfferAnswer::declined:
        vt::test::record_line("declined " + n);
        break;
      case vt::ui::OfferAnswer::withdrawn:
        vt::test::record_line("withdrawn " + n);
        offer(frame, number + 1);
        break;
    }
  });
}

wxTopLevelWindow* make_main_window() {
  vt::app::MainFrame* frame = vt::test::main_frame_with_rows();
  offer(frame, 1);
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_main_window())
