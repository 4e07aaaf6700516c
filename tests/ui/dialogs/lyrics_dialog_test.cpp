// SPDX-License-Identifier: MIT
// The lyrics dialog in a real window: what it shows, its keys, the export file name, and the
// export itself (round trip in UTF-8, cancel, a failure that keeps the file it would replace).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "support/gui_support.h"
#include "support/temp_env.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/player/lyrics.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::ui::LyricsDialog;
namespace fs = std::filesystem;

/// The message boxes a test's export showed, answered at once.
struct ShownBoxes {
  // Must stay declared before the answerer: members are destroyed in reverse order, so the list
  // outlives the callback that writes into it.
  std::vector<std::string> messages;
  vt::ScopedModalAnswerer answerer{[this](wxDialog& dialog) {
    // Any dialog is answered with OK, but only a message dialog leaves its text, so the size of
    // the list is the number of message boxes shown.
    if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog))
      messages.push_back(vt::from_wx(box->GetMessage()));
    return wxID_OK;
  }};
};

// Gives each test a shown parent frame, a temporary folder and at most one dialog held by the
// guard; tests that need a second dialog at the same time create it themselves with a guard of its
// own.
class LyricsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Player", wxDefaultPosition, wxSize(800, 600));
    frame_->Show();
  }
  void TearDown() override {
    frame_->Destroy();
    // Destroying a top-level window only queues its deletion for the event loop, so the loop has
    // to run briefly for the frame to go before the next test.
    vt::test::run_event_loop_for(5ms);
  }
  /// A dialog destroyed with the test.
  LyricsDialog& open(const std::optional<std::string>& title, const std::optional<std::string>& lyrics,
                     const std::optional<std::string>& hint = std::string()) {
    // A hint left out arrives as an empty string, which is a different case from the missing hint
    // that a test passes as nullopt.
    dialog_ = new LyricsDialog(frame_, title, lyrics, hint);
    // Assigning here drops the guard of an earlier dialog only after the new one exists. Tests
    // that open twice reset the guard first, and the returned reference must not be used after
    // either.
    destroy_ = std::make_unique<vt::ui::DestroyOnExit>(dialog_);
    return *dialog_;
  }

  wxFrame* frame_ = nullptr;
  LyricsDialog* dialog_ = nullptr;
  std::unique_ptr<vt::ui::DestroyOnExit> destroy_;
  // Starts empty for each test; the failed export test counts its entries to find leftovers.
  vt::test::TempDir dir_;
};

TEST_F(LyricsDialogTest, ShowsTheLyricsReadOnlyInTheTabOrderUnderItsTitle) {
  // Both the title and the lyrics carry HTML entities, so the two checks below show that each is
  // decoded: "One &lt;3" must read "One <3".
  LyricsDialog& dialog = open(std::string("Lyrics: Rock &amp; Roll"), std::string("One &lt;3\nTwo"));
  EXPECT_EQ(vt::from_wx(dialog.GetTitle()), "Lyrics: Rock & Roll");
  EXPECT_EQ(vt::from_wx(dialog.lyrics_box->GetValue()), "One <3\nTwo");
  EXPECT_FALSE(dialog.lyrics_box->IsEditable());
  EXPECT_TRUE(dialog.lyrics_box->AcceptsFocusFromKeyboard());
  EXPECT_TRUE(dialog.lyrics_box->IsMultiLine());
  // The text's name says its label's key, L, which the text answers itself.
  EXPECT_EQ(vt::from_wx(dialog.lyrics_box->GetName()), vt::_("accessible_lyrics_text") + " Alt+l");
  EXPECT_EQ(vt::platform::bound_mnemonic(dialog.lyrics_box), "l");
  EXPECT_EQ(dialog.close_button()->GetId(), wxID_CLOSE);
  EXPECT_EQ(dialog.GetDefaultItem(), dialog.close_button());
  EXPECT_EQ(dialog.GetSize(), wxSize(700, 520));
  EXPECT_TRUE(dialog.GetWindowStyleFlag() & wxRESIZE_BORDER);
  EXPECT_EQ(vt::from_wx(dialog.label()->GetLabel()), vt::_("lyrics_text_label")) << "shown without a marker";

  // A missing title falls back to the translated one and missing lyrics give an empty text. Built
  // directly, because open() would replace the dialog already under test.
  LyricsDialog& untitled = *new LyricsDialog(frame_, std::nullopt, std::nullopt);
  vt::ui::DestroyOnExit destroy_untitled(&untitled);
  EXPECT_EQ(vt::from_wx(untitled.GetTitle()), vt::_("lyrics_dialog_title"));
  EXPECT_EQ(vt::from_wx(untitled.lyrics_box->GetValue()), "");
  // An empty title is not a missing one: it is kept as it is, without the fallback.
  LyricsDialog& empty_title = *new LyricsDialog(frame_, std::string(), std::string("x"));
  vt::ui::DestroyOnExit destroy_empty(&empty_title);
  EXPECT_EQ(vt::from_wx(empty_title.GetTitle()), "");
}

