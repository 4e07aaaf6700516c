// SPDX-License-Identifier: MIT
// The playlist picker in a real window with its real modal loop, answered from inside it: the
// rows and their texts, the focus and first selection, Enter and keypad Enter adding, Escape
// and Close cancelling, Create, and Add with nothing selected telling so through the message
// hook while the dialog stays open.
#include "ui/dialogs/playlist_picker.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <set>

#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "support/gui_support.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace {

// These use the keyboard focus of their display, which no other test may take meanwhile.
VT_TEST_ON_OWN_DISPLAY("PlaylistPickerTest.EnterAddsTheSelectedRowAndEscapeOrCloseCancel");

using namespace std::chrono_literals;
using vt::Record;
using vt::test::ModalDialogAnswer;
using vt::ui::PlaylistPickerDialog;

// Owns the parent frame and records what the picker says through its message hook, so that a test
// can check the texts without a message box opening.
class PlaylistPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "Picker owner", wxDefaultPosition, wxSize(800, 600));
    frame->Show();
  }
  void TearDown() override {
    frame->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  // The caller must Destroy() the returned dialog. The hook captures the fixture, so the dialog
  // must not outlive it.
  PlaylistPickerDialog* make(std::vector<Record> playlists) {
    return new PlaylistPickerDialog(frame, std::move(playlists),
                                    [this](wxWindow*, const std::string& text, const std::string& caption) {
                                      // Caption and text are joined as "caption: text", the form
                                      // in which the last test rebuilds the expected message.
                                      messages.push_back(caption + ": " + text);
                                    });
  }

  wxFrame* frame = nullptr;
  std::vector<std::string> messages;
  // Both playlists have the title "Road", so the id alone tells which one was chosen.
  const std::vector<Record> two = {{{"id", "PL1"}, {"title", "Road"}, {"count", 3}},
                                   {{"id", "PL2"}, {"title", "Road"}, {"count", 0}}};
};

TEST_F(PlaylistPickerTest, ShowsEachPlaylistWithItsCountAndHasDistinctAltKeys) {
  // The second record has no title and the third an empty one. The missing title is replaced by
  // the "not_applicable" text, while the empty one stays empty. A missing count shows as 0.
  auto* dialog = make(
      {{{"id", "PL1"}, {"title", "Road"}, {"count", 3}}, {{"id", "PL2"}}, {{"id", "PL3"}, {"title", ""}}});
  EXPECT_EQ(vt::from_wx(dialog->GetTitle()), vt::_("playlist_add_dialog_title"));
  ASSERT_EQ(dialog->playlist_list()->GetCount(), 3u);
  EXPECT_EQ(vt::from_wx(dialog->playlist_list()->GetString(0)),
            vt::_("playlist_item_display", {{"title", "Road"}, {"count", "3"}}));
  EXPECT_EQ(vt::from_wx(dialog->playlist_list()->GetString(1)),
            vt::_("playlist_item_display", {{"title", vt::_("not_applicable")}, {"count", "0"}}));
  EXPECT_EQ(vt::from_wx(dialog->playlist_list()->GetString(2)),
            vt::_("playlist_item_display", {{"title", ""}, {"count", "0"}}));
  EXPECT_EQ(dialog->playlist_list()->GetSelection(), 0);
  EXPECT_EQ(vt::from_wx(dialog->close_button()->GetLabelText()), vt::stock_label(wxID_CLOSE));
  // wxWidgets routes Escape to the button with the id wxID_CANCEL, so the Close button carries
  // that id although its label says Close.
  EXPECT_EQ(dialog->close_button()->GetId(), wxID_CANCEL);
  EXPECT_EQ(dialog->GetDefaultItem(), dialog->add_button());
  // The heading's key goes to the list, which answers it and says it in its name: the rows lie
  // in a scrolled window, where a label's own key would stop.
  const std::string list_key = vt::platform::bound_mnemonic(dialog->playlist_list());
  ASSERT_EQ(list_key.size(), 1u);
  EXPECT_EQ(vt::platform::native_accessible_name(dialog->playlist_list()),
            vt::_("playlist_select_label") + " Alt+" + list_key);
  EXPECT_EQ(vt::from_wx(dialog->heading()->GetLabel()), vt::_("playlist_select_label"));
  // Starts with the list's key. Inserting a button's key then reports false when the list or an
  // earlier button already has it.
  std::set<wxChar> keys{static_cast<wxChar>(list_key[0])};
  for (wxWindow* labelled : std::initializer_list<wxWindow*>{dialog->add_button(), dialog->create_button(),
                                                             dialog->close_button()}) {
    const wxString label = labelled->GetLabel();
    const int at = label.Find('&');
    // Has to stop the test here: without a '&' the position would be -1, and the next line would
    // take the label's first letter for its key.
    ASSERT_NE(at, wxNOT_FOUND) << vt::from_wx(label);
    // The key is the letter after the '&', in lower case so that "&C" and "&c" count as the same:
    // for "&Close" the position is 0 and the key is 'c'.
    EXPECT_TRUE(keys.insert(wxTolower(label[at + 1])).second) << vt::from_wx(label);
  }
  dialog->Destroy();
}

