// SPDX-License-Identifier: MIT
#include "ui/panels/help_panel.h"

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "core/config.h"
#include "core/translations.h"
#include "support/gui_support.h"
#include "support/recording_shell.h"
#include "support/temp_env.h"
#include "utils/gui/mnemonic.h"

namespace fs = std::filesystem;
using vt::_;

namespace {

// These use the clipboard of their display, which no other test may take meanwhile.
VT_TEST_ON_OWN_DISPLAY("HelpPanelClipboard.*");

// One call of the show_error hook. Equality covers both fields, so comparing two lists checks the
// texts, the captions and the order of the boxes.
struct ErrorBox {
  std::string message;
  std::string caption;
  bool operator==(const ErrorBox&) const = default;
};

// Lists the entries in archive order. An archive that can't be opened gives an empty list, so a
// missing export shows up as a mismatch in the caller's comparison.
std::vector<std::string> zip_entry_names(const fs::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return {};
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    // libzip owns the returned name, so it is copied into a string before zip_close frees the
    // archive.
    names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  zip_close(archive);
  return names;
}

// Builds the page with hooks that record what it says, copies, asks and reports. The hooks read
// the fixture's flags when they are called, so a test can change a flag or `save_answer` between
// two presses and the next press sees the new value.
class HelpPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    docs = appdata.root() / "docs";
    fs::create_directories(docs);
    // All four documents exist at the start; a test that needs one missing removes it itself.
    for (const char* name : {"README.md", "changelog.md", "Terms_of_Use.md", "Privacy_Policy.md"}) {
      std::ofstream(docs / name) << "# " << name << "\n";
    }
    frame = new wxFrame(nullptr, wxID_ANY, "Help test");
    vt::ui::HelpPanelHooks hooks;
    hooks.speak = [this](const std::string& text) {
      // Throws before recording, so a failed announcement leaves no trace in `spoken`.
      if (speech_fails) throw std::runtime_error("speech gone");
      spoken.push_back(text);
    };
    hooks.copy_text = [this](const std::string& text) {
      // A throwing clipboard records no offer, while one that merely refuses does: the text is
      // stored before `clipboard_accepts` is returned.
      if (clipboard_throws) throw std::runtime_error("clipboard gone");
      clipboard_offers.push_back(text);
      return clipboard_accepts;
    };
    hooks.show_error = [this](wxWindow* parent, const std::string& message, const std::string& caption) {
      // `panel` is still null when this hook is made. The comparison works because the member is
      // read at the time of the call, after the constructor's result has been stored.
      EXPECT_EQ(parent, panel);
      errors.push_back({message, caption});
    };
    hooks.choose_save_path = [this](wxWindow*, const vt::ui::SaveFileRequest& request) {
      save_requests.push_back(request);
      return save_answer;
    };
    hooks.docs_dir = [this] { return docs.string(); };
    panel = new vt::ui::HelpPanel(frame, std::move(hooks));
    frame->Show();
  }
  // The frame owns the panel as its child window, so the panel must not be deleted separately.
  void TearDown() override { frame->Destroy(); }

  /// Presses `button` as a click does; true when the handler let the event go on.
  static bool press(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    // ProcessEvent runs the handler before it returns, so a test can check the recorded effects
    // right after a press without running the event loop.
    button->GetEventHandler()->ProcessEvent(event);
    return event.GetSkipped();
  }

  std::vector<std::string> opened_paths() const {
    std::vector<std::string> out;
    for (const auto& p : shell.opened_paths()) out.push_back(p.string());
    return out;
  }

  // Builds the expected boxes from their messages alone, since each must carry the same error
  // caption.
  std::vector<ErrorBox> boxes(std::initializer_list<std::string> messages) const {
    std::vector<ErrorBox> out;
    for (const auto& m : messages) out.push_back({m, _("help_error_title")});
    return out;
  }

  vt::test::TempAppData appdata;
  fs::path docs;
  vt::test::RecordingShell shell;
  std::vector<std::string> spoken;
  std::vector<std::string> clipboard_offers;
  std::vector<ErrorBox> errors;
  std::vector<vt::ui::SaveFileRequest> save_requests;
  // Empty stands for a cancelled save dialog, which is the answer until a test sets a path.
  std::optional<std::string> save_answer;
  bool clipboard_accepts = true;
  bool clipboard_throws = false;
  bool speech_fails = false;
  wxFrame* frame = nullptr;
  vt::ui::HelpPanel* panel = nullptr;
};

}  // namespace

