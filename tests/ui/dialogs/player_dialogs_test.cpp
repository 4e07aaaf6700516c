// SPDX-License-Identifier: MIT
// The player's dialogs in real windows: each shown with its real modal loop and answered from
// inside it with keys, button presses, double-clicks and the close box.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>

#include "core/translations.h"
#include "support/fake_browser_home.h"
#include "support/gui_support.h"
#include "support/temp_env.h"
#include "ui/dialogs/player/age_verification.h"
#include "ui/dialogs/player/audio_devices.h"
#include "ui/dialogs/player/subtitles.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::services::BrowserSession;
using vt::test::ModalDialogAnswer;

// The ways a table case can answer a dialog, which act_on turns into events. The enter_on_close
// value sends keypad Enter to the Close button instead of pressing it, so the tables can show that
// the two end differently: the first with wxID_OK, the second with wxID_CANCEL.
enum class Act { enter, enter_on_close, select_button, double_click, escape, close_button, close_box };

/// Plays the user on a chooser whose list is `list`, with `row` highlighted first.
void act_on(wxDialog& dialog, wxListBox* list, int row, Act act) {
  // A negative row keeps whatever the dialog highlighted itself. SetSelection sends no event, so
  // the dialog learns of the move by reading its list when the answer comes.
  if (row >= 0) list->SetSelection(row);
  // Looked up by id, so this relies on the dialog giving its Close button wxID_CANCEL. The cast
  // yields null when no such button exists.
  auto* close = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CANCEL));
  switch (act) {
    case Act::enter:
      vt::test::send_key(list, WXK_RETURN);
      break;
    case Act::enter_on_close:
      vt::test::send_key(close, WXK_NUMPAD_ENTER);
      break;
    case Act::select_button:
      vt::test::press_button(dialog.FindWindow(wxID_OK));
      break;
    case Act::double_click: {
      // Selecting a row in code never produces a double-click, so the event is built by hand. It
      // carries the list's id and object as a real one would, and as a command event it can travel
      // up to the dialog. On an empty list its int is wxNOT_FOUND.
      wxCommandEvent event(wxEVT_LISTBOX_DCLICK, list->GetId());
      event.SetEventObject(list);
      event.SetInt(list->GetSelection());
      list->GetEventHandler()->ProcessEvent(event);
      break;
    }
    case Act::escape:
      vt::test::send_key(list, WXK_ESCAPE);
      break;
    case Act::close_button:
      vt::test::press_button(close);
      break;
    case Act::close_box:
      // Close() sends the close event that the title bar's box sends. The modal loop must then end
      // with wxID_CANCEL, and the dialog object must survive, since the tests read it afterwards.
      dialog.Close();
      break;
  }
}

// Gives each test a fresh, visible parent frame. A test that creates a dialog itself also destroys
// it, before TearDown takes the frame away.
class PlayerDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Player", wxDefaultPosition, wxSize(800, 600));
    frame_->Show();
  }
  void TearDown() override {
    frame_->Destroy();
    // Destroy() on a frame puts the deletion off until the event loop is idle. This short run lets
    // it happen now, so that no window is left over for the next test.
    vt::test::run_event_loop_for(5ms);
  }
  wxFrame* frame_ = nullptr;
};

// Each row exercises one label rule. The name "auto" gets the translated text instead of its
// description, " Speakers &amp; Co " is trimmed and unescaped to "Speakers & Co", and an empty
// description falls back to the name "alsa/b".
const std::vector<Record> DEVICES = {{{"name", "auto"}, {"description", "Autoselect device"}},
                                     {{"name", "pulse/a"}, {"description", " Speakers &amp; Co "}},
                                     {{"name", "alsa/b"}, {"description", ""}}};

