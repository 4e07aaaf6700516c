// SPDX-License-Identifier: MIT
// Which keys an unasked offer takes for typing meant for the window below as it opens. A key
// pressed there is such typing, and withdraws it. The release of a key pressed before it opened
// is not: the Escape that closed the box before it, or a key the window below had, lets go once
// the offer is up when the display or the hand is slow, and the offer stays to be answered.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "support/gui_support.h"
#include "ui/dialogs/message_dialogs.h"

// The box must become the active window, as on a user's desktop.
VT_TEST_ON_OWN_DISPLAY("Keys/OfferKeysTest.*");

namespace {

using namespace std::chrono_literals;

struct Key {
  GdkEventType type;
  guint keyval;
};

struct KeysCase {
  const char* name;
  std::vector<Key> keys;  // as the display hands them to the box once it is up
  vt::ui::OfferAnswer answer;
};

void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.name; }

std::string told(vt::ui::OfferAnswer answer) {
  switch (answer) {
    case vt::ui::OfferAnswer::accepted:
      return "accepted";
    case vt::ui::OfferAnswer::declined:
      return "declined";
    case vt::ui::OfferAnswer::withdrawn:
      return "withdrawn";
  }
  return "?";
}

class OfferKeysTest : public ::testing::TestWithParam<KeysCase> {};

/// Hands `key` to `box` as the display reports a key typed there.
void send(GtkWindow* box, const Key& key) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(box));
  GdkDisplay* display = gdk_window_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  guint16 code = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), key.keyval, &keys, &count) &&
      count > 0)
    code = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  GdkEvent* event = gdk_event_new(key.type);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = key.keyval;
  event->key.hardware_keycode = code;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST_P(OfferKeysTest, OnlyAKeyPressedAsItOpensWithdrawsIt) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Offer owner");
  frame->Show();
  frame->Raise();
  ASSERT_TRUE(vt::test::run_event_loop_until([frame] { return frame->IsActive(); }, 10s));

  // Once the box is up and active, its keys come, and then OK is pressed. The guard lasts far
  // longer than the test, so every key comes within it however busy the machine is.
  struct Step {
    const KeysCase* keys;
    gint64 up_since = 0;
    bool done = false;
  } step{&GetParam()};
  const guint source = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* step = static_cast<Step*>(data);
        GtkWindow* box = vt::test::shown_message_box();
        if (box == nullptr) return G_SOURCE_CONTINUE;
        if (step->up_since == 0) step->up_since = g_get_monotonic_time();
        constexpr gint64 ACTIVE_WAIT_US = 10'000'000;
        if (!gtk_window_is_active(box) && g_get_monotonic_time() - step->up_since < ACTIVE_WAIT_US)
          return G_SOURCE_CONTINUE;
        for (const Key& key : step->keys->keys) send(box, key);
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        step->done = true;
        return G_SOURCE_REMOVE;
      },
      &step);
  const vt::ui::OfferAnswer answer = vt::ui::offer_ok_cancel(
      frame, "Update available", "Version 9.0 is ready.", vt::ui::MessageIcon::information, 10min);
  if (!step.done) g_source_remove(source);
  EXPECT_TRUE(step.done) << "the box ended before it was answered";
  EXPECT_EQ(told(answer), told(GetParam().answer));
  frame->Destroy();
  vt::test::run_event_loop_for(50ms);
}

const KeysCase CASES[] = {
    {"NoKey", {}, vt::ui::OfferAnswer::accepted},
    {"TheEscapeThatClosedTheBoxBeforeLetGo",
     {{GDK_KEY_RELEASE, GDK_KEY_Escape}},
     vt::ui::OfferAnswer::accepted},
    {"AltLetGoAfterAnAltKeyOfTheWindowBelow",
     {{GDK_KEY_RELEASE, GDK_KEY_Alt_L}},
     vt::ui::OfferAnswer::accepted},
    {"ALetterTyped",
     {{GDK_KEY_PRESS, GDK_KEY_e}, {GDK_KEY_RELEASE, GDK_KEY_e}},
     vt::ui::OfferAnswer::withdrawn},
    {"ASpaceTypedAfterAKeyLetGo",
     {{GDK_KEY_RELEASE, GDK_KEY_Return}, {GDK_KEY_PRESS, GDK_KEY_space}, {GDK_KEY_RELEASE, GDK_KEY_space}},
     vt::ui::OfferAnswer::withdrawn},
};

INSTANTIATE_TEST_SUITE_P(Keys, OfferKeysTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<KeysCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
