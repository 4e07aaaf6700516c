// SPDX-License-Identifier: MIT
// Mnemonics, accessible names, stock labels, liveness and read-only text in real windows.
#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/stockitem.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include <map>
#include <memory>
#include <set>

#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "support/c_locale.h"
#include "support/gui_support.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/callback_lifecycle.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/read_only_text.h"
#include "utils/gui/stock_labels.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/gui/wx_text.h"

namespace {

class AccessibleControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::reset_mnemonic_cache_for_testing();
    frame_ = new wxFrame(nullptr, wxID_ANY, "Accessible controls");
    panel_ = new wxPanel(frame_);
  }
  void TearDown() override {
    frame_->Destroy();
    vt::test::run_event_loop_for(std::chrono::milliseconds(5));
    vt::reset_mnemonic_cache_for_testing();
  }
  wxFrame* frame_ = nullptr;
  wxPanel* panel_ = nullptr;
};

std::string label_of(const wxWindow* window) { return vt::from_wx(window->GetLabel()); }

/// Lower-case key marked in a label, or "" when it has none.
std::string marked_key(const std::string& label) {
  for (std::size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(label[i + 1]))));
  }
  return {};
}

TEST_F(AccessibleControlsTest, WindowWalkGivesTheLastCreatedSiblingItsKeyFirst) {
  auto* search = new wxStaticText(panel_, wxID_ANY, "Search");
  auto* field = new wxTextCtrl(panel_, wxID_ANY, "typed & kept");
  auto* save = new wxButton(panel_, wxID_ANY, "Save");
  auto* close = new wxButton(panel_, wxID_ANY, "Close");
  vt::apply_mnemonics_to_window(frame_);
  EXPECT_EQ(label_of(close), "&Close");
  EXPECT_EQ(label_of(save), "&Save");
  EXPECT_EQ(label_of(search), "S&earch");
  EXPECT_EQ(vt::from_wx(field->GetValue()), "typed & kept");  // text fields are not labels

  // A second walk keeps every key.
  vt::apply_mnemonics_to_window(frame_);
  EXPECT_EQ(label_of(close), "&Close");
  EXPECT_EQ(label_of(save), "&Save");
  EXPECT_EQ(label_of(search), "S&earch");
}

TEST_F(AccessibleControlsTest, WindowWalkMovesTheFewestKeysSoThatEveryLabelHasOne) {
  // Picking last, "Ab" finds a and b taken. The label holding a can move to d, or to c once the
  // label holding c moves to e: one move is enough, and only one is made.
  auto* first = new wxButton(panel_, wxID_ANY, "Ab");
  auto* holds_a = new wxButton(panel_, wxID_ANY, "Acd");
  auto* holds_c = new wxButton(panel_, wxID_ANY, "Ce");
  auto* holds_b = new wxButton(panel_, wxID_ANY, "B");
  vt::apply_mnemonics_to_window(frame_);
  EXPECT_EQ(label_of(first), "&Ab");
  EXPECT_EQ(label_of(holds_a), "Ac&d");
  EXPECT_EQ(label_of(holds_c), "&Ce");
  EXPECT_EQ(label_of(holds_b), "&B");
}

