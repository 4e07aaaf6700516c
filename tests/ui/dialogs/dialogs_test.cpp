// SPDX-License-Identifier: MIT
// The common dialogs in real windows: each is shown with its real modal loop and answered from
// inside it (buttons, Escape, the close box), or through the program's modal seam.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <set>

#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "support/gui_support.h"
#include "support/recording_shell.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/dialogs/text_entry.h"
#include "ui/dialogs/video_info.h"
#include "ui/dialogs/video_info_text.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/modal.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::test::alt_key;
using vt::test::ModalDialogAnswer;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Dialog owner", wxDefaultPosition, wxSize(800, 600));
    frame_->Show();
  }
  void TearDown() override {
    frame_->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  /// True once the dialog the answer saw has been destroyed.
  static bool destroyed(const wxWeakRef<wxDialog>& dialog) {
    return vt::test::run_event_loop_until([&] { return dialog.get() == nullptr; }, 5s);
  }
  wxFrame* frame_ = nullptr;
};

TEST_F(DialogTest, MessageAndQuestionBoxesAreNativeAlertsWithIconsAndAltKeys) {
  // The toolkit's own message box (GTK's message dialog, an alert a screen reader reads whole):
  // checked as built, since its buttons and keys live in GTK. Real keys on it are the AT-SPI
  // test's.
  struct Shown {
    std::string title;
    std::string message;
    long style = 0;
    std::vector<std::string> labels;
  };
  std::vector<Shown> shown;
  int reply = wxID_CANCEL;
  vt::ScopedModalAnswerer seam([&](wxDialog& dialog) {
    auto& box = dynamic_cast<wxMessageDialog&>(dialog);
    Shown seen{vt::from_wx(box.GetTitle()), vt::from_wx(box.GetMessage()), box.GetMessageDialogStyle(), {}};
    // The toolkit keeps the labels in GTK's form, "_" marking the Alt key: back to "&".
    const auto label = [](const wxString& gtk) {
      wxString text = gtk;
      text.Replace("&", "&&");
      text.Replace("_", "&");
      return vt::from_wx(text);
    };
    if ((seen.style & wxYES_NO) != 0) {
      seen.labels = {label(box.GetYesLabel()), label(box.GetNoLabel())};
    } else {
      seen.labels = {label(box.GetOKLabel())};
    }
    shown.push_back(seen);
    return reply;
  });

  // Escape and the close box answer wxID_CANCEL from the toolkit: No unless default_no is off.
  EXPECT_EQ(vt::ui::ask_localized_yes_no(frame_, "Remove video", "Remove it?"), wxID_NO);
  EXPECT_EQ(vt::ui::ask_localized_yes_no(frame_, "Remove video", "Remove it?", false), wxID_CANCEL);
  reply = wxID_YES;
  EXPECT_EQ(
      vt::ui::ask_localized_yes_no(frame_, "Remove video", "Remove it?", true, vt::ui::MessageIcon::warning),
      wxID_YES);
  reply = wxID_CANCEL;
  EXPECT_EQ(vt::ui::show_localized_message(frame_, "Saved", "Tom & Jerry were saved."), wxID_CANCEL);
  EXPECT_EQ(vt::ui::show_localized_message(frame_, "Failed", "It broke.", vt::ui::MessageIcon::error),
            wxID_CANCEL);
  // A question before deleting: No is the default; only Yes answers Yes.
  EXPECT_EQ(vt::ui::confirm_localized(frame_, "Delete session", "Delete it?"), wxID_NO);
  reply = wxID_YES;
  EXPECT_EQ(vt::ui::confirm_localized(frame_, "Delete all sessions", "Delete them all?",
                                      vt::ui::MessageIcon::warning),
            wxID_YES);

  ASSERT_EQ(shown.size(), 7U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shown[i].title, "Remove video");
    EXPECT_EQ(shown[i].message, "Remove it?");
    // Yes stays the default whatever default_no says.
    EXPECT_EQ(shown[i].style & wxNO_DEFAULT, 0) << i;
    ASSERT_EQ(shown[i].labels.size(), 2U);
    EXPECT_EQ(vt::strip_mnemonic_markers(shown[i].labels[0]), vt::stock_label(wxID_YES));
    EXPECT_EQ(vt::strip_mnemonic_markers(shown[i].labels[1]), vt::stock_label(wxID_NO));
    EXPECT_FALSE(alt_key(vt::to_wx(shown[i].labels[0])).empty());
    EXPECT_NE(alt_key(vt::to_wx(shown[i].labels[0])), alt_key(vt::to_wx(shown[i].labels[1])));
  }
  EXPECT_NE(shown[0].style & wxICON_QUESTION, 0);
  EXPECT_NE(shown[2].style & wxICON_WARNING, 0);
  // The message as given (no Alt key, no markup), one OK button with an Alt key.
  EXPECT_EQ(shown[3].message, "Tom & Jerry were saved.");
  EXPECT_NE(shown[3].style & wxICON_INFORMATION, 0);
  EXPECT_EQ(shown[3].style & wxYES_NO, 0);
  ASSERT_EQ(shown[3].labels.size(), 1U);
  EXPECT_EQ(vt::strip_mnemonic_markers(shown[3].labels[0]), vt::stock_label(wxID_OK));
  EXPECT_FALSE(alt_key(vt::to_wx(shown[3].labels[0])).empty());
  EXPECT_NE(shown[4].style & wxICON_ERROR, 0);
  for (std::size_t i = 5; i < 7; ++i) {
    EXPECT_NE(shown[i].style & wxYES_NO, 0) << i;
    EXPECT_NE(shown[i].style & wxNO_DEFAULT, 0) << i;
    ASSERT_EQ(shown[i].labels.size(), 2U);
    EXPECT_NE(alt_key(vt::to_wx(shown[i].labels[0])), alt_key(vt::to_wx(shown[i].labels[1])));
  }
  EXPECT_NE(shown[5].style & wxICON_QUESTION, 0);
  EXPECT_NE(shown[6].style & wxICON_WARNING, 0);
}