TEST_F(PlayerDialogTest, AudioDeviceChooserAnswers) {
  struct Case {
    std::optional<std::string> current;
    int move_to;  // -1: leave the highlight
    Act act;
    int result;
    std::optional<std::string> chosen;
    // The row selected when the dialog opens, before move_to is applied.
    int highlighted;
  };
  // An unknown or absent current device highlights row 0, so "nope" followed by Enter answers
  // "auto". With "pulse/a" and move_to 2 the dialog opens on row 1 but answers "alsa/b", which
  // shows that the answer follows the highlight and not the current device. A cancelled dialog
  // holds no device, even though a row was highlighted.
  const Case cases[] = {
      {"auto", -1, Act::enter, wxID_OK, "auto", 0},
      {"nope", -1, Act::enter, wxID_OK, "auto", 0},
      {std::nullopt, 2, Act::double_click, wxID_OK, "alsa/b", 0},
      {"pulse/a", 2, Act::select_button, wxID_OK, "alsa/b", 1},
      {"pulse/a", -1, Act::enter_on_close, wxID_OK, "pulse/a", 1},
      {"pulse/a", 2, Act::escape, wxID_CANCEL, std::nullopt, 1},
      {"pulse/a", -1, Act::close_button, wxID_CANCEL, std::nullopt, 1},
      {"pulse/a", -1, Act::close_box, wxID_CANCEL, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.act));
    // Created on the heap because Destroy() ends its life. It outlives ShowModal(), so the answer
    // and the list can still be read below.
    auto* dialog = new vt::ui::AudioDeviceDialog(frame_, DEVICES, c.current);
    // Neither a row nor wxNOT_FOUND (-1), so the check below also fails if the answer never ran.
    int highlighted = -2;
    std::vector<std::string> rows;
    // Has to be in place before ShowModal(), which does not return until something inside its loop
    // ends the dialog. The highlight is read first, because act_on may move it.
    ModalDialogAnswer answer([&](wxDialog& shown) {
      highlighted = dialog->device_list->GetSelection();
      for (unsigned i = 0; i < dialog->device_list->GetCount(); ++i)
        rows.push_back(vt::from_wx(dialog->device_list->GetString(i)));
      act_on(shown, dialog->device_list, c.move_to, c.act);
    });
    EXPECT_EQ(dialog->ShowModal(), c.result);
    EXPECT_EQ(dialog->selected_device, c.chosen);
    EXPECT_EQ(highlighted, c.highlighted);
    EXPECT_EQ(rows,
              (std::vector<std::string>{vt::_("player_audio_device_automatic"), "Speakers & Co", "alsa/b"}));
    EXPECT_EQ(vt::from_wx(dialog->device_list->GetName()), vt::_("player_audio_devices_list"));
    dialog->Destroy();
  }
}

TEST_F(PlayerDialogTest, EmptyChoosersStayOpenUntilCancelled) {
  auto* devices = new vt::ui::AudioDeviceDialog(frame_, {}, std::string("auto"));
  auto* tracks = new vt::ui::SubtitleTrackDialog(frame_, {});
  // The two choosers share no type with a list member, so the loop runs over their common base and
  // picks the matching list by comparing pointers.
  for (wxDialog* dialog : {static_cast<wxDialog*>(devices), static_cast<wxDialog*>(tracks)}) {
    wxListBox* list = dialog == devices ? devices->device_list : tracks->track_list;
    bool stayed = false;
    ModalDialogAnswer answer([&](wxDialog& shown) {
      EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
      // Three ways of accepting are tried on the same open dialog. With no row to answer, none may
      // end it.
      act_on(shown, list, -1, Act::enter);
      act_on(shown, list, -1, Act::select_button);
      act_on(shown, list, -1, Act::double_click);
      // IsModal() turns false as soon as a dialog ends its modal loop, so one reading after the
      // three attempts covers them all. Escape then lets ShowModal() return.
      stayed = shown.IsModal();
      act_on(shown, list, -1, Act::escape);
    });
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(stayed);
  }
  EXPECT_FALSE(devices->selected_device.has_value());
  EXPECT_FALSE(tracks->get_selected_track_id().has_value());
  devices->Destroy();
  tracks->Destroy();
}

TEST(SubtitleTrackLabel, Table) {
  const std::string mark = "- " + vt::_("subtitle_default");
  // A label is the title, the language, the codec in brackets and the default mark, with missing
  // parts left out. A null or empty title counts as missing, and so do the codecs "NONE" and
  // "null". A code without a known name, such as "qaa", is shown as it is. With neither title nor
  // language the id stands in, as in "Track 3 (ass)", or "?" when there is no id. The expected
  // names are literal English, while the mark is looked up.
  const std::pair<Record, std::string> cases[] = {
      // The language by its name, in the interface language; not again when the title says it.
      {{{"id", 2}, {"title", "English"}, {"lang", "en"}, {"codec", "subrip"}, {"default", true}},
       "English (subrip) " + mark},
      {{{"id", 4}, {"title", nullptr}, {"lang", "de"}, {"codec", "NONE"}, {"default", false}}, "German"},
      {{{"id", 5}, {"title", nullptr}, {"lang", "eng"}, {"codec", "subrip"}}, "English (subrip)"},
      {{{"id", 6}, {"title", "Commentary"}, {"lang", "pt-BR"}}, "Commentary Portuguese (Brazil)"},
      {{{"id", 8}, {"lang", "qaa"}}, "qaa"},
      {{{"id", 3}, {"title", nullptr}, {"lang", nullptr}, {"codec", "ass"}, {"default", false}},
       "Track 3 (ass)"},
      {{{"title", ""}, {"lang", ""}, {"default", false}}, "Track ?"},
      {{{"id", 7}, {"title", "Commentary"}, {"lang", nullptr}, {"codec", "null"}, {"default", true}},
       "Commentary " + mark},
      {{{"id", "x"}, {"title", "Fish &amp; chips"}, {"codec", "WebVTT"}}, "Fish & chips (WebVTT)"},
  };
  for (const auto& [track, label] : cases)
    EXPECT_EQ(vt::ui::format_subtitle_track_label(track), label) << track.dump();
}

