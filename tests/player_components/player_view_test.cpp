// SPDX-License-Identifier: MIT
// The player window's view under Xvfb: the six menus in their order with their items,
// separators and labels, menu items running their actions, the key handler consuming what it
// runs, the window title and full screen, and the go-to-time dialog driven as a user drives it.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <map>
#include <set>

#include "core/translations.h"
#include "fake_mpv.h"
#include "player_components/go_to_time_dialog.h"
#include "player_components/player_window.h"
#include "player_components/view_builder.h"
#include "recording_controllers.h"
#include "support/gui_support.h"
#include "support/player_main_window.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"
#include "utils/unicode_text.h"

namespace {

using vt::player::ControllerSlot;
using vt::player::GoToTimeDialog;
using vt::player::PlayerCore;
using vt::player::YoutubePlayerBase;

using MainWindowStandIn = vt::test::PlayerMainWindowStandIn;

// Each test opens windows through open(), drives them with choose(), press() or direct calls on
// the player, then compares journal_, spoken_ or the fake core with what it expects. GoogleTest
// builds a new fixture object per test, so no recording carries over. The windows hold pointers
// and callbacks into this object, so they have to be gone before its members are destroyed;
// TearDown() sees to that.
class PlayerViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& window : open_) {
      // The weak reference turns null when a test has already had its window destroyed, so no
      // window is destroyed twice.
      if (window) window->Destroy();
    }
    // Destroy() on a top-level window only queues the deletion; wx carries it out when the event
    // loop gets its turn.
    vt::test::run_event_loop_for(std::chrono::milliseconds(20));
    vt::wait_for_spawned_threads(std::chrono::seconds(5));
  }
  /// A window with recording controllers but the program's own view, keys and (when asked)
  /// transport controls, on a recording core whose writes read back.
  YoutubePlayerBase* open(bool real_controls = false, wxWindow* parent = nullptr) {
    vt::player::PlayerDependencies deps;
    deps.parent_frame = &main_;
    deps.parent_window = parent;
    // Text and interrupt flag are pushed together, so spoken_[i] and interrupts_[i] describe the
    // same announcement.
    deps.speak_callback = [this](const std::string& text, bool interrupt) {
      spoken_.push_back(text);
      interrupts_.push_back(interrupt);
    };
    deps.playlist_manager = nullptr;
    deps.data_manager = nullptr;
    deps.player_settings = settings_;
    // Only an address is handed over. Behind it lie plain bytes and no object, so a test whose
    // actions call the sign-in manager cannot use this fixture as it stands.
    deps.auth_manager = reinterpret_cast<vt::services::YouTubeAuthManager*>(unused_);  // never used
    vt::player::PlayerWindowOptions options;
    options.factories = vt::test::recording_controller_factories(journal_);
    // An empty entry leaves the slot to the program's own controller. press() therefore meets the
    // real key handling, while the controllers that the keys call still write to the journal.
    options.factories[static_cast<std::size_t>(ControllerSlot::KeyController)] = {};
    // With the real transport controls, seeks and volume changes go to layer_->core instead of the
    // journal, so tests that pass true look at the core's commands and properties.
    if (real_controls) options.factories[static_cast<std::size_t>(ControllerSlot::PlaybackControls)] = {};
    options.mpv_layer = layer_;
    options.backend_config.warning = [](std::string_view) {};
    options.backend_config.audio_output_chain = "null";
    options.dispatcher = dispatcher_;
    auto* window = YoutubePlayerBase::create(deps, std::move(options));
    // Registered before the window is shown, so TearDown() finds it even when a later step of the
    // test fails.
    open_.emplace_back(window);
    vt::player::show_player_window(*window);  // the menus come with the shown window
    layer_->core->options_are_properties = true;
    // Cleared last, since tests compare the whole journal and calls made while building and
    // showing the window would otherwise stand in front of theirs.
    journal_->clear();
    return window;
  }
  /// Chooses the item labelled with `label_key`'s text in the menu titled `title_key`'s text.
  static void choose(YoutubePlayerBase* window, const char* title_key, const char* label_key) {
    wxMenuBar* bar = window->GetMenuBar();
    // FindMenu() compares titles without their mnemonics, so the plain translation finds a menu
    // whose label carries an ampersand.
    const int menu_index = bar->FindMenu(vt::to_wx(vt::_(title_key)));
    // A fatal assertion returns from choose() alone, which is why the function returns void. The
    // calling test is marked as failed but runs on.
    ASSERT_NE(menu_index, wxNOT_FOUND) << title_key;
    wxMenu* menu = bar->GetMenu(static_cast<std::size_t>(menu_index));
    for (wxMenuItem* item : menu->GetMenuItems()) {
      // The comparison is on bare text: GetItemLabelText() drops the ampersand and the key text
      // after the tab, and the remaining markers are stripped before the translation is compared.
      if (item->IsSeparator() ||
          vt::strip_mnemonic_markers(vt::from_wx(item->GetItemLabelText())) != vt::_(label_key))
        continue;
      wxCommandEvent event(wxEVT_MENU, item->GetId());
      event.SetEventObject(window);
      // ProcessEvent() runs the handler before it returns, so the caller can read the journal
      // right after choose() without turning the event loop.
      window->GetEventHandler()->ProcessEvent(event);
      return;
    }
    FAIL() << label_key << " is not in " << title_key;
  }
  /// Offers `key_code` with `modifiers` to the window's char hook; true when it was consumed.
  static bool press(YoutubePlayerBase* window, int key_code, int modifiers = wxMOD_NONE) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key_code;
    // No key of the display behind it (the toolkit's constructor leaves these unset).
    event.m_rawCode = 0;
    event.m_rawFlags = 0;
    // Each modifier is tested as a bit of its own, so a caller may combine them, as in
    // wxMOD_CONTROL | wxMOD_SHIFT.
    event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
    event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
    event.SetAltDown((modifiers & wxMOD_ALT) != 0);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
    // A wx handler passes an event on by calling Skip(), so an event left unskipped was kept. The
    // flag starts out unset, so the answer has a meaning only for a window that has a char hook
    // handler bound.
    return !event.GetSkipped();
  }

  // Shared with the controllers that the recording factories make; they write to it and the tests
  // read it.
  std::shared_ptr<vt::test::ControllerJournal> journal_ = std::make_shared<vt::test::ControllerJournal>();
  std::shared_ptr<vt::test::FakeMpvLayer> layer_ = std::make_shared<vt::test::FakeMpvLayer>();
  // Holds posted work until a test calls run_pending(), so a test decides when the deferred part
  // of an action happens.
  std::shared_ptr<vt::QueueDispatcher> dispatcher_ = std::make_shared<vt::QueueDispatcher>();
  // The window gets this same object, so a change made after open() counts for the next action.
  std::shared_ptr<vt::PlayerSettings> settings_ = std::make_shared<vt::PlayerSettings>();
  MainWindowStandIn main_;
  // Stands for the sign-in manager these tests never reach.
  alignas(std::max_align_t) unsigned char unused_[64] = {};
  std::vector<std::string> spoken_;
  std::vector<bool> interrupts_;
  // Weak, because wx owns the windows and may delete them at any turn of the event loop.
  std::vector<wxWeakRef<YoutubePlayerBase>> open_;
};