TEST_F(AccessibleControlsTest, TabOrderWalkGivesTheFirstControlItsKeyFirstAndTitlesLast) {
  // A long form: the first, short labels would find their letters taken by later ones.
  auto* account = new wxStaticBox(panel_, wxID_ANY, "Sign in here");
  auto* sign_in = new wxButton(account, wxID_ANY, "Sign in");
  auto* privacy = new wxStaticBox(panel_, wxID_ANY, "Privacy");
  auto* share = new wxCheckBox(privacy, wxID_ANY, "Share statistics");
  auto* language = new wxStaticText(panel_, wxID_ANY, "Display language:");
  auto* kept = new wxButton(panel_, wxID_ANY, "Sav&e");  // already marked: its key stays reserved
  auto* note = new wxStaticText(panel_, wxID_ANY, wxEmptyString);
  note->SetLabelText("A note & nothing more");
  vt::exclude_from_mnemonics(note);
  auto* untitled = new wxStaticBox(panel_, wxID_ANY, wxEmptyString);
  untitled->SetLabelText("Group title");
  vt::exclude_from_mnemonics(untitled);
  vt::apply_mnemonics_in_tab_order(frame_);
  EXPECT_EQ(label_of(sign_in), "&Sign in");
  EXPECT_EQ(label_of(share), "S&hare statistics");
  EXPECT_EQ(label_of(language), "&Display language:");
  EXPECT_EQ(label_of(kept), "Sav&e");
  EXPECT_EQ(label_of(account), "S&ign in here") << "titles pick after the controls";
  EXPECT_EQ(marked_key(label_of(privacy)), "p");
  EXPECT_EQ(vt::from_wx(note->GetLabelText()), "A note & nothing more") << "a note labels nothing";
  EXPECT_EQ(vt::from_wx(untitled->GetLabelText()), "Group title");
  EXPECT_TRUE(marked_key(label_of(untitled)).empty());
}

TEST_F(AccessibleControlsTest, TabOrderWalkGivesTabsTheFormsFreeKeysAndMovesAKeyToLabelEveryone) {
  // A form with a notebook: the form's labels show with every tab, so they pick first and no
  // tab takes their keys; tabs, shown one at a time, may share keys.
  auto* form = new wxButton(panel_, wxID_ANY, "Ab");
  auto* book = new wxNotebook(panel_, wxID_ANY);
  auto* first_tab = new wxPanel(book);
  auto* box = new wxStaticBox(first_tab, wxID_ANY, wxEmptyString);
  vt::exclude_from_mnemonics(box);
  auto* early = new wxButton(box, wxID_ANY, "Bc");
  // Only b is left for it, which the label before it took first: that one moves to c.
  auto* late = new wxStaticText(box, wxID_ANY, "Ba:");
  book->AddPage(first_tab, "One");
  auto* second_tab = new wxPanel(book);
  auto* shared = new wxButton(second_tab, wxID_ANY, "Ba");
  auto* hopeless = new wxButton(second_tab, wxID_ANY, "A");  // its one letter is the form's
  book->AddPage(second_tab, "Two");
  vt::apply_mnemonics_in_tab_order(frame_);
  EXPECT_EQ(label_of(form), "&Ab");
  EXPECT_EQ(label_of(early), "B&c");
  EXPECT_EQ(label_of(late), "&Ba:");
  EXPECT_EQ(label_of(shared), "&Ba") << "a tab may reuse a key of the tab beside it";
  EXPECT_EQ(label_of(hopeless), "A") << "no key free: left without one, the form's kept";
}

TEST_F(AccessibleControlsTest, AFormsLabelGivesATabsLabelItsOnlyLetterForOneFreeOnEveryTab) {
  // The form picks first and takes a, the one letter of a label on the first tab. The form's
  // label moves: not to b, which the second tab's label holds (the form's keys answer on every
  // tab), but to c.
  auto* form = new wxButton(panel_, wxID_ANY, "Abc");
  auto* book = new wxNotebook(panel_, wxID_ANY);
  auto* first_tab = new wxPanel(book);
  auto* only_a = new wxStaticText(first_tab, wxID_ANY, "A:");
  book->AddPage(first_tab, "One");
  auto* second_tab = new wxPanel(book);
  auto* only_b = new wxButton(second_tab, wxID_ANY, "B");
  book->AddPage(second_tab, "Two");
  vt::apply_mnemonics_in_tab_order(frame_);
  EXPECT_EQ(label_of(form), "Ab&c");
  EXPECT_EQ(label_of(only_a), "&A:");
  EXPECT_EQ(label_of(only_b), "&B");
}