TEST_F(PlayerDialogTest, SubtitleChooserAnswersWithTheEntrysIdAsHeld) {
  // One id is a number and the other a string. The results are compared as Records, so the chooser
  // has to hand back the held value and not a text made from it.
  const std::vector<Record> tracks = {{{"id", 1}, {"title", "English"}}, {{"id", "ext-2"}, {"lang", "de"}}};
  struct Case {
    int move_to;
    Act act;
    int result;
    std::optional<Record> id;
  };
  const Case cases[] = {
      {-1, Act::enter, wxID_OK, Record(1)},
      {1, Act::double_click, wxID_OK, Record("ext-2")},
      {1, Act::select_button, wxID_OK, Record("ext-2")},
      {1, Act::enter_on_close, wxID_OK, Record("ext-2")},
      {1, Act::escape, wxID_CANCEL, std::nullopt},
      {-1, Act::close_button, wxID_CANCEL, std::nullopt},
      {-1, Act::close_box, wxID_CANCEL, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.act));
    auto* dialog = new vt::ui::SubtitleTrackDialog(frame_, tracks);
    int first = -2;
    ModalDialogAnswer answer([&](wxDialog& shown) {
      first = dialog->track_list->GetSelection();
      act_on(shown, dialog->track_list, c.move_to, c.act);
    });
    EXPECT_EQ(dialog->ShowModal(), c.result);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(dialog->get_selected_track_id(), c.id);
    dialog->Destroy();
  }
}

TEST(AgeVerificationChooser, InitialEntryTable) {
  // Uses the same text for the first two fields of a session and leaves the third empty.
  const auto sessions = [](std::initializer_list<const char*> specs) {
    std::vector<BrowserSession> list;
    for (const char* spec : specs) list.push_back({spec, spec, ""});
    return list;
  };
  struct Case {
    std::vector<BrowserSession> sessions;
    std::string selected;
    std::string default_browser;
    int index;
  };
  // An exact match with the selected session wins, then the first session of the default browser,
  // then row 0; an empty list gives wxNOT_FOUND. With "edge" as default, "edge:Default" at 1 is
  // taken before "edge:Profile 1" at 2. The match respects case: "Chrome:Default" does not find
  // "chrome:Default" at 1, so the answer is 0.
  const Case cases[] = {
      {{}, "", "", wxNOT_FOUND},
      {sessions({"chrome:Default", "edge:Default", "edge:Profile 1"}), "", "edge", 1},
      {sessions({"chrome:Default", "edge:Default"}), "", "", 0},
      {sessions({"firefox", "chrome:Profile 2", "chrome:Profile 3"}), "", "chrome", 1},
      {sessions({"chrome:Default", "chrome:Profile 1"}), "chrome:Profile 1", "firefox", 1},
      {sessions({"chrome", "chrome:Default"}), "chrome", "", 0},
      {sessions({"firefox", "chrome:Default"}), "Chrome:Default", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vt::ui::initial_browser_index(c.sessions, c.selected, c.default_browser), c.index)
        << c.selected << " / " << c.default_browser;
  }
}

// Adds a made-up home directory with two Chrome profiles and one Firefox profile. The three
// strings are the answers expected for them, each a browser name, a colon and the profile's path.
class AgeVerificationDialogTest : public PlayerDialogTest {
 protected:
  void SetUp() override {
    PlayerDialogTest::SetUp();
    // With IsRelative=1 the path counts from the directory of profiles.ini, so "abcd" becomes the
    // .mozilla/firefox/abcd that firefox_ names.
    home_.write(".mozilla/firefox/profiles.ini",
                "[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd\n");
    home_.write(".mozilla/firefox/abcd/cookies.sqlite");
    chrome_default_ =
        "chrome:" + home_.add_chromium_profile(".config/google-chrome", "Default", false).string();
    chrome_profile_ =
        "chrome:" + home_.add_chromium_profile(".config/google-chrome", "Profile 1", false).string();
    firefox_ = "firefox:" + (home_.home() / ".mozilla/firefox/abcd").string();
  }
  vt::test::FakeBrowserHome home_;
  std::string chrome_default_, chrome_profile_, firefox_;
};