TEST_F(DialogTest, OwnMessageDialogAnswersItsButtonsEscapeAndTheCloseBox) {
  enum class Act { first, second, escape, close_box };
  const std::pair<Act, int> cases[] = {
      {Act::first, 101}, {Act::second, 102}, {Act::escape, wxID_CANCEL}, {Act::close_box, wxID_CANCEL}};
  for (const auto& [act, expected] : cases) {
    auto* box =
        new vt::ui::LocalizedMessageDialog(frame_, "Link", "What now?", {{101, "Play"}, {102, "Search"}});
    ModalDialogAnswer answer([&, act = act](wxDialog& dialog) {
      auto& shown = dynamic_cast<vt::ui::LocalizedMessageDialog&>(dialog);
      switch (act) {
        case Act::first:
          vt::test::press_button(shown.buttons()[0]);
          break;
        case Act::second:
          vt::test::press_button(shown.buttons()[1]);
          break;
        case Act::escape:
          vt::test::send_key(shown.buttons()[1], WXK_ESCAPE);
          break;
        case Act::close_box:
          dialog.Close();
          break;
      }
    });
    EXPECT_EQ(vt::show_modal(*box), expected) << static_cast<int>(act);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(box->GetDefaultItem(), box->buttons().front());
    box->Destroy();
  }
  // No buttons given: one OK button, the default, answering wxID_OK.
  auto* box = new vt::ui::LocalizedMessageDialog(frame_, "T", "M");
  ASSERT_EQ(box->buttons().size(), 1u);
  EXPECT_EQ(box->buttons()[0]->GetId(), wxID_OK);
  EXPECT_EQ(vt::strip_mnemonic_markers(vt::from_wx(box->buttons()[0]->GetLabel())), vt::stock_label(wxID_OK));
  box->Destroy();
}