TEST_F(LyricsDialogTest, EscapeAndCloseEndItWithClose) {
  for (const bool escape : {true, false}) {
    LyricsDialog& dialog = open(std::string("Lyrics"), std::string("words"));
    // Has to be in place before ShowModal, which does not return until the dialog ends.
    vt::test::ModalDialogAnswer answer([escape](wxDialog& shown) {
      auto& lyrics = static_cast<LyricsDialog&>(shown);
      if (escape) {
        // The key goes to the multi-line text rather than to the dialog, so this also shows that
        // the text does not swallow Escape.
        vt::test::send_key(lyrics.lyrics_box, WXK_ESCAPE);
      } else {
        vt::test::press_button(lyrics.close_button());
      }
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CLOSE) << (escape ? "Escape" : "Close");
    destroy_.reset();
  }
}

TEST(LyricsExportName, IsTheHintWithoutWhatFileNamesForbid) {
  // The results fix the order of the steps: forbidden characters are dropped, blanks are trimmed
  // at both ends, then stops at the end go, with no second trim. "Song. . " becomes "Song. .",
  // then "Song. ", and " lyrics.txt" adds the second blank. A stop in front stays, and a name with
  // nothing left is plain "lyrics.txt".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AC/DC: Back in Black?", "ACDC Back in Black lyrics.txt"},
      {"Song. . ", "Song.  lyrics.txt"},  // the last stop goes, the blank before it stays
      {"Song.  ", "Song lyrics.txt"},
      {"Song .", "Song  lyrics.txt"},
      {": Intro", "Intro lyrics.txt"},
      {".hidden", ".hidden lyrics.txt"},
      {"<>:\"/\\|?*", "lyrics.txt"},
      {"...", "lyrics.txt"},
      {" \t ", "lyrics.txt"},
      {"", "lyrics.txt"},
      {"Café del Mar", "Café del Mar lyrics.txt"},
  };
  for (const auto& [hint, expected] : cases)
    EXPECT_EQ(vt::ui::lyrics_export_file_name(hint), expected) << hint;
}

TEST_F(LyricsDialogTest, TheHintIsDecodedAndTheTitleNeverNamesTheFile) {
  EXPECT_EQ(
      open(std::string("Title"), std::string("x"), std::string("Rock &amp; Roll")).default_export_file_name(),
      "Rock & Roll lyrics.txt");
  // The first dialog goes before the second is opened, this time with no hint although it has a
  // title.
  destroy_.reset();
  EXPECT_EQ(open(std::string("Some title"), std::string("x"), std::nullopt).default_export_file_name(),
            "lyrics.txt");
}