// Walks the bar once to count entries and collect labels, checks single labels from that
// collection, then labels the whole bar again and expects no difference. The counts have to be
// adapted when a menu gains or loses an entry.
TEST_F(PlayerViewTest, TheBarHoldsSixMenusInOrderWithTheirItemsSeparatorsAndKeys) {
  YoutubePlayerBase* window = open();
  wxMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  struct Expected {
    const char* title;
    std::size_t items;
    std::size_t separators;
  };
  // Items and separators are counted apart: the first menu has 10 items and 3 separators, so 13
  // entries in all. The order of the rows is the order of the menus on the bar.
  const Expected expected[] = {{"menu_media", 10, 3},    {"menu_playback", 9, 1}, {"menu_audio", 8, 2},
                               {"menu_subtitles", 3, 0}, {"menu_lyrics", 1, 0},   {"menu_options", 5, 1}};
  // Fatal, because the loop below uses one index for both the table and the bar.
  ASSERT_EQ(bar->GetMenuCount(), std::size(expected));
  std::map<std::string, std::string> labels;  // label text -> whole label
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(vt::from_wx(bar->GetMenuLabelText(i)), vt::_(expected[i].title)) << i;
    // GetMenuLabel() keeps the ampersand that GetMenuLabelText() removes, so the mnemonic has to
    // be looked for here.
    EXPECT_NE(vt::from_wx(bar->GetMenuLabel(i)).find('&'), std::string::npos)
        << "an Alt key for " << expected[i].title;
    std::size_t items = 0, separators = 0;
    for (wxMenuItem* item : bar->GetMenu(i)->GetMenuItems()) {
      if (item->IsSeparator()) {
        ++separators;
        continue;
      }
      ++items;
      EXPECT_FALSE(item->IsCheckable()) << vt::from_wx(item->GetItemLabel());
      // One map serves all menus, with the bare text as its key, so two items with the same text
      // would leave only the later one's label.
      labels[vt::strip_mnemonic_markers(vt::from_wx(item->GetItemLabelText()))] =
          vt::from_wx(item->GetItemLabel());
    }
    EXPECT_EQ(items, expected[i].items) << expected[i].title;
    EXPECT_EQ(separators, expected[i].separators) << expected[i].title;
  }
  // The Playback menu's one separator stands between previous track and restart.
  wxMenu* playback = bar->GetMenu(1);
  // Positions start at zero and count separators too, so position 3 is the fourth entry, after
  // three items.
  EXPECT_TRUE(playback->FindItemByPosition(3)->IsSeparator());
  // wx writes an accelerator behind a tab in the label, so a label without a tab has no key. at()
  // throws for a text that no menu holds, which GoogleTest reports as a failure.
  for (const char* key :
       {"menu_add_to_playlist", "interaction_like", "interaction_dislike", "interaction_remove_rating"})
    EXPECT_EQ(labels.at(vt::_(key)).find('\t'), std::string::npos) << key << " has no key";
  const std::string reset = labels.at(vt::_("menu_reset_speed"));
  // The C++ literal is two characters long, a tab and one backslash, so the last two characters of
  // the label are compared.
  EXPECT_EQ(reset.substr(reset.size() - 2), "\t\\") << "a tab and one backslash";
  // The part from the tab onward is compared, tab included. Without a tab, find() gives npos and
  // substr() throws, so a lost key cannot pass unnoticed.
  EXPECT_EQ(labels.at(vt::_("menu_seek_backward_long"))
                .substr(labels.at(vt::_("menu_seek_backward_long")).find('\t')),
            "\tShift+Left")
      << "mnemonics leave the key text alone";
  EXPECT_EQ(labels.at(vt::_("menu_close_player")).substr(labels.at(vt::_("menu_close_player")).find('\t')),
            "\tEsc");
  // Each item has its Alt key from the start, distinct within its menu: labelling the bar as a
  // whole changes no title and no item.
  auto all_labels = [bar] {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
      all.push_back(vt::from_wx(bar->GetMenuLabel(i)));
      // Begins empty for each menu: the same letter may serve in two menus but not twice in one.
      std::set<std::string> keys;
      for (wxMenuItem* item : bar->GetMenu(i)->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        all.push_back(vt::from_wx(item->GetItemLabel()));
        EXPECT_NE(all.back().find('&'), std::string::npos) << all.back() << " has no Alt key";
        // insert() reports false in second when the key is already in the set.
        EXPECT_TRUE(keys.insert(vt::mnemonic_key(all.back())).second)
            << all.back() << " repeats a key of its menu";
      }
    }
    return all;
  };
  // Taken before the bar is labelled again. Both calls of all_labels() run its checks, so the
  // second result is tested for distinct keys as well.
  const std::vector<std::string> built = all_labels();
  vt::apply_mnemonics_to_menubar(bar);
  EXPECT_EQ(all_labels(), built);
}