TEST_F(DialogTest, OwnButtonsStandInOrderAndTheMessageWrapsUnchanged) {
  const std::string message =
      "Tom & Jerry: this message is long enough to need several lines when it is wrapped at four hundred and "
      "eighty pixels, which the dialog does at word boundaries.";
  auto* box = new vt::ui::LocalizedMessageDialog(
      frame_, "Link", message, {{101, "Play"}, {102, "Download"}, {103, "Search"}, {wxID_CANCEL, "Cancel"}});
  ASSERT_EQ(box->buttons().size(), 4u);
  std::set<std::string> keys;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) {
      EXPECT_LT(box->buttons()[i - 1]->GetPosition().x, box->buttons()[i]->GetPosition().x);
    }
    EXPECT_TRUE(keys.insert(alt_key(box->buttons()[i]->GetLabel())).second);
  }
  EXPECT_EQ(box->buttons()[0]->GetId(), 101);
  const wxString shown = box->message_text()->GetLabelText();
  EXPECT_NE(shown.Find('\n'), wxNOT_FOUND);
  wxString joined = shown;
  joined.Replace("\n", " ");
  EXPECT_EQ(vt::from_wx(joined), message);  // only line breaks (and the Alt key) were added
  EXPECT_LE(box->message_text()->GetSize().x, vt::ui::LocalizedMessageDialog::MESSAGE_WRAP_WIDTH + 8);
  box->Destroy();
}

TEST_F(DialogTest, StockButtonsSpeakTheLanguageInEffectAndArabicLaysOutRightToLeft) {
  struct Case {
    const char* code;
    std::vector<std::string> ok_cancel_yes_no_close;
    bool right_to_left;
  };
  // The toolkit's own words where Debian's catalogue has the language, the program's for Arabic.
  const Case cases[] = {
      {"en", {"OK", "Cancel", "Yes", "No", "Close"}, false},
      {"es", {"Aceptar", "Cancelar", "Sí", "No", "Cerrar"}, false},
      {"fr", {"Ok", "Annuler", "Oui", "Non", "Fermer"}, false},
      {"ar", {"موافق", "إلغاء", "نعم", "لا", "إغلاق"}, true},
      {"tr", {"Tamam", "İptal", "Evet", "Hayır", "Kapat"}, false},
  };
  struct English {
    ~English() { (void)vt::set_language("en"); }
  } english;
  bool english_ok_left_of_cancel = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(vt::set_language(c.code));
    std::vector<std::string> labels;
    for (int id : {wxID_OK, wxID_CANCEL, wxID_YES, wxID_NO, wxID_CLOSE})
      labels.push_back(vt::stock_label(id));
    EXPECT_EQ(labels, c.ok_cancel_yes_no_close);

    // A window made in the language: the program's question and its text prompt, as shown.
    auto* owner = new wxFrame(nullptr, wxID_ANY, "Owner", wxDefaultPosition, wxSize(600, 400));
    owner->Show();
    EXPECT_EQ(owner->GetLayoutDirection() == wxLayout_RightToLeft, c.right_to_left);
    // The question before deleting is the toolkit's own box, its buttons named in the language.
    std::vector<std::string> shown;
    {
      vt::ScopedModalAnswerer question([&](wxDialog& dialog) {
        // GTK keeps a label's Alt key as an underscore.
        const auto plain = [](wxString label) {
          (void)label.Replace("_", "", false);
          return vt::strip_mnemonic_markers(vt::from_wx(label));
        };
        if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog)) {
          shown.push_back(plain(box->GetYesLabel()));
          shown.push_back(plain(box->GetNoLabel()));
        }
        return wxID_NO;
      });
      EXPECT_EQ(vt::ui::confirm_localized(owner, "T", "M"), wxID_NO);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{c.ok_cancel_yes_no_close[2], c.ok_cancel_yes_no_close[3]}));
    // The program's own text prompt: its words, and its buttons in the language's reading order.
    shown.clear();
    std::vector<int> left_edges;
    ModalDialogAnswer prompt([&](wxDialog& dialog) {
      auto& entry = dynamic_cast<vt::ui::LocalizedTextEntryDialog&>(dialog);
      shown.push_back(vt::strip_mnemonic_markers(vt::from_wx(entry.ok_button()->GetLabel())));
      shown.push_back(vt::strip_mnemonic_markers(vt::from_wx(entry.cancel_button()->GetLabel())));
      left_edges.push_back(entry.ok_button()->GetScreenPosition().x);
      left_edges.push_back(entry.cancel_button()->GetScreenPosition().x);
      vt::test::press_button(entry.cancel_button());
    });
    EXPECT_EQ(vt::ui::prompt_text(owner, "Name:", "T"), std::nullopt);
    EXPECT_EQ(shown, (std::vector<std::string>{c.ok_cancel_yes_no_close[0], c.ok_cancel_yes_no_close[1]}));
    ASSERT_EQ(left_edges.size(), 2u);
    const bool ok_left_of_cancel = left_edges[0] < left_edges[1];
    if (std::string(c.code) == "en") english_ok_left_of_cancel = ok_left_of_cancel;
    EXPECT_EQ(ok_left_of_cancel, english_ok_left_of_cancel != c.right_to_left)
        << "right to left mirrors the order of the buttons";
    owner->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
}