TEST_F(LyricsDialogTest, ExportWritesTheTextInUtf8AndStaysOpen) {
  // Mixes characters of two and three bytes and ends without a line break, so a wrong encoding or
  // an added newline changes the bytes compared below.
  const std::string lyrics = "Første linje\nZweite Zeile — ünïcödé\n最後の行";
  LyricsDialog& dialog = open(std::string("Lyrics"), lyrics, std::string("Sigur Rós"));
  const fs::path target = dir_.path() / "saved.txt";
  std::vector<std::string> proposed;
  // Takes the place of the file chooser: it notes the name the dialog proposes and answers with a
  // fixed path.
  dialog.choose_export_path = [&](wxWindow&, const std::string& name) -> std::optional<std::string> {
    proposed.push_back(name);
    return target.string();
  };
  ShownBoxes boxes;
  dialog.export_lyrics();
  EXPECT_EQ(proposed, std::vector<std::string>{"Sigur Rós lyrics.txt"});
  EXPECT_EQ(vt::test::read_file(target), lyrics);  // no byte-order mark, nothing added
  EXPECT_EQ(boxes.messages, std::vector<std::string>{vt::_("lyrics_export_success")});
  EXPECT_FALSE(dialog.IsBeingDeleted());

  // Cancelling the chooser writes and says nothing.
  dialog.choose_export_path = [](wxWindow&, const std::string&) { return std::optional<std::string>(); };
  // The file of the first export has to go, or its presence would hide whether the cancelled one
  // wrote anything.
  fs::remove(target);
  dialog.export_lyrics();
  EXPECT_FALSE(fs::exists(target));
  // Still the one box from the first export.
  EXPECT_EQ(boxes.messages.size(), 1u);

  // No lyrics: an empty file, and success.
  LyricsDialog& empty = *new LyricsDialog(frame_, std::nullopt, std::nullopt);
  vt::ui::DestroyOnExit destroy_empty(&empty);
  empty.choose_export_path = [&](wxWindow&, const std::string&) -> std::optional<std::string> {
    return target.string();
  };
  empty.export_lyrics();
  // Asked separately from the content, so that an empty file is told from no file.
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(vt::test::read_file(target), "");
  EXPECT_EQ(boxes.messages.back(), vt::_("lyrics_export_success"));
}

TEST_F(LyricsDialogTest, AFailedExportSaysWhyAndKeepsTheFileItWouldReplace) {
  LyricsDialog& dialog = open(std::string("Lyrics"), std::string("new words"), std::string("Song"));
  const fs::path target = dir_.write_file("old.txt", "old words");
  std::vector<std::string> proposed;
  dialog.choose_export_path = [&](wxWindow&, const std::string& name) -> std::optional<std::string> {
    proposed.push_back(name);
    return target.string();
  };
  // Only the rename is made to fail: the steps before it go through, so the new text is written
  // but never takes the old file's place.
  dialog.write_fault_hook = [](vt::platform::WriteStep step) {
    return step != vt::platform::WriteStep::Rename;
  };
  ShownBoxes boxes;
  dialog.export_lyrics();
  EXPECT_EQ(vt::test::read_file(target), "old words");
  ASSERT_EQ(boxes.messages.size(), 1u);
  // The message with an empty reason serves as the expected beginning; the real message must start
  // with it and be longer, which proves that a reason follows.
  const std::string failed_prefix = vt::_("lyrics_export_failed", {{"error", ""}});
  EXPECT_EQ(boxes.messages[0].rfind(failed_prefix, 0), 0u) << boxes.messages[0];
  EXPECT_GT(boxes.messages[0].size(), failed_prefix.size()) << "the reason is missing";
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);

  // A folder that does not exist fails the same way; the next attempt starts from the default name.
  dialog.write_fault_hook = nullptr;
  // The "missing" folder is never created, so this failure comes from the file system and not from
  // the hook.
  dialog.choose_export_path = [&](wxWindow&, const std::string& name) -> std::optional<std::string> {
    proposed.push_back(name);
    return (dir_.path() / "missing" / "x.txt").string();
  };
  dialog.export_lyrics();
  EXPECT_EQ(boxes.messages.size(), 2u);
  // Had the failed attempt changed the suggestion, the second entry would differ from the first.
  EXPECT_EQ(proposed, (std::vector<std::string>{"Song lyrics.txt", "Song lyrics.txt"}));
  dialog.choose_export_path = [&](wxWindow&, const std::string&) -> std::optional<std::string> {
    return target.string();
  };
  // A third try on the same dialog succeeds, so earlier failures leave nothing behind that blocks
  // an export.
  dialog.export_lyrics();
  EXPECT_EQ(vt::test::read_file(target), "new words");
}

}  // namespace