TEST_F(AgeVerificationDialogTest, RetryAnswersTheHighlightedSessionAndOpenKeepsTheDialog) {
  int opened = 0;
  std::vector<std::string> labels;
  bool retry_default = false;
  ModalDialogAnswer answer([&](wxDialog& shown) {
    // The function under test creates the dialog itself, so the test can reach it only through the
    // window that is shown. The reference cast throws if that is some other dialog.
    auto& dialog = dynamic_cast<vt::ui::AgeVerificationDialog&>(shown);
    for (unsigned i = 0; i < dialog.browser_choice->GetCount(); ++i)
      labels.push_back(vt::from_wx(dialog.browser_choice->GetString(i)));
    EXPECT_EQ(dialog.browser_choice->GetSelection(), 1) << "the saved session is preselected";
    retry_default = dialog.GetDefaultItem() == dialog.retry_button;
    // Pressed twice to show that opening can be repeated: the callback must count 2 and the dialog
    // must still be modal.
    vt::test::press_button(dialog.open_button);
    vt::test::press_button(dialog.open_button);
    EXPECT_TRUE(dialog.IsModal());
    // Moves from the saved Chrome session to Firefox in row 2, so the returned value proves that
    // the highlight is what Retry answers.
    dialog.browser_choice->SetSelection(2);
    vt::test::press_button(dialog.retry_button);
  });
  EXPECT_EQ(vt::ui::request_age_verification_browser(frame_, chrome_profile_, [&] { ++opened; }), firefox_);
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(retry_default);
  EXPECT_EQ(labels, (std::vector<std::string>{"Google Chrome (Default)", "Google Chrome (Profile 1)",
                                              "Mozilla Firefox"}));
}

TEST_F(AgeVerificationDialogTest, CloseEscapeAndTheCloseBoxAnswerNothing) {
  for (const Act act : {Act::escape, Act::close_button, Act::close_box}) {
    ModalDialogAnswer answer([&](wxDialog& shown) {
      auto& dialog = dynamic_cast<vt::ui::AgeVerificationDialog&>(shown);
      vt::test::press_button(dialog.open_button);  // no operation: nothing happens
      switch (act) {
        case Act::escape:
          vt::test::send_key(dialog.browser_choice, WXK_ESCAPE);
          break;
        case Act::close_button:
          vt::test::press_button(dialog.close_button);
          break;
        default:
          dialog.Close();
      }
    });
    // The saved browser "chrome" is passed in, yet cancelling returns an empty string and not that
    // value.
    EXPECT_EQ(vt::ui::request_age_verification_browser(frame_, "chrome"), "") << static_cast<int>(act);
  }
}

TEST_F(AgeVerificationDialogTest, EnterOnTheChoiceIsRetry) {
  ModalDialogAnswer answer([&](wxDialog& shown) {
    auto& dialog = dynamic_cast<vt::ui::AgeVerificationDialog&>(shown);
    dialog.browser_choice->SetFocus();
    // Row 1 is not where the dialog starts without a saved session, so returning Profile 1 shows
    // that Enter read the current row.
    dialog.browser_choice->SetSelection(1);
    vt::test::send_key(dialog.browser_choice, WXK_RETURN);
  });
  EXPECT_EQ(vt::ui::request_age_verification_browser(frame_), chrome_profile_);
}

TEST_F(AgeVerificationDialogTest, NoSessionsDisableRetry) {
  vt::test::TempDir empty;
  // Both variables are pointed at an empty directory, which hides the profiles that SetUp wrote.
  // This must come before the dialog is built, as the sessions are already expected in its list
  // right after construction.
  vt::test::ScopedEnv empty_home("HOME", empty.path().string());
  vt::test::ScopedEnv empty_config("XDG_CONFIG_HOME", empty.path().string());
  // Built without being shown, because its starting state can be read without a modal loop.
  auto* dialog = new vt::ui::AgeVerificationDialog(frame_);
  EXPECT_EQ(dialog->browser_choice->GetCount(), 0U);
  EXPECT_EQ(dialog->browser_choice->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(dialog->retry_button->IsEnabled());
  EXPECT_EQ(dialog->selected_browser(), "");
  dialog->Destroy();
  // Enter does nothing: only Close, Escape or the close box end it.
  bool stayed = false;
  ModalDialogAnswer answer([&](wxDialog& shown) {
    auto& chooser = dynamic_cast<vt::ui::AgeVerificationDialog&>(shown);
    vt::test::send_key(chooser.browser_choice, WXK_RETURN);
    stayed = chooser.IsModal();
    vt::test::send_key(chooser.browser_choice, WXK_ESCAPE);
  });
  EXPECT_EQ(vt::ui::request_age_verification_browser(frame_), "");
  EXPECT_TRUE(stayed);
}

}  // namespace