TEST_F(DialogTest, TheModalSeamAnswersWithoutALoop) {
  {
    vt::ScopedModalAnswerer seam([](wxDialog&) { return wxID_CANCEL; });
    EXPECT_EQ(vt::ui::ask_localized_yes_no(frame_, "T", "M"), wxID_NO);
    EXPECT_EQ(vt::ui::ask_localized_yes_no(frame_, "T", "M", false), wxID_CANCEL);
  }
  vt::ScopedModalAnswerer typing([](wxDialog& dialog) {
    dynamic_cast<vt::ui::LocalizedTextEntryDialog&>(dialog).text_ctrl->ChangeValue("typed");
    return static_cast<int>(wxID_OK);
  });
  EXPECT_EQ(vt::ui::prompt_text(frame_, "Name:", "New playlist"), std::optional<std::string>("typed"));
}

TEST_F(DialogTest, TextEntryAnswersTextEmptyOrNone) {
  enum class Act { ok, cancel, escape, close_box };
  struct Case {
    std::string initial;
    std::string typed;  // replaces the field's text when set
    bool type;
    Act act;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"", "  my list  ", true, Act::ok, "  my list  "},  // blanks kept
      {"", "", true, Act::ok, ""},                        // empty is not none
      {"Session 1", "", false, Act::ok, "Session 1"},
      {"", "typed", true, Act::cancel, std::nullopt},
      {"", "typed", true, Act::escape, std::nullopt},
      {"", "typed", true, Act::close_box, std::nullopt},
  };
  for (const Case& c : cases) {
    wxWeakRef<wxDialog> seen;
    std::string selected;
    std::vector<std::string> keys;
    std::string name;
    ModalDialogAnswer answer([&](wxDialog& dialog) {
      seen = &dialog;
      auto& entry = dynamic_cast<vt::ui::LocalizedTextEntryDialog&>(dialog);
      // The focus and the selection are posted: read once the loop has run them, however late a
      // busy machine runs it.
      vt::test::run_event_loop_until(
          [&] { return vt::from_wx(entry.text_ctrl->GetStringSelection()) == c.initial; }, 5s);
      selected = vt::from_wx(entry.text_ctrl->GetStringSelection());
      name = vt::platform::native_accessible_name(entry.text_ctrl);
      for (wxWindow* w : std::initializer_list<wxWindow*>{entry.message_label(), entry.ok_button(),
                                                          entry.cancel_button()}) {
        keys.push_back(alt_key(w->GetLabel()));
      }
      if (c.type) entry.text_ctrl->ChangeValue(vt::to_wx(c.typed));
      switch (c.act) {
        case Act::ok:
          vt::test::press_button(entry.ok_button());
          break;
        case Act::cancel:
          vt::test::press_button(entry.cancel_button());
          break;
        case Act::escape:
          vt::test::send_key(entry.text_ctrl, WXK_ESCAPE);
          break;
        case Act::close_box:
          dialog.Close();
          break;
      }
    });
    EXPECT_EQ(vt::ui::prompt_text(frame_, "Name & number:", "New playlist", c.initial), c.answer) << c.typed;
    EXPECT_EQ(selected, c.initial);
    EXPECT_EQ(name, "Name & number:");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 3u) << keys[0] << keys[1] << keys[2];
    EXPECT_TRUE(destroyed(seen));
  }
}