TEST_F(HelpPanelTest, ElevenButtonsInThreeSectionsUnderAHeading) {
  const std::vector<wxButton*> buttons = {
      panel->open_readme_btn,      panel->open_changelog_btn,     panel->open_terms_btn,
      panel->open_privacy_btn,     panel->open_docs_folder_btn,   panel->open_program_page_btn,
      panel->open_website_btn,     panel->open_contact_email_btn, panel->open_logs_folder_btn,
      panel->copy_diagnostics_btn, panel->export_diagnostics_btn};
  const std::vector<std::string> label_keys = {
      "help_panel_title",      "help_docs_section",       "help_open_readme",
      "help_open_changelog",   "help_open_terms",         "help_open_privacy",
      "help_open_docs_folder", "help_links_section",      "help_open_program_page",
      "help_open_website",     "help_open_contact_email", "help_diagnostics_section",
      "help_open_logs_folder", "help_copy_diagnostics",   "help_export_diagnostics"};

  // The title and the three section boxes are children of the panel, and each box holds its
  // buttons (so a screen reader names the section as the focus enters it); in creation (and
  // Tab) order. The buttons' Alt keys differ; the page's heading and a section's title take
  // none (they label no control: the key would press the section's first button, or go
  // nowhere, and the buttons need the letters).
  EXPECT_EQ(panel->GetChildren().size(), 4u);
  std::vector<wxWindow*> children;
  // Flattens the page into one list, each box followed at once by its buttons: one heading, three
  // boxes and eleven buttons make the fifteen entries of `label_keys`.
  for (wxWindow* child : panel->GetChildren()) {
    children.push_back(child);
    if (dynamic_cast<wxStaticBox*>(child) == nullptr) continue;
    for (wxWindow* inner : child->GetChildren()) {
      EXPECT_NE(dynamic_cast<wxButton*>(inner), nullptr);
      children.push_back(inner);
    }
  }
  // Must stop the test on a mismatch, because the loop below takes one label key for each child
  // and would run past the end of the array if there were more.
  ASSERT_EQ(children.size(), label_keys.size());
  std::size_t i = 0;
  std::size_t b = 0;
  for (wxWindow* child : children) {
    const std::string label = child->GetLabel().utf8_string();
    // Markers are stripped first, as the translated text holds none while a button's label has one
    // before its Alt key.
    EXPECT_EQ(vt::strip_mnemonic_markers(label), _(label_keys[i++])) << label;
    if (dynamic_cast<wxButton*>(child) == nullptr) {
      EXPECT_EQ(label.find('&'), std::string::npos) << label;
      continue;
    }
    ASSERT_LT(b, buttons.size());
    EXPECT_EQ(child, buttons[b++]);
  }
  // Catches a button listed above but absent from the page, which the loop alone would not notice.
  EXPECT_EQ(b, buttons.size());
  EXPECT_NE(dynamic_cast<wxStaticText*>(children.front()), nullptr);
  EXPECT_EQ(children.front()->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
}

// On the main window the frame's own Alt keys (F, L, D, U, R, T and the digits, and on the
// Arabic keyboard the letters on those keys) are taken before the page labels: in every language
// each of the eleven buttons still gets a key of its own, the read-me's first among them.
TEST(HelpPanelKeys, EveryButtonHasAnAltKeyOfItsOwnInEachLanguage) {
  // The language is shared by the whole process. Restoring it in a destructor also covers an
  // ASSERT that leaves the test halfway through a language.
  struct Language {
    ~Language() { (void)vt::set_language("en"); }
  } back_to_english;
  for (const char* language : {"en", "es", "fr", "ar", "tr"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(vt::set_language(language));
    // Done before the page is built, so that its labels get keys worked out for this language and
    // not ones remembered from the previous round.
    vt::reset_mnemonic_cache_for_testing();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Help keys");
    std::vector<wxAcceleratorEntry> entries;
    for (const char key : std::string("FLDURT123456789"))
      entries.emplace_back(wxACCEL_ALT, key, wxID_HIGHEST + key);
    // The frame's keys have to be in place before the page is built, so that they already count as
    // taken when its labels are given theirs.
    frame->SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
    auto* panel = new vt::ui::HelpPanel(frame, {});
    const vt::UsedKeys taken = vt::window_wide_keys(frame);
    std::set<std::string> keys;
    for (wxButton* button :
         {panel->open_readme_btn, panel->open_changelog_btn, panel->open_terms_btn, panel->open_privacy_btn,
          panel->open_docs_folder_btn, panel->open_program_page_btn, panel->open_website_btn,
          panel->open_contact_email_btn, panel->open_logs_folder_btn, panel->copy_diagnostics_btn,
          panel->export_diagnostics_btn}) {
      const std::string label = button->GetLabel().utf8_string();
      // Stripping changes only a label that holds a marker: "&Copy" becomes "Copy" and counts as
      // marked, while "Copy" stays the same and does not.
      const bool marked = vt::strip_mnemonic_markers(label) != label;
      const std::string key = vt::mnemonic_key(label);
      EXPECT_TRUE(marked) << "no Alt key: " << label;
      // Without a marker there is no key to compare, so the label is reported once and left out of
      // the two checks below.
      if (!marked) continue;
      EXPECT_EQ(taken.count(key), 0U) << "the frame's own key: " << label;
      EXPECT_TRUE(keys.insert(key).second) << "Alt key used twice: " << label;
    }
    frame->Destroy();
    // Destroy only schedules a top-level window for deletion; running the loop lets it go before
    // the next language builds its own frame.
    vt::test::run_event_loop_for(std::chrono::milliseconds(10));
  }
}

TEST_F(HelpPanelTest, DocumentButtonsOpenTheirDocumentAndSayIt) {
  struct Case {
    wxButton* button;
    const char* file;
    const char* item_key;
  };
  const Case cases[] = {{panel->open_readme_btn, "README.md", "help_item_readme"},
                        {panel->open_changelog_btn, "changelog.md", "help_item_changelog"},
                        {panel->open_terms_btn, "Terms_of_Use.md", "help_item_terms"},
                        {panel->open_privacy_btn, "Privacy_Policy.md", "help_item_privacy"}};
  for (const auto& c : cases) {
    // Cleared for each case, so the comparison below also proves that one press says exactly one
    // thing.
    spoken.clear();
    EXPECT_FALSE(press(c.button)) << c.file << ": document buttons never pass the event on";
    ASSERT_FALSE(opened_paths().empty());
    EXPECT_EQ(opened_paths().back(), (docs / c.file).string()) << c.file;
    EXPECT_EQ(spoken, std::vector<std::string>{_("help_opened_item", {{"item", _(c.item_key)}})});
  }
  EXPECT_EQ(opened_paths().size(), 4u);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(shell.opened_uris().empty());
}

TEST_F(HelpPanelTest, OnlyTheReadMeFollowsTheLanguage) {
  std::ofstream(docs / "README.es.md") << "# Léame\n";
  // A Spanish change log is present on purpose: the plain one must be opened even though a
  // translated file could be found.
  std::ofstream(docs / "changelog.es.md") << "never opened\n";
  (void)vt::set_language("es");  // no Spanish pack here: the code changes, the texts stay English
  ASSERT_EQ(vt::get_language(), "es");
  press(panel->open_readme_btn);
  press(panel->open_changelog_btn);
  (void)vt::set_language("en");
  // The same button now opens the plain read-me, which shows that the file is chosen at each press
  // and not once when the page is built.
  press(panel->open_readme_btn);
  EXPECT_EQ(opened_paths(),
            (std::vector<std::string>{(docs / "README.es.md").string(), (docs / "changelog.md").string(),
                                      (docs / "README.md").string()}));
}

TEST_F(HelpPanelTest, MissingDocumentGetsNotFoundBoxAndNothingIsOpenedOrSaid) {
  fs::remove(docs / "README.md");
  fs::remove(docs / "changelog.md");
  fs::create_directories(docs / "changelog.md");  // a folder of that name is opened as it stands
  press(panel->open_readme_btn);
  EXPECT_EQ(errors, boxes({_("help_file_not_found", {{"item", _("help_item_readme")}})}));
  EXPECT_TRUE(spoken.empty());
  press(panel->open_changelog_btn);
  // The list holds the folder alone, so the earlier press on the missing read-me never reached the
  // shell.
  EXPECT_EQ(opened_paths(), std::vector<std::string>{(docs / "changelog.md").string()});
}

TEST_F(HelpPanelTest, ShellOrSpeechFailureGetsOpenFailedBox) {
  shell.set_result(false);
  press(panel->open_terms_btn);
  EXPECT_TRUE(spoken.empty());
  shell.set_result(true);
  // Here the shell succeeds and only the announcement throws. The user still gets the open-failed
  // box, and the exception does not escape the handler.
  speech_fails = true;
  press(panel->open_privacy_btn);
  EXPECT_EQ(errors, boxes({_("help_open_failed", {{"item", _("help_item_terms")}}),
                           _("help_open_failed", {{"item", _("help_item_privacy")}})}));
}

TEST_F(HelpPanelTest, FolderButtonsOpenTheFolderOrReportItMissing) {
  EXPECT_TRUE(press(panel->open_docs_folder_btn)) << "skipped after the open attempt";
  EXPECT_TRUE(press(panel->open_logs_folder_btn));
  // The logs button hands over the application data folder itself, not a folder inside it.
  EXPECT_EQ(opened_paths(), (std::vector<std::string>{docs.string(), vt::config::get_app_data_dir()}));
  EXPECT_EQ(spoken,
            (std::vector<std::string>{_("help_opened_item", {{"item", _("help_item_docs_folder")}}),
                                      _("help_opened_item", {{"item", _("help_item_logs_folder")}})}));

  shell.set_result(false);
  EXPECT_TRUE(press(panel->open_logs_folder_btn)) << "skipped after a failed attempt too";
  fs::remove_all(docs);
  EXPECT_FALSE(press(panel->open_docs_folder_btn)) << "not skipped when the folder is missing";
  EXPECT_EQ(errors, boxes({_("help_open_failed", {{"item", _("help_item_logs_folder")}}),
                           _("help_file_not_found", {{"item", _("help_item_docs_folder")}})}));
  // Two successful presses and the failed logs attempt make three, as the recorder keeps failed
  // attempts too. The missing docs folder is noticed before the shell is asked, so it adds none.
  EXPECT_EQ(opened_paths().size(), 3u);
  EXPECT_EQ(spoken.size(), 2u);
}

TEST_F(HelpPanelTest, LinkButtonsHandTheirAddressToTheDesktop) {
  EXPECT_FALSE(press(panel->open_program_page_btn));
  EXPECT_FALSE(press(panel->open_website_btn));
  EXPECT_FALSE(press(panel->open_contact_email_btn));
  EXPECT_EQ(shell.opened_uris(),
            (std::vector<std::string>{vt::config::APP_PROGRAM_PAGE_URL(), vt::config::APP_URL(),
                                      "mailto:" + vt::config::APP_CONTACT_EMAIL()}));
  // Pins the address itself; the comparison above takes its value from the configuration and would
  // follow a change there.
  EXPECT_EQ(shell.opened_uris().back(), "mailto:contact@vellumtide.example");
  EXPECT_EQ(spoken.back(), _("help_opened_item", {{"item", _("help_item_contact_email")}}));

  shell.set_result(false);
  spoken.clear();
  press(panel->open_website_btn);
  EXPECT_EQ(errors, boxes({_("help_open_failed", {{"item", _("help_item_website")}})}));
  EXPECT_TRUE(spoken.empty());
}

TEST_F(HelpPanelTest, CopySpeaksOnlyWhenTheClipboardTookTheSummary) {
  EXPECT_FALSE(press(panel->copy_diagnostics_btn));
  ASSERT_EQ(clipboard_offers.size(), 1u);
  // rfind with position 0 can match only at the very start, so this is a starts-with test.
  EXPECT_EQ(clipboard_offers[0].rfind("Vellumtide 2.3.0\nPackage: ", 0), 0u);
  // The line breaks on both sides make this match a whole line, so a longer path that begins with
  // the same folder would not pass.
  EXPECT_NE(clipboard_offers[0].find("\nDocs folder: " + docs.string() + "\n"), std::string::npos);
  EXPECT_EQ(spoken, std::vector<std::string>{_("help_diagnostics_copied")});
  EXPECT_TRUE(errors.empty());

  // A clipboard that refuses the text, or fails outright, is reported, never confirmed.
  spoken.clear();
  clipboard_accepts = false;
  // Both kinds of failure let the event go on, unlike the successful copy above, which keeps it.
  EXPECT_TRUE(press(panel->copy_diagnostics_btn));
  clipboard_throws = true;
  EXPECT_TRUE(press(panel->copy_diagnostics_btn));
  EXPECT_TRUE(spoken.empty());
  EXPECT_EQ(errors, boxes({_("help_diagnostics_copy_failed"), _("help_diagnostics_copy_failed")}));
  // The successful copy and the refused one were recorded; the third press threw before its text
  // was stored, so the count stays at two.
  EXPECT_EQ(clipboard_offers.size(), 2u) << "the summary was still built first";
}

TEST_F(HelpPanelTest, ExportWritesTheZipWhereTheUserChose) {
  const fs::path target = appdata.root() / "out.zip";
  save_answer = target.string();
  EXPECT_TRUE(press(panel->export_diagnostics_btn));
  ASSERT_EQ(save_requests.size(), 1u);
  EXPECT_EQ(save_requests[0].message, _("help_export_diagnostics_title"));
  EXPECT_EQ(save_requests[0].default_file_name, "Vellumtide-diagnostics.zip");
  EXPECT_EQ(save_requests[0].wildcard, _("help_diagnostics_zip_filter"));
  // An exact comparison: the archive holds these two entries in this order and nothing else.
  EXPECT_EQ(zip_entry_names(target),
            (std::vector<std::string>{"diagnostics-summary.txt", "generated-at.txt"}));
  EXPECT_EQ(spoken, std::vector<std::string>{_("help_diagnostics_exported")});
  EXPECT_TRUE(errors.empty());
}

TEST_F(HelpPanelTest, CancelledOrFailedExport) {
  // `save_answer` is still empty here, so the page is told that the user cancelled: no box, no
  // speech and no event passed on.
  EXPECT_FALSE(press(panel->export_diagnostics_btn)) << "a cancelled dialog is not skipped";
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(spoken.empty());

  // The parent folder does not exist, so the archive cannot be created at the chosen path.
  save_answer = (appdata.root() / "no-such-folder" / "d.zip").string();
  EXPECT_TRUE(press(panel->export_diagnostics_btn));
  EXPECT_EQ(errors, boxes({_("help_diagnostics_export_failed")}));
  EXPECT_TRUE(spoken.empty());
}

// Leaves the copy_text hook unset, so the page's own clipboard code runs. Only speech and the
// error box are replaced.
TEST(HelpPanelClipboard, TheRealClipboardHoldsTheSummaryAfterACopy) {
  vt::test::TempAppData appdata;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Help clipboard test");
  std::vector<std::string> spoken;
  vt::ui::HelpPanelHooks hooks;
  hooks.speak = [&](const std::string& text) { spoken.push_back(text); };
  hooks.show_error = [](wxWindow*, const std::string& message, const std::string&) {
    // A reported copy failure fails the test with the box's own message.
    ADD_FAILURE() << message;
  };
  auto* panel = new vt::ui::HelpPanel(frame, std::move(hooks));
  frame->Show();

  wxCommandEvent event(wxEVT_BUTTON, panel->copy_diagnostics_btn->GetId());
  event.SetEventObject(panel->copy_diagnostics_btn);
  panel->copy_diagnostics_btn->GetEventHandler()->ProcessEvent(event);
  // The confirmation is required first: without it there is no point in reading a clipboard that
  // may hold something else.
  ASSERT_EQ(spoken, std::vector<std::string>{_("help_diagnostics_copied")});

  // The toolkit allows reading only between Open and Close, and the clipboard is shared by the
  // display, so it is held no longer than the read.
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject data;
  EXPECT_TRUE(wxTheClipboard->GetData(data));
  wxTheClipboard->Close();
  EXPECT_EQ(data.GetText().utf8_string().rfind("Vellumtide 2.3.0\n", 0), 0u) << data.GetText();
  frame->Destroy();
}