TEST_F(PlayerViewTest, InArabicOpenOnYoutubeTakesAnArabicLetter) {
  // The Arabic keyboard types no Latin letter: "فتح في YouTube" takes one of its Arabic ones.
  ASSERT_TRUE(vt::set_language("ar"));
  // Puts English back when the test's scope ends, also when an ASSERT leaves early; the chosen
  // language would otherwise stay in force for the tests that follow in this process.
  struct English {
    ~English() { (void)vt::set_language("en"); }
  } back_to_english;
  // Comes after the language change and before open() builds the menus, so that no mnemonic cached
  // earlier is used for the Arabic labels.
  vt::reset_mnemonic_cache_for_testing();
  YoutubePlayerBase* window = open();
  wxMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> found;
  for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
    for (wxMenuItem* item : bar->GetMenu(i)->GetMenuItems()) {
      if (!item->IsSeparator() &&
          vt::strip_mnemonic_markers(vt::from_wx(item->GetItemLabelText())) == vt::_("menu_open_on_youtube"))
        found.push_back(vt::from_wx(item->GetItemLabel()));
    }
  }
  ASSERT_EQ(found.size(), 1u);
  // Converted to code points so that size() counts letters: an Arabic letter takes two bytes in
  // UTF-8 but is one char32_t.
  const std::u32string key = vt::unicode::to_u32(vt::mnemonic_key(found.front()));
  ASSERT_EQ(key.size(), 1u) << found.front();
  // These bounds are the Unicode block Arabic. A Latin Y, 0x59, lies far below it and fails.
  EXPECT_TRUE(key.front() >= 0x0600 && key.front() <= 0x06FF) << found.front();
}