TEST(VideoInfoTextTest, LinesTitleAndDescriptionWithTheirFallbacks) {
  const std::string na = vt::_("not_applicable");
  const Record full{{"title", "Rock &amp; roll"},
                    {"channel", "A <b>b</b>"},
                    {"duration", "3:05"},
                    {"view_count", "1,234 views"},
                    {"description", "See &quot;x&quot;"}};
  EXPECT_EQ(vt::ui::build_video_info_text(full),
            vt::_("dlg_title") + " Rock & roll\n" + vt::_("dlg_channel") + " A <b>b</b>\n" +
                vt::_("dlg_duration") + " 3:05\n" + vt::_("dlg_views") + " 1,234 views");
  EXPECT_EQ(vt::ui::video_info_description(full), "See \"x\"");
  const Record bare = Record::object();
  EXPECT_EQ(vt::ui::build_video_info_text(bare), vt::_("dlg_title") + " " + na + "\n" + vt::_("dlg_channel") +
                                                     " " + na + "\n" + vt::_("dlg_duration") + " " + na +
                                                     "\n" + vt::_("dlg_views") + " " + na);
  EXPECT_EQ(vt::ui::video_info_title(bare), na);
  EXPECT_EQ(vt::ui::video_info_description(bare), vt::_("no_description"));
  EXPECT_EQ(vt::ui::video_info_description(Record{{"description", nullptr}}), vt::_("no_description"));
  EXPECT_EQ(vt::ui::video_info_title(Record{{"title", ""}}), "");
  EXPECT_EQ(vt::ui::build_video_info_text(Record{{"duration", "&amp;"}}).find("&amp;") != std::string::npos,
            true);
}

TEST(VideoInfoTextTest, LinkNearTheCaret) {
  // "see " then a link of 21 characters (4..25), " or ", then a link at 29.
  const std::string text = "see https://a.example/x). or www.b.example ok";
  const auto links = vt::ui::find_text_links(text);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].start, 4u);
  EXPECT_EQ(links[0].end, 25u);
  EXPECT_EQ(links[0].text, "https://a.example/x).");
  EXPECT_EQ(links[1].start, 29u);
  EXPECT_EQ(links[1].text, "www.b.example");

  const std::string lone = "xxxxxxxxxx https://a.example/x yyyyyyyyyyyy";  // link at 11..30
  const std::pair<long, std::optional<std::string>> carets[] = {{6, "https://a.example/x"},
                                                                {5, std::nullopt},
                                                                {35, "https://a.example/x"},
                                                                {36, std::nullopt},
                                                                {20, "https://a.example/x"}};
  for (const auto& [caret, link] : carets) EXPECT_EQ(vt::ui::link_at_caret(lone, caret, ""), link) << caret;

  // A second link that starts within 5 characters of the first's end: the first wins.
  EXPECT_EQ(vt::ui::link_at_caret("http://one.example and www.x", 23, ""), "http://one.example");
  // Selections that start with a link are taken whole; case matters; quotes end a link.
  EXPECT_EQ(vt::ui::link_at_caret("plain text here and more text", 0, "www.c.example and words"),
            "www.c.example and words");
  EXPECT_EQ(vt::ui::link_at_caret("plain text here and more text", 0, "see www.c.example"), std::nullopt);
  EXPECT_TRUE(vt::ui::find_text_links("HTTP://X.EXAMPLE WWW.Y.EXAMPLE").empty());
  EXPECT_TRUE(vt::ui::find_text_links("http:// www.").empty());
  EXPECT_EQ(vt::ui::find_text_links("<https://q.example/a'b>")[0].text, "https://q.example/a");
  // Offsets count characters, not bytes.
  EXPECT_EQ(vt::ui::find_text_links("\xC3\xA9\xC3\xA9 www.z.example")[0].start, 3u);
}

