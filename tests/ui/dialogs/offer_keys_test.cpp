// SPDX-License-Identifier: MIT
// Which keys an unasked offer takes for typing meant for the window below as it opens. A key
// pressed there is such typing, and withdraws it. The release of a key pressed before it opened
// is not: the Escape that closed the box before it, or a key the window below had, lets go once
// the offer is up when the display or the hand is slow, and the offer stays to be answered.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>

#include <memory>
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

TEST_P(OfferKeysTest, OnlyAKeyPressedAsItOpensWithdrawsIt) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Offer owner");
  frame->Show();
  frame->Raise();
  ASSERT_TRUE(vt::test::run_event_loop_until([frame] { return frame->IsActive(); }, 10s));

  // Once the box is up and active, its keys come, and then OK is pressed. The guard lasts far
  // longer than the test, so every key comes within it however busy the machine is.
  auto answered = std::make_shared<bool>(false);
  vt::test::act_on_message_box([keys = GetParam().keys, answered](GtkWindow* box) {
    for (const Key& key : keys) vt::test::send_display_key(box, key.type, key.keyval);
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    *answered = true;
  });
  const vt::ui::OfferAnswer answer = vt::ui::offer_ok_cancel(
      frame, "Update available", "Version 9.0 is ready.", vt::ui::MessageIcon::information, 10min);
  EXPECT_TRUE(*answered) << "the box ended before it was answered";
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