TEST_F(PlayerViewTest, MenuItemsRunTheirActionsWithTheSettingsOfTheMoment) {
  YoutubePlayerBase* window = open();
  window->player().state.is_loading = true;  // the menus are not gated
  choose(window, "menu_playback", "menu_seek_forward");
  // Changed while the menus already exist. The next seeks are journaled with 9 and -9, which shows
  // that an item reads the step when it runs, not when the menu is built.
  settings_->seek_step_short = 9;
  choose(window, "menu_playback", "menu_seek_forward");
  choose(window, "menu_playback", "menu_seek_backward");
  choose(window, "menu_media", "interaction_remove_rating");
  choose(window, "menu_audio", "menu_speed_down");
  choose(window, "menu_subtitles", "menu_cycle_subtitle_track");
  choose(window, "menu_lyrics", "menu_show_lyrics");
  choose(window, "menu_options", "menu_player_status");
  // Taken from fresh default settings, so the expectation follows a changed default.
  const std::string default_step = std::to_string(vt::PlayerSettings{}.seek_step_short);
  EXPECT_EQ(journal_->copy(),
            (std::vector<std::string>{
                "playback_controls.seek_relative(" + default_step + ")", "playback_controls.seek_relative(9)",
                "playback_controls.seek_relative(-9)", "interaction_controller.rate_current_video(none)",
                "playback_controls.change_speed(-0.25)", "subtitle_manager.cycle_track()",
                "lyrics_manager.show_lyrics_dialog()", "status_reporter.speak()"}));
}

