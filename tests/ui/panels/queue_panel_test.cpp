// SPDX-License-Identifier: MIT
// The Queue page in a real window: its controls and count line, the list's cells and keys, and
// the context menu of each row by its position and kind.
#include "ui/panels/queue_panel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <memory>
#include <set>

#include "core/translations.h"
#include "support/fake_media_list_owner.h"
#include "support/fake_page_hosts.h"
#include "support/gui_support.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::_;
using vt::Record;
using namespace std::chrono_literals;

Record queued(const std::string& id) {
  return Record{{"id", id}, {"title", "Title " + id}, {"channel", "Chan &amp; co"}, {"duration", "3:00"}};
}

/// "-" for a separator, otherwise the label (shortcut text included).
std::vector<std::string> queue_entries(wxMenu* menu) {
  std::vector<std::string> out;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    out.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
  }
  return out;
}

void choose_queue_entry(wxMenu* menu, const std::string& label) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (!item->IsSeparator() && item->GetItemLabel().utf8_string() == label) {
      wxCommandEvent event(wxEVT_MENU, item->GetId());
      event.SetEventObject(menu);
      menu->ProcessEvent(event);
      return;
    }
  }
  ADD_FAILURE() << "no entry " << label;
}

std::string queue_label(const char* key, const char* shortcut) { return _(key) + "\t" + shortcut; }

class QueuePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Queue page");
    page_ = new vt::ui::QueuePanel(frame_, owner_, host_);
    list_ = page_->queue_list_ctrl;
    list_->set_key_state_reader([this](wxKeyCode key) { return held_.count(key) > 0; });
    frame_->Show();
  }
  void TearDown() override {
    frame_->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  void fill(int rows) {
    host_.queue = std::vector<Record>{};
    for (int i = 0; i < rows; ++i) host_.queue->push_back(queued("v" + std::to_string(i)));
    page_->PopulateList();
    vt::test::run_event_loop_for(5ms);  // the list's first-row selection
  }
  /// A key as the toolkit first reports it, pressed with `modifiers` (WXK_SHIFT, WXK_CONTROL,
  /// WXK_ALT); true when the list consumed it. What the keyboard holds by the time the list
  /// reads it is `held_`.
  bool key(int code, const std::set<wxKeyCode>& modifiers = {}) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.SetShiftDown(modifiers.count(WXK_SHIFT) > 0);
    event.SetControlDown(modifiers.count(WXK_CONTROL) > 0);
    event.SetAltDown(modifiers.count(WXK_ALT) > 0);
    event.SetEventObject(list_);
    list_->GetEventHandler()->ProcessEvent(event);
    return !event.GetSkipped();
  }
  std::string info() const { return vt::from_wx(page_->info_label->GetLabel()); }

  vt::test::FakeMediaListOwner owner_;
  vt::test::FakeQueueHost host_;
  std::set<wxKeyCode> held_;
  wxFrame* frame_ = nullptr;
  vt::ui::QueuePanel* page_ = nullptr;
  vt::ui::QueueListCtrl* list_ = nullptr;
};

TEST_F(QueuePanelTest, ShowsTheQueueWithItsCountAndNumberedRows) {
  EXPECT_EQ(list_->GetItemCount(), 0);
  EXPECT_EQ(vt::strip_mnemonic_markers(info()), _("queue_empty_hint"));
  EXPECT_EQ(page_->GetListCtrl(), list_);
  // The buttons in their order, each with its Alt key.
  const std::vector<std::pair<wxButton*, const char*>> buttons = {{page_->save_btn, "queue_save_session"},
                                                                  {page_->export_btn, "queue_export"},
                                                                  {page_->import_btn, "queue_import"},
                                                                  {page_->clear_btn, "queue_clear_btn"}};
  for (const auto& [button, key] : buttons) {
    const std::string label = vt::from_wx(button->GetLabel());
    EXPECT_EQ(vt::strip_mnemonic_markers(label), _(key));
    EXPECT_NE(label.find('&'), std::string::npos) << label;
  }

  fill(1);
  EXPECT_EQ(info(), "1 item in the queue") << "one, in the singular";
  fill(3);
  EXPECT_EQ(list_->GetItemCount(), 3);
  EXPECT_EQ(info(), _("queue_count_hint", {{"count", 3}}));
  EXPECT_EQ(list_->GetFirstSelected(), 0);
  EXPECT_EQ(list_->OnGetItemText(0, 0), "1");
  EXPECT_EQ(list_->OnGetItemText(2, 0), "3");
  EXPECT_EQ(list_->OnGetItemText(1, 1), "Title v1");
  EXPECT_EQ(list_->OnGetItemText(1, 2), "Chan & co");
  EXPECT_EQ(list_->OnGetItemText(1, 3), "3:00");
  EXPECT_EQ(list_->OnGetItemText(1, 4), "v1");
  EXPECT_EQ(list_->OnGetItemText(3, 1), "");
  EXPECT_TRUE(list_->GetColumn(4)->IsHidden());

  // Absent keys read "not available"; a none title reads empty.
  host_.queue = std::vector<Record>{Record{{"id", "bare"}}, Record{{"id", "none"}, {"title", nullptr}}};
  page_->PopulateList();
  EXPECT_EQ(list_->OnGetItemText(0, 1), _("not_applicable"));
  EXPECT_EQ(list_->OnGetItemText(0, 3), _("not_applicable"));
  EXPECT_EQ(list_->OnGetItemText(1, 1), "");

  // Without a play queue the page is left as it was.
  host_.queue.reset();
  page_->PopulateList();
  EXPECT_EQ(list_->GetItemCount(), 2);
  fill(0);
  EXPECT_EQ(info(), _("queue_empty_hint"));
}