TEST_F(AccessibleControlsTest, WindowWalkFindsTheChainOfMovesThatLabelsEveryone) {
  // A window's buttons over a notebook whose pages hold labels, each page's labels in the order
  // they were made; the walk gives every label a key where the letters allow it, with as few
  // moves as can be.
  struct Case {
    const char* name;
    std::vector<std::string> buttons;
    std::vector<std::vector<std::string>> pages;
    std::vector<std::string> labelled_buttons;
    std::vector<std::vector<std::string>> labelled_pages;
  };
  const Case cases[] = {
      {"the chain comes back to the key its start wanted: a page beside it may share that key",
       {"be", "pb"},
       {{"p"}, {"ep"}},
       {"b&e", "p&b"},
       {{"&p"}, {"e&p"}}},
      {"the shorter chain goes first although the key it takes comes later in the text",
       {"ab", "be", "cd", "ac"},
       {},
       {"a&b", "b&e", "&cd", "&ac"},
       {}},
      {"a key held on two pages is freed when both holders move",
       {"a", "ab"},
       {{"bc"}, {"bd"}},
       {"&a", "a&b"},
       {{"b&c"}, {"b&d"}}},
      {"a chain found only by taking the second key first",
       {"ba", "ac"},
       {{"aba"}, {"bcb"}},
       {"b&a", "a&c"},
       {{"a&ba"}, {"&bcb"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vt::reset_mnemonic_cache_for_testing();
    auto* panel = new wxPanel(frame_);
    std::vector<wxWindow*> buttons;
    for (const std::string& text : c.buttons)
      buttons.push_back(new wxButton(panel, wxID_ANY, vt::to_wx(text)));
    std::vector<std::vector<wxWindow*>> pages;
    if (!c.pages.empty()) {
      auto* book = new wxNotebook(panel, wxID_ANY);
      for (const auto& texts : c.pages) {
        auto* page = new wxPanel(book);
        auto& labels = pages.emplace_back();
        for (const std::string& text : texts)
          labels.push_back(new wxStaticText(page, wxID_ANY, vt::to_wx(text)));
        book->AddPage(page, "Page");
      }
    }
    vt::apply_mnemonics_to_window(panel);
    for (std::size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(label_of(buttons[i]), c.labelled_buttons[i]);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      for (std::size_t i = 0; i < pages[p].size(); ++i)
        EXPECT_EQ(label_of(pages[p][i]), c.labelled_pages[p][i]) << "page " << p + 1;
    }
    panel->Destroy();
  }
}

TEST_F(AccessibleControlsTest, KeysAreDistinctPerParentAcrossEveryLabelledKind) {
  auto* box = new wxStaticBox(panel_, wxID_ANY, "Playback");
  std::vector<wxWindow*> first = {
      box,
      new wxStaticText(panel_, wxID_ANY, "Position"),
      new wxButton(panel_, wxID_ANY, "Play"),
      new wxCheckBox(panel_, wxID_ANY, "Pause at end"),
      new wxRadioButton(panel_, wxID_ANY, "Play audio only"),
      new wxButton(panel_, wxID_ANY, "Previous"),
      new wxButton(panel_, wxID_ANY, "Already &marked"),
  };
  auto* other = new wxPanel(panel_);
  auto* other_play = new wxButton(other, wxID_ANY, "Play");
  vt::apply_mnemonics_to_window(frame_);

  std::set<std::string> keys;
  for (wxWindow* window : first) {
    const std::string key = marked_key(label_of(window));
    ASSERT_FALSE(key.empty()) << label_of(window);
    EXPECT_TRUE(keys.insert(key).second) << "key " << key << " twice, at " << label_of(window);
  }
  EXPECT_EQ(label_of(first.back()), "Already &marked");
  // Another parent is another scope: its own "Play" may take p again.
  EXPECT_EQ(label_of(other_play), "&Play");
}

TEST_F(AccessibleControlsTest, ControlsInStaticBoxesShareTheKeysOfTheBoxesParent) {
  // A box only frames a group of the panel: its buttons are reached by the panel's keys.
  auto* docs = new wxStaticBox(panel_, wxID_ANY, "Documents");
  auto* open_docs = new wxButton(docs, wxID_ANY, "Open");
  auto* links = new wxStaticBox(panel_, wxID_ANY, "Links");
  auto* open_link = new wxButton(links, wxID_ANY, "Open");
  auto* title = new wxStaticText(panel_, wxID_ANY, "Documents and links");
  vt::apply_mnemonics_to_window(frame_);
  std::set<std::string> keys;
  for (wxWindow* window :
       {static_cast<wxWindow*>(docs), static_cast<wxWindow*>(open_docs), static_cast<wxWindow*>(links),
        static_cast<wxWindow*>(open_link), static_cast<wxWindow*>(title)}) {
    const std::string key = marked_key(label_of(window));
    ASSERT_FALSE(key.empty()) << label_of(window);
    EXPECT_TRUE(keys.insert(key).second) << "key " << key << " twice, at " << label_of(window);
  }
}

TEST_F(AccessibleControlsTest, KeysThatAlreadyAnswerInTheWindowAreTakenBeforeLabelsPick) {
  auto* bar = new wxMenuBar;
  auto* file = new wxMenu;
  file->Append(wxID_ANY, "Export\tAlt+X");
  file->Append(wxID_ANY, "Quit\tCtrl+Q");
  bar->Append(file, "File");  // not labelled yet: it is about to get f
  bar->Append(new wxMenu, "&Help");
  frame_->SetMenuBar(bar);
  wxAcceleratorEntry entries[2];
  entries[0].Set(wxACCEL_ALT, 'O', wxID_HIGHEST + 1);
  entries[1].Set(wxACCEL_CTRL, 'T', wxID_HIGHEST + 2);
  frame_->SetAcceleratorTable(wxAcceleratorTable(2, entries));
  EXPECT_EQ(vt::window_wide_keys(frame_), (vt::UsedKeys{"f", "h", "o", "x"}));

  auto* filter = new wxStaticText(panel_, wxID_ANY, "Filter");
  auto* hold = new wxButton(panel_, wxID_ANY, "Hold");
  auto* ox = new wxButton(panel_, wxID_ANY, "Ox");
  auto* total = new wxButton(panel_, wxID_ANY, "Total");
  auto* list = new wxDataViewCtrl(panel_, wxID_ANY);
  vt::set_accessible_name(list, "Queue", "list");  // announced as "Queue Alt+q"
  auto* quit = new wxButton(panel_, wxID_ANY, "Quit");
  auto* other = new wxPanel(panel_);
  auto* other_quit = new wxButton(other, wxID_ANY, "Quit");
  vt::apply_mnemonics_to_window(frame_);

  EXPECT_EQ(vt::platform::bound_mnemonic(list), "q");
  EXPECT_EQ(label_of(other_quit), "Q&uit") << "the list's key is taken in the whole window";
  EXPECT_EQ(label_of(quit), "Qu&it") << "and a nested panel's label, shown with it, takes another";
  EXPECT_EQ(label_of(total), "&Total") << "Ctrl keys take no Alt key";
  EXPECT_EQ(label_of(ox), "Ox") << "o and x answer elsewhere in the window";
  EXPECT_EQ(label_of(hold), "Ho&ld");
  EXPECT_EQ(label_of(filter), "Filt&er") << "Alt+F opens the File menu; i, l and t are taken";
  vt::apply_mnemonics_to_menubar(bar);
  EXPECT_EQ(vt::from_wx(bar->GetMenuLabel(0)), "&File");

  vt::platform::bind_mnemonic(list, "");
  EXPECT_EQ(vt::platform::bound_mnemonic(list), "");
}

TEST_F(AccessibleControlsTest, AltKeysOnITakenInTheWindowStayTakenUnderATurkishCLocale) {
  // A Turkish C locale (the toolkit sets one for Turkish where the system has it) leaves "I" and
  // "i" alone in the C library's case mapping; Alt+I is still the key i.
  vt::test::ScopedCLocale turkish("tr_TR.UTF-8");
  ASSERT_TRUE(turkish.ok()) << turkish.error();
  auto* bar = new wxMenuBar;
  auto* edit = new wxMenu;
  edit->Append(wxID_ANY, "Information\tAlt+I");
  bar->Append(edit, "&Edit");
  frame_->SetMenuBar(bar);
  wxAcceleratorEntry entries[1];
  entries[0].Set(wxACCEL_ALT, 'K', wxID_HIGHEST + 1);
  frame_->SetAcceleratorTable(wxAcceleratorTable(1, entries));
  EXPECT_EQ(vt::window_wide_keys(frame_), (vt::UsedKeys{"e", "i", "k"}));

  auto* info = new wxButton(panel_, wxID_ANY, "Info");
  vt::apply_mnemonics_to_window(frame_);
  EXPECT_EQ(label_of(info), "I&nfo") << "Alt+I opens the menu item";
}

TEST_F(AccessibleControlsTest, AnAltShortcutTakesTheLetterOnItsKeyWhereTheKeyboardDoesNotTypeItsOwn) {
  // The frame's shortcuts are matched by the key pressed: on the Arabic keyboard the key of F
  // types ب, on AZERTY the key of 2 types é (and 2 with Shift). Alt and that letter runs the
  // shortcut, so no label may take it.
  wxAcceleratorEntry entries[3];
  entries[0].Set(wxACCEL_ALT, 'F', wxID_HIGHEST + 1);
  entries[1].Set(wxACCEL_ALT, 'R', wxID_HIGHEST + 2);
  entries[2].Set(wxACCEL_ALT, '2', wxID_HIGHEST + 3);
  frame_->SetAcceleratorTable(wxAcceleratorTable(3, entries));
  struct Case {
    const char* language;
    vt::UsedKeys keys;
    const char* label;
    const char* labelled;
  };
  const Case cases[] = {
      {"en", {"f", "r", "2"}, "Far", "F&ar"},
      {"es", {"f", "r", "2"}, "Far", "F&ar"},
      {"tr", {"f", "r", "2"}, "Far", "F&ar"},
      {"fr", {"f", "r", "2", "\u00e9"}, "\u00c9t\u00e9", "\u00c9&t\u00e9"},
      {"ar", {"f", "\u0628", "r", "\u0642", "2"}, "\u0628\u062d\u062b", "\u0628&\u062d\u062b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(vt::set_language(c.language));
    vt::reset_mnemonic_cache_for_testing();
    EXPECT_EQ(vt::window_wide_keys(frame_), c.keys);
    auto* button = new wxButton(panel_, wxID_ANY, vt::to_wx(c.label));
    vt::apply_mnemonics_to_window(frame_);
    EXPECT_EQ(label_of(button), c.labelled);
    button->Destroy();
  }
  ASSERT_TRUE(vt::set_language("en"));
}

TEST_F(AccessibleControlsTest, MenusGetDistinctKeysAndSubmenusTheirOwn) {
  wxMenu menu;
  menu.Append(wxID_ANY, "Play");
  menu.Append(wxID_ANY, "Play audio");
  menu.AppendSeparator();
  menu.Append(wxID_ANY, "Copy link\tCtrl+C");
  auto* submenu = new wxMenu;
  submenu->Append(wxID_ANY, "Playlist one");
  submenu->Append(wxID_ANY, "Other");
  menu.AppendSubMenu(submenu, "Add to playlist");
  vt::apply_mnemonics_to_menu(&menu);

  std::vector<std::string> labels;
  for (wxMenuItem* item : menu.GetMenuItems()) {
    if (!item->IsSeparator()) labels.push_back(vt::from_wx(item->GetItemLabel()));
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{"&Play", "P&lay audio", "&Copy link\tCtrl+C", "&Add to playlist"}));
  EXPECT_EQ(vt::from_wx(submenu->FindItemByPosition(0)->GetItemLabel()), "&Playlist one");
  EXPECT_EQ(vt::from_wx(submenu->FindItemByPosition(1)->GetItemLabel()), "&Other");
  vt::apply_mnemonics_to_menu(nullptr);
}

TEST_F(AccessibleControlsTest, MenuBarTitlesTakeDistinctKeys) {
  auto* bar = new wxMenuBar;
  auto* playback = new wxMenu;
  playback->Append(wxID_ANY, "Pause");
  playback->Append(wxID_ANY, "Previous");
  bar->Append(playback, "Playback");
  bar->Append(new wxMenu, "Player");
  vt::apply_mnemonics_to_menubar(bar);
  frame_->SetMenuBar(bar);
  EXPECT_EQ(vt::from_wx(bar->GetMenuLabel(0)), "&Playback");
  EXPECT_EQ(vt::from_wx(bar->GetMenuLabel(1)), "P&layer") << "Alt+P opens Playback";
  EXPECT_EQ(vt::from_wx(playback->FindItemByPosition(0)->GetItemLabel()), "&Pause");
  EXPECT_EQ(vt::from_wx(playback->FindItemByPosition(1)->GetItemLabel()), "P&revious");
}

TEST_F(AccessibleControlsTest, AccessibleNamesReachTheWindowAndTheScreenReader) {
  auto* label = new wxStaticText(panel_, wxID_ANY, "&Results");
  auto* list = new wxDataViewCtrl(panel_, wxID_ANY);
  auto* field = new wxTextCtrl(panel_, wxID_ANY);
  auto* notes = new wxTextCtrl(panel_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);

  EXPECT_EQ(vt::label_control(label, list, "list"), list);
  EXPECT_EQ(vt::from_wx(list->GetName()), "Results Alt+r");
  // The table inside the scrolled window carries the name, not only the scroll pane.
  EXPECT_EQ(vt::platform::native_accessible_name(list), "Results Alt+r");

  vt::label_control(label, field);
  EXPECT_EQ(vt::from_wx(field->GetName()), "Results");
  label->SetLabel("Changed later");
  EXPECT_EQ(vt::from_wx(field->GetName()), "Results");

  vt::set_accessible_name(notes, "Comment text");
  EXPECT_EQ(vt::platform::native_accessible_name(notes), "Comment text");
  vt::set_accessible_name(notes, "");
  EXPECT_EQ(vt::from_wx(notes->GetName()), "");
  vt::set_accessible_name(notes, "", "list");
  EXPECT_EQ(vt::from_wx(notes->GetName()), "");

  EXPECT_EQ(vt::label_control("Given text & more", field), field);
  EXPECT_EQ(vt::from_wx(field->GetName()), "Given text & more");
  vt::set_accessible_name(nullptr, "nothing");
  EXPECT_EQ(vt::label_control(label, static_cast<wxWindow*>(nullptr)), nullptr);
}

// A heading over a view in a scrolled window gives the view its key: the view answers it alone
// and says it in its name, the heading shows its text as it is and reads as the view does, so
// a screen reader that names the view by its heading says the key (once, where the two agree).
TEST_F(AccessibleControlsTest, AHeadingHandsItsKeyToTheViewItNamesAndReadsAsTheView) {
  struct Case {
    const char* heading;
    const char* name;  // the view's own name, when it has one
    const char* shown;
    const char* key;
    const char* view_reads;
    const char* heading_reads;
  };
  const Case cases[] = {
      {"&Tom && Jerry", "", "Tom & Jerry", "t", "Tom & Jerry Alt+t", "Tom & Jerry Alt+t"},
      {"Recently &played", "Playback history", "Recently played", "p", "Playback history Alt+p",
       "Recently played"},
  };
  for (const Case& c : cases) {
    auto* heading = new wxStaticText(panel_, wxID_ANY, c.heading);
    auto* view = new wxTextCtrl(panel_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    vt::hand_label_key_to_view(heading, view, c.name);
    EXPECT_EQ(vt::platform::native_accessible_name(view), c.view_reads) << c.heading;
    EXPECT_EQ(vt::platform::bound_mnemonic(view), c.key) << c.heading;
    EXPECT_EQ(vt::from_wx(heading->GetLabelText()), c.shown) << c.heading;
    EXPECT_EQ(vt::test::label_own_alt_key(heading), "") << c.heading << ": the heading answers the key too";
    EXPECT_EQ(vt::platform::native_accessible_name(heading), c.heading_reads) << c.heading;
  }
}

TEST_F(AccessibleControlsTest, StockLabelsComeWithoutMarkersAndFollowTheToolkitLanguage) {
  EXPECT_EQ(vt::stock_label(wxID_CANCEL), "Cancel");
  EXPECT_EQ(vt::stock_label(wxID_OK), "OK");
  EXPECT_EQ(vt::stock_label(wxID_APPLY), "Apply");
  EXPECT_EQ(vt::stock_label(wxID_HIGHEST + 17), "");

  // The toolkit's catalogue alone, without the one the program's English locale holds.
  wxTranslations::Set(nullptr);
  auto* translations = new wxTranslations;
  wxTranslations::Set(translations);
  translations->SetLanguage("de");
  ASSERT_TRUE(translations->AddStdCatalog()) << "the toolkit's catalogues (wx3.2-i18n) are missing";
  EXPECT_EQ(vt::stock_label(wxID_CANCEL), "Abbrechen");
  EXPECT_EQ(vt::stock_label(wxID_CLOSE), "Schließen");
  wxTranslations::Set(nullptr);
}

TEST_F(AccessibleControlsTest, LivenessOfWindowsAndCallbackTargets) {
  auto* button = new wxButton(panel_, wxID_ANY, "Live");
  wxWeakRef<wxButton> weak(button);
  vt::TargetedCallback<void()> bound{[] {}, vt::CallbackTarget(button)};
  EXPECT_TRUE(vt::is_window_alive(button));
  EXPECT_TRUE(vt::is_window_alive(weak));
  EXPECT_TRUE(vt::is_callback_target_alive(bound));
  EXPECT_FALSE(vt::is_window_alive(static_cast<wxObject*>(nullptr)));

  // During its destroy event a window still has its widget, but is being deleted.
  bool alive_while_deleted = true;
  bool callback_alive_while_deleted = true;
  button->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == button) {
      alive_while_deleted = vt::is_window_alive(button);
      callback_alive_while_deleted = vt::is_callback_target_alive(bound);
    }
    event.Skip();
  });
  button->Destroy();
  EXPECT_FALSE(alive_while_deleted);
  EXPECT_FALSE(callback_alive_while_deleted);
  EXPECT_FALSE(vt::is_window_alive(weak));
  EXPECT_FALSE(vt::is_callback_target_alive(bound));

  // A window object whose widget was never created.
  std::unique_ptr<wxButton> uncreated(new wxButton());
  EXPECT_FALSE(vt::is_window_alive(uncreated.get()));

  // Objects that are not windows, and callbacks with no object.
  wxMenu not_a_window;
  EXPECT_TRUE(vt::is_window_alive(&not_a_window));
  EXPECT_TRUE(vt::is_callback_target_alive(vt::TargetedCallback<void()>{[] {}, {}}));
  EXPECT_FALSE(vt::is_callback_target_alive(vt::TargetedCallback<void()>{}));
  auto owner = std::make_shared<int>(7);
  vt::TargetedCallback<void(int)> on_object{[](int) {}, vt::CallbackTarget(owner)};
  EXPECT_TRUE(vt::is_callback_target_alive(on_object));
  owner.reset();
  EXPECT_FALSE(vt::is_callback_target_alive(on_object));
}

TEST_F(AccessibleControlsTest, ReadOnlyTextKeepsItsStyleAndTheTabOrder) {
  auto* plain = new vt::FocusableReadOnlyTextCtrl(panel_, wxID_ANY, "shown value");
  auto* multi = new vt::FocusableReadOnlyTextCtrl(panel_, wxID_ANY, "line one\nline two", wxDefaultPosition,
                                                  wxDefaultSize, wxTE_MULTILINE);
  EXPECT_FALSE(plain->IsEditable());
  EXPECT_TRUE(plain->HasFlag(wxTE_READONLY));
  EXPECT_TRUE(multi->IsMultiLine());
  EXPECT_FALSE(multi->IsEditable());
  EXPECT_TRUE(plain->AcceptsFocusFromKeyboard());
  EXPECT_TRUE(plain->CanAcceptFocusFromKeyboard());
}

}  // namespace