TEST_F(PlaylistPickerTest, EnterAddsTheSelectedRowAndEscapeOrCloseCancel) {
  enum class Act { enter, keypad_enter, second_by_double_click, escape, close, create };
  struct Case {
    Act act;
    int result;
    std::optional<std::string> chosen;
    bool create;
  };
  // Create ends with a third result, wxID_ADD, and leaves no chosen playlist, so a caller can tell
  // it from both adding and cancelling.
  const Case cases[] = {{Act::enter, wxID_OK, "PL1", false},
                        {Act::keypad_enter, wxID_OK, "PL1", false},
                        {Act::second_by_double_click, wxID_OK, "PL2", false},
                        {Act::escape, wxID_CANCEL, std::nullopt, false},
                        {Act::close, wxID_CANCEL, std::nullopt, false},
                        {Act::create, wxID_ADD, std::nullopt, true}};
  for (const Case& c : cases) {
    auto* dialog = make(two);
    bool focused = false;
    ModalDialogAnswer answer([&](wxDialog& d) {
      auto& shown = dynamic_cast<PlaylistPickerDialog&>(d);
      // The focus arrives through events after the dialog shows, so the loop runs until the list
      // has it, for at most 5 seconds. The keys that follow are meant for a list that is ready.
      focused =
          vt::test::run_event_loop_until([&] { return wxWindow::FindFocus() == shown.playlist_list(); }, 5s);
      switch (c.act) {
        case Act::enter:
          vt::test::send_key(shown.playlist_list(), WXK_RETURN);
          break;
        case Act::keypad_enter:
          vt::test::send_key(shown.playlist_list(), WXK_NUMPAD_ENTER);
          break;
        case Act::second_by_double_click: {
          // Moves to PL2 before the double-click, so the answer differs from the PL1 that is
          // selected at the start.
          shown.playlist_list()->SetSelection(1);
          wxCommandEvent click(wxEVT_LISTBOX_DCLICK, shown.playlist_list()->GetId());
          click.SetEventObject(shown.playlist_list());
          click.SetInt(1);
          shown.playlist_list()->GetEventHandler()->ProcessEvent(click);
          break;
        }
        case Act::escape:
          vt::test::send_key(shown.playlist_list(), WXK_ESCAPE);
          break;
        case Act::close:
          vt::test::press_button(shown.close_button());
          break;
        case Act::create:
          vt::test::press_button(shown.create_button());
          break;
      }
    });
    EXPECT_EQ(dialog->ShowModal(), c.result) << static_cast<int>(c.act);
    EXPECT_TRUE(focused) << "the list has the focus once the dialog shows";
    // Reduces the chosen record to its id. A chosen record without an id would give an empty
    // string, which still differs from nothing chosen.
    EXPECT_EQ(dialog->selected_playlist() ? std::optional(dialog->selected_playlist()->value("id", ""))
                                          : std::nullopt,
              c.chosen)
        << static_cast<int>(c.act);
    EXPECT_EQ(dialog->create_requested(), c.create);
    dialog->Destroy();
  }
  // None of the six answers may have raised a message, cancelling included.
  EXPECT_TRUE(messages.empty());
}

TEST_F(PlaylistPickerTest, AddWithNothingSelectedSaysSoAndStaysOpen) {
  auto* dialog = make({});
  EXPECT_EQ(dialog->playlist_list()->GetCount(), 0u);
  bool still_open = false;
  ModalDialogAnswer answer([&](wxDialog& d) {
    auto& shown = dynamic_cast<PlaylistPickerDialog&>(d);
    // The Add button, Enter and keypad Enter each try to add from an empty list. Each must give
    // one message, which makes the three expected below, and leave the dialog modal.
    vt::test::press_button(shown.add_button());
    vt::test::send_key(shown.playlist_list(), WXK_RETURN);
    vt::test::send_key(shown.playlist_list(), WXK_NUMPAD_ENTER);
    still_open = shown.IsModal();
    // Create needs no selected row, so it still works here and ends the loop with wxID_ADD.
    vt::test::press_button(shown.create_button());
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_ADD);
  EXPECT_TRUE(still_open);
  const std::string said = vt::_("playlist_add_dialog_title") + ": " + vt::_("playlist_select_required");
  EXPECT_EQ(messages, std::vector<std::string>(3, said));
  EXPECT_FALSE(dialog->selected_playlist().has_value());
  dialog->Destroy();
}

}  // namespace