TEST_F(PlayerViewTest, TheKeyHandlerConsumesWhatItRunsAndRefusesKeysWhileLoading) {
  YoutubePlayerBase* window = open();
  EXPECT_TRUE(press(window, WXK_SPACE));
  // A digit jumps to ten times its value in percent, so 5 becomes 50.
  EXPECT_TRUE(press(window, '5'));
  EXPECT_TRUE(press(window, WXK_RIGHT, wxMOD_SHIFT));
  EXPECT_TRUE(press(window, 'B', wxMOD_CONTROL));
  EXPECT_FALSE(press(window, 'L', wxMOD_CONTROL)) << "passed on";
  EXPECT_FALSE(press(window, 'M', wxMOD_ALT)) << "left to the menu mnemonics";
  EXPECT_EQ(
      journal_->copy(),
      (std::vector<std::string>{
          "playback_controls.toggle_play_pause()", "playback_controls.jump_to_percentage(50)",
          "playback_controls.seek_relative(" + std::to_string(vt::PlayerSettings{}.seek_step_long) + ")",
          "bookmark_controller.show_dialog()"}));

  // A failing plain-key action passes the key on; a failing Ctrl action keeps it.
  journal_->failing = {"playback_controls.toggle_mute()", "bookmark_controller.show_dialog()"};
  EXPECT_FALSE(press(window, 'M'));
  // The same kind of failure as the line before, with the opposite answer: a Ctrl combination
  // stays consumed even though its action failed.
  EXPECT_TRUE(press(window, 'B', wxMOD_CONTROL));
  journal_->failing.clear();

  journal_->clear();
  window->player().state.is_loading = true;
  // Consumed although nothing runs: the refusal is spoken, and the journal below has no entry for
  // Space.
  EXPECT_TRUE(press(window, WXK_SPACE));
  EXPECT_FALSE(press(window, WXK_CONTROL, wxMOD_CONTROL));
  EXPECT_FALSE(press(window, WXK_TAB));
  EXPECT_FALSE(press(window, 'M', wxMOD_ALT));
  // F6 is let through during loading, so the audio device dialog is the journal's one entry.
  EXPECT_TRUE(press(window, WXK_F6));
  EXPECT_EQ(spoken_, std::vector<std::string>{vt::_("player_not_ready")}) << "only Space was refused";
  EXPECT_EQ(journal_->copy(), std::vector<std::string>{"audio_device_controller.show_dialog()"});
}

TEST_F(PlayerViewTest, NoKeyOrCommandOfThePlayerReachesTheMainWindow) {
  // The main window's shortcuts act on its own selected row and page: what the player passes
  // on is for its own menus.
  auto* main_window = new wxFrame(nullptr, wxID_ANY, "main window");
  std::vector<std::string> reached;
  // Records the key and skips it, so the observer itself does not change the key's further course.
  main_window->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
    reached.push_back("key " + std::to_string(event.GetKeyCode()));
    event.Skip();
  });
  main_window->Bind(wxEVT_MENU, [&](wxCommandEvent& event) {
    reached.push_back("command " + std::to_string(event.GetId()));
  });
  // The player becomes a wx child of the main window. wx hands unhandled command events on to the
  // parent, so without a stop in the player the handlers above would record them.
  YoutubePlayerBase* window = open(false, main_window);
  // Two things are needed together: the key is reported as passed on, and still nothing turns up
  // in reached.
  for (const char key : {'L', 'D', 'U', 'F', '1', '9'}) EXPECT_FALSE(press(window, key, wxMOD_ALT)) << key;
  for (const char key : {'D', 'Q', 'L'}) EXPECT_FALSE(press(window, key, wxMOD_CONTROL)) << key;
  // A newly reserved id belongs to no menu item, so the player has no handler of its own for this
  // command.
  wxCommandEvent command(wxEVT_MENU, wxWindow::NewControlId());
  command.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(command);
  EXPECT_EQ(reached, std::vector<std::string>{});
  EXPECT_EQ(journal_->copy(), std::vector<std::string>{}) << "none of them is the player's";
  // The child goes first, and the loop turns once so that it is really deleted before its parent
  // is destroyed.
  window->Destroy();
  vt::test::run_event_loop_for(std::chrono::milliseconds(20));
  main_window->Destroy();
}