TEST_F(DialogTest, VideoInfoShowsTextsOpensLinksAndCloses) {
  vt::test::RecordingShell shell;
  const Record info{{"title", "Clip &amp; more"},
                    {"channel", "Chan"},
                    {"duration", "1:00"},
                    {"view_count", "5 views"},
                    {"description", "Watch www.example.com/x now, or javascript:alert(1)"}};
  auto* dialog = new vt::ui::VideoInfoDialog(frame_, info);
  EXPECT_EQ(vt::from_wx(dialog->GetTitle()), vt::_("dlg_video_info_title", {{"title", "Clip & more"}}));
  EXPECT_EQ(vt::from_wx(dialog->info_text->GetValue()), vt::ui::build_video_info_text(info));
  EXPECT_TRUE(dialog->info_text->AcceptsFocusFromKeyboard());
  EXPECT_TRUE(dialog->desc_text->AcceptsFocusFromKeyboard());
  // A text in its scrolled window has no key binding a screen reader could read: its name
  // says the key of its heading, which moves the focus to it.
  std::set<std::string> keys{alt_key(dialog->close_button()->GetLabel())};
  const std::pair<wxWindow*, std::string> texts[] = {{dialog->info_text, "dlg_title"},
                                                     {dialog->desc_text, "dlg_description"}};
  for (const auto& [text, heading_key] : texts) {
    std::string heading = vt::_(heading_key);
    while (!heading.empty() && heading.back() == ':') heading.pop_back();
    const std::string key = vt::platform::bound_mnemonic(text);
    EXPECT_EQ(vt::platform::native_accessible_name(text), heading + " Alt+" + key);
    EXPECT_TRUE(keys.insert(key).second) << heading << " Alt+" << key;
  }
  EXPECT_EQ(keys.size(), 3U);
  EXPECT_EQ(keys.count(""), 0U) << "every heading and the button have a key";

  // Enter near a link opens it with a scheme; Enter elsewhere opens nothing; neither closes.
  dialog->desc_text->SetInsertionPoint(8);
  EXPECT_TRUE(vt::test::send_key(dialog->desc_text, WXK_RETURN));
  dialog->desc_text->SetInsertionPoint(40);
  EXPECT_TRUE(vt::test::send_key(dialog->desc_text, WXK_NUMPAD_ENTER));
  EXPECT_EQ(shell.opened_uris(), std::vector<std::string>{"https://www.example.com/x"});
  // A click on a link reported by the toolkit opens it too; mere pointer movement does not.
  wxMouseEvent up(wxEVT_LEFT_UP);
  wxMouseEvent motion(wxEVT_MOTION);
  for (const wxMouseEvent* mouse : {&motion, &up}) {
    wxTextUrlEvent event(dialog->desc_text->GetId(), *mouse, 6, 23);
    event.SetEventObject(dialog->desc_text);
    dialog->desc_text->GetEventHandler()->ProcessEvent(event);
  }
  EXPECT_EQ(shell.opened_uris(),
            (std::vector<std::string>{"https://www.example.com/x", "https://www.example.com/x"}));
  dialog->Destroy();

  // Modal: Close answers OK, Escape from anywhere answers Cancel; the focus starts in the info.
  enum class Act { close, escape_info, escape_desc, escape_button };
  for (const Act act : {Act::close, Act::escape_info, Act::escape_desc, Act::escape_button}) {
    auto* modal = new vt::ui::VideoInfoDialog(frame_, info);
    ModalDialogAnswer answer([&](wxDialog& d) {
      auto& shown = dynamic_cast<vt::ui::VideoInfoDialog&>(d);
      switch (act) {
        case Act::close:
          vt::test::press_button(shown.close_button());
          break;
        case Act::escape_info:
          vt::test::send_key(shown.info_text, WXK_ESCAPE);
          break;
        case Act::escape_desc:
          vt::test::send_key(shown.desc_text, WXK_ESCAPE);
          break;
        case Act::escape_button:
          vt::test::send_key(shown.close_button(), WXK_ESCAPE);
          break;
      }
    });
    EXPECT_EQ(modal->ShowModal(), act == Act::close ? wxID_OK : wxID_CANCEL) << static_cast<int>(act);
    modal->Destroy();
  }
}

}  // namespace