TEST_F(QueuePanelTest, KeysPlayRemoveClearAndMoveTheActionRow) {
  fill(3);
  list_->Select(1);
  list_->Focus(1);
  EXPECT_TRUE(key(WXK_RETURN));
  EXPECT_TRUE(key(WXK_NUMPAD_ENTER, {WXK_SHIFT}));
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"play v1 video", "play v1 audio"}));
  EXPECT_TRUE(key(WXK_RETURN, {WXK_CONTROL}));  // Ctrl+Enter plays as video
  EXPECT_EQ(owner_.calls.back(), "play v1 video");

  EXPECT_TRUE(key(WXK_DELETE, {WXK_SHIFT}));  // Shift+Delete removes
  EXPECT_TRUE(key('C', {WXK_CONTROL, WXK_SHIFT}));
  EXPECT_TRUE(key(WXK_UP, {WXK_ALT}));
  EXPECT_TRUE(key(WXK_DOWN, {WXK_ALT, WXK_SHIFT}));
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"remove 1", "clear", "move 1 -1", "move 1 1"}));

  // Without their modifier the keys stay the list's own.
  EXPECT_FALSE(key('C'));
  EXPECT_FALSE(key(WXK_UP));
  EXPECT_FALSE(key(WXK_DOWN, {WXK_SHIFT}));

  // At the ends a move is consumed and does nothing.
  host_.calls.clear();
  list_->Select(0);
  list_->Focus(0);
  EXPECT_TRUE(key(WXK_UP, {WXK_ALT}));
  list_->Select(2);
  list_->Focus(2);
  EXPECT_TRUE(key(WXK_DOWN, {WXK_ALT}));
  EXPECT_TRUE(host_.calls.empty());
}

// A key is read with the modifiers it was pressed with, not those the keyboard holds when the
// list gets to it: on a busy machine the hand has let go of Alt (or pressed it for the next
// key) by then.
TEST_F(QueuePanelTest, AKeyReadsTheModifiersItWasPressedWithNotThoseHeldLater) {
  struct Case {
    const char* what;
    int code;
    std::set<wxKeyCode> pressed_with;
    std::set<wxKeyCode> held_later;
    bool consumed;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"Alt+Down, Alt let go", WXK_DOWN, {WXK_ALT}, {}, true, {"move 1 1"}},
      {"Alt+Up, Alt let go", WXK_UP, {WXK_ALT}, {}, true, {"move 1 -1"}},
      {"Ctrl+C, Ctrl let go", 'c', {WXK_CONTROL}, {}, true, {"clear"}},
      {"Down, then Alt for the next key", WXK_DOWN, {}, {WXK_ALT}, false, {}},
      {"C, then Ctrl for the next key", 'C', {}, {WXK_CONTROL}, false, {}},
  };
  fill(3);
  for (const Case& c : cases) {
    list_->Select(1);
    list_->Focus(1);
    host_.calls.clear();
    held_ = c.held_later;
    EXPECT_EQ(key(c.code, c.pressed_with), c.consumed) << c.what;
    EXPECT_EQ(host_.calls, c.calls) << c.what;
  }
}