TEST_F(PlayerViewTest, TheTitleFollowsTheTrackButNeverAPlaceholder) {
  YoutubePlayerBase* window = open();
  PlayerCore& player = window->player();
  auto& state = player.state;
  state.mpv_resolved_title.set("Resolved");
  state.current_video_id.set("abc");
  // Three texts count as placeholders: the fixed English one, its translation, and the title made
  // from the current video's own id. For each, the title resolved by mpv is shown instead.
  for (const std::string& placeholder :
       {std::string("Streaming Media"), vt::_("streaming_media"),
        vt::_("player_video_id_title", {{"video_id", std::string("abc")}})}) {
    state.current_title.set(placeholder);
    EXPECT_EQ(player.get_display_title(), "Resolved") << placeholder;
  }
  // Same pattern with another id. Since the id is not the current abc, the text is shown as it
  // stands.
  state.current_title.set(vt::_("player_video_id_title", {{"video_id", std::string("other")}}));
  EXPECT_EQ(player.get_display_title(), state.current_title.get())
      << "another video's placeholder is a title";
  state.current_title.set("Real title");
  EXPECT_EQ(player.get_display_title(), "Real title");

  // Leaves nothing to show: no id, a placeholder made from an empty id, and an empty resolved
  // title. The loading text is the last resort.
  state.current_video_id.set(std::nullopt);
  state.current_title.set(vt::_("player_video_id_title", {{"video_id", std::string()}}));
  state.mpv_resolved_title.set("");
  EXPECT_EQ(player.get_display_title(), vt::_("player_loading_media"));
  // get_display_title() only works the title out; this call writes it to the window.
  player.update_display_title();
  EXPECT_EQ(vt::from_wx(window->GetTitle()),
            vt::_("player_window_title_with_track", {{"title", vt::_("player_loading_media")}}));

  state.current_title.set("Later");
  state.is_closing = true;
  player.update_display_title();
  EXPECT_NE(vt::from_wx(window->GetTitle()).find(vt::_("player_loading_media")), std::string::npos)
      << "a closing window keeps its title";
  // Put back so that TearDown() deals with a window in its ordinary state.
  state.is_closing = false;
}

TEST_F(PlayerViewTest, FullScreenTogglesAndIsAnnouncedWithoutInterrupting) {
  YoutubePlayerBase* window = open();
  window->Show();
  window->player().toggle_fullscreen();
  EXPECT_TRUE(window->IsFullScreen());
  window->player().toggle_fullscreen();
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_EQ(spoken_,
            (std::vector<std::string>{vt::_("player_fullscreen_on"), vt::_("player_fullscreen_off")}));
  EXPECT_EQ(interrupts_, (std::vector<bool>{false, false}));
}

/// Plays the user in the next go-to-time dialog: types `text` and presses Go, or Close when
/// `text` is none. Records the field's first value and whether its prompt comes right before it.
struct GoToTimeUser {
  // The lambda keeps this, so the object has to stay where it was built and alive until the dialog
  // has been answered.
  explicit GoToTimeUser(std::optional<std::string> text)
      : answer([this, text](wxDialog& dialog) {
          auto* go_to = dynamic_cast<GoToTimeDialog*>(&dialog);
          // Another dialog is left alone; the recorded fields then keep their empty or false
          // defaults.
          if (go_to == nullptr) return;
          initial = vt::from_wx(go_to->time_field->GetValue());
          title = vt::from_wx(go_to->GetTitle());
          prompt_first = go_to->prompt->GetNextSibling() == go_to->time_field;
          go_default = go_to->GetDefaultItem() == go_to->go_button;
          // No value and an empty string differ: no value presses Close, while an empty string
          // would be typed and sent with Go.
          if (text) {
            go_to->time_field->SetValue(vt::to_wx(*text));
            vt::test::press_button(go_to->go_button);
          } else {
            vt::test::press_button(go_to->close_button);
          }
        }) {}
  std::string initial, title;
  bool prompt_first = false, go_default = false;
  // Declared last, so it is built after the fields its callback writes to and destroyed before
  // them.
  vt::test::ModalDialogAnswer answer;
};