TEST_F(QueuePanelTest, AnEmptyListConsumesItsKeysAndDoesNothing) {
  owner_.calls.clear();
  EXPECT_TRUE(key(WXK_RETURN));
  EXPECT_TRUE(key(WXK_DELETE));
  EXPECT_TRUE(owner_.calls.empty());
  EXPECT_TRUE(host_.calls.empty());
  // Ctrl+C asks the page even so: the controller says there is nothing to clear.
  EXPECT_TRUE(key('c', {WXK_CONTROL}));
  EXPECT_EQ(host_.calls, std::vector<std::string>{"clear"});
  // Backspace belongs to the Search page's list.
  EXPECT_TRUE(key(WXK_BACK));
  EXPECT_TRUE(owner_.calls.empty());
}

TEST_F(QueuePanelTest, TheButtonsHandTheirCommandsOn) {
  for (wxButton* button : {page_->save_btn, page_->export_btn, page_->import_btn, page_->clear_btn}) {
    vt::test::press_button(button);
  }
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"save", "export", "import", "clear"}));
}

// The menu of a row: play queue_entries, rating queue_entries for videos, then remove and the moves its
// position allows, then the queue's own commands.
TEST_F(QueuePanelTest, TheRowMenuFitsThePositionAndKindOfTheRow) {
  const std::string play = _("menu_play_video"), audio = _("menu_play_audio");
  const std::string like = queue_label("interaction_like", "Alt+L"),
                    dislike = queue_label("interaction_dislike", "Alt+D"),
                    unrate = queue_label("interaction_remove_rating", "Alt+U");
  const std::string remove = queue_label("queue_menu_remove", "Delete"), up = _("queue_menu_move_up"),
                    down = _("queue_menu_move_down");
  const std::string save = _("queue_save_session"), export_ = _("queue_export"),
                    clear = queue_label("queue_menu_clear_all", "Ctrl+C");
  const auto menu_of = [this](const Record& item, long index) {
    return std::unique_ptr<wxMenu>(page_->build_item_context_menu(item, index));
  };
  const std::vector<std::string> tail = {"-", save, export_, clear};
  const auto with_tail = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };

  fill(1);
  EXPECT_EQ(queue_entries(menu_of(queued("v0"), 0).get()),
            with_tail({play, audio, "-", like, dislike, unrate, "-", remove}));
  fill(3);
  const auto full = menu_of(queued("v1"), 1);
  EXPECT_EQ(queue_entries(full.get()),
            with_tail({play, audio, "-", like, dislike, unrate, "-", remove, up, down}));
  EXPECT_EQ(full->GetMenuItemCount(), 14u);
  EXPECT_EQ(queue_entries(menu_of(queued("v0"), 0).get()),
            with_tail({play, audio, "-", like, dislike, unrate, "-", remove, down}));
  EXPECT_EQ(queue_entries(menu_of(queued("v2"), 2).get()),
            with_tail({play, audio, "-", like, dislike, unrate, "-", remove, up}));
  for (const char* kind : {"playlist", "channel"}) {
    Record item = queued("PL1");
    item["type"] = kind;
    EXPECT_EQ(queue_entries(menu_of(item, 1).get()), with_tail({play, audio, "-", remove, up, down})) << kind;
  }
  Record typed = queued("v1");
  typed["type"] = "video";
  EXPECT_EQ(menu_of(typed, 1)->GetMenuItemCount(), 14u);

  // Each entry acts on the row the menu was made for.
  for (const std::string& label :
       {play, audio, like, dislike, unrate, remove, up, down, save, export_, clear}) {
    choose_queue_entry(full.get(), label);
  }
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"play v1 video", "play v1 audio"}));
  EXPECT_EQ(host_.calls,
            (std::vector<std::string>{"rate v1 like", "rate v1 dislike", "rate v1 none", "remove 1",
                                      "move 1 -1", "move 1 1", "save", "export", "clear"}));

  // The Alt keys of a shown menu are distinct and leave the shortcut text alone.
  vt::apply_mnemonics_to_menu(full.get());
  std::set<std::string> keys;
  for (wxMenuItem* item : full->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    const std::string label = item->GetItemLabel().utf8_string();
    EXPECT_TRUE(keys.insert(vt::mnemonic_key(label)).second) << label;
  }
  EXPECT_NE(full->GetMenuItems()[7]->GetItemLabel().utf8_string().find("\tDelete"), std::string::npos);
}

}  // namespace