TEST_F(PlayerViewTest, GoToTimeSeeksToATimeWithinTheTrackAndRefusesOnePastItsEnd) {
  // Real transport controls, so the dialog is opened in earnest and its seeks arrive at the fake
  // core.
  YoutubePlayerBase* window = open(true);
  window->Show();
  auto core = layer_->core;
  // 212.6 seconds is 3:32 and a fraction. Typing 3:32 gives 212 and is accepted; 3:33 gives 213,
  // past the end, and is refused.
  core->properties["duration"] = 212.6;
  core->properties["time-pos"] = 125.9;
  {
    GoToTimeUser user("3:32");
    window->player().go_to_time_dialog();
    ASSERT_TRUE(user.answer.answered());
    EXPECT_EQ(user.initial, "2:05") << "the position cut to whole seconds";
    EXPECT_EQ(user.title, vt::_("player_goto_title"));
    EXPECT_TRUE(user.prompt_first) << "the prompt names the field";
    EXPECT_TRUE(user.go_default) << "Enter goes";
  }
  EXPECT_EQ(core->commands.back(), "('seek', 212, 'absolute')");
  EXPECT_EQ(spoken_.back(), vt::_("player_jumped_to", {{"time", std::string("3:32")}}));
  const std::size_t commands = core->commands.size();
  // One example for each kind of refusal: past the end, negative, and not a time at all.
  for (const char* refused : {"3:33", "-5", "abc"}) {
    GoToTimeUser user{std::string(refused)};
    window->player().go_to_time_dialog();
    ASSERT_TRUE(user.answer.answered());
    EXPECT_EQ(spoken_.back(), vt::_("player_invalid_time")) << refused;
  }
  {
    GoToTimeUser user("0");
    window->player().go_to_time_dialog();
    EXPECT_EQ(spoken_.back(), vt::_("player_jumped_to", {{"time", std::string("0:00")}}));
  }
  // The three refusals sent no command, so the jump to 0 is the only one added since the count was
  // taken.
  EXPECT_EQ(core->commands.size(), commands + 1);
  const std::size_t said = spoken_.size();
  {
    GoToTimeUser user(std::nullopt);
    window->player().go_to_time_dialog();
    ASSERT_TRUE(user.answer.answered());
  }
  EXPECT_EQ(spoken_.size(), said) << "Close says nothing";
  EXPECT_EQ(core->commands.size(), commands + 1) << "and sends nothing";

  // No dialog while loading, nor for a track without a length.
  window->player().state.is_loading = true;
  // Nobody is there to answer a dialog now, so a modal dialog opened by this call or the next
  // would hold up the test.
  window->player().go_to_time_dialog();
  window->player().state.is_loading = false;
  // A null duration stands for a track whose length mpv does not report.
  core->properties["duration"] = nullptr;
  window->player().go_to_time_dialog();
  EXPECT_EQ(std::vector<std::string>(spoken_.end() - 2, spoken_.end()),
            (std::vector<std::string>{vt::_("player_loading"), vt::_("player_not_available")}));
}

TEST_F(PlayerViewTest, VolumeChangesAreSavedWithThePlayerPreferences) {
  YoutubePlayerBase* window = open(true);
  layer_->core->properties["volume"] = 130.0;
  window->player().change_volume(5);
  EXPECT_EQ(main_.values.volume, 135) << "kept above 130 until the program restarts";
  // Both checks come before the queue is run, so the volume is stored within change_volume()
  // itself.
  EXPECT_EQ(main_.saves, 1);
  // Carries out whatever the volume change posted before the last announcement is read.
  dispatcher_->run_pending();
  EXPECT_EQ(spoken_.back(), vt::_("volume_set", {{"volume", 135}}));
}

}  // namespace
