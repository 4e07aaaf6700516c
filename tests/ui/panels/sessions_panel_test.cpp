// SPDX-License-Identifier: MIT
// The Sessions page in a real window: its rows and count line, the selection after a refill,
// the list's keys and menu, and the six buttons.
#include "ui/panels/sessions_panel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <memory>

#include "core/translations.h"
#include "support/fake_page_hosts.h"
#include "support/gui_support.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::_;
using vt::Record;
using namespace std::chrono_literals;

// Builds one saved session in the shape the page reads. The track column comes from payload,
// current, title, so a session named "B" shows "Track B". updated_at is a Record, so a test can
// hand in text that is no time, such as "yesterday". The default carries seconds and a fraction
// that the list has to drop: it reads "2025-03-01 14:05".
Record session(int id, const std::string& name, const Record& updated_at = "2025-03-01T14:05:59.999999") {
  return Record{{"id", id},
                {"name", name},
                {"created_at", "2025-03-01T10:00:00"},
                {"updated_at", updated_at},
                {"payload", Record{{"current", Record{{"title", "Track " + name}}}}}};
}

// Drives a real page over a fake host. The frame is the page's wx parent and deletes it, so page_
// and list_ are borrowed pointers that are invalid once the frame is gone.
class SessionsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Sessions page");
    page_ = new vt::ui::SessionsPanel(frame_, host_);
    list_ = page_->sessions_list_ctrl;
    frame_->Show();
  }
  void TearDown() override {
    // Destroy only queues a top-level window for deletion. The short event loop after it lets the
    // deletion happen while host_, which the page was built on, still exists.
    frame_->Destroy();
    vt::test::run_event_loop_for(5ms);
  }
  // Swaps what the host will answer and makes the page read it again. The short loop handles
  // events the refill has queued, before a test looks at the list.
  void fill(std::vector<Record> sessions) {
    host_.sessions = std::move(sessions);
    page_->PopulateList();
    vt::test::run_event_loop_for(5ms);
  }
  // Sends the key straight to the list's handlers, so no keyboard focus is needed. An event counts
  // as handled until a handler calls Skip, so true means the list kept the key and false that it
  // passed the key on.
  bool key(int code, bool shift = false) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.SetShiftDown(shift);
    event.SetEventObject(list_);
    list_->GetEventHandler()->ProcessEvent(event);
    return !event.GetSkipped();
  }
  std::string info() const { return vt::from_wx(page_->info_label->GetLabel()); }

  vt::test::FakeSessionsHost host_;
  wxFrame* frame_ = nullptr;
  vt::ui::SessionsPanel* page_ = nullptr;
  vt::ui::SessionsListCtrl* list_ = nullptr;
};

TEST_F(SessionsPanelTest, ShowsTheSessionsNewestFirstWithTheirCount) {
  EXPECT_EQ(list_->GetItemCount(), 0);
  EXPECT_EQ(vt::strip_mnemonic_markers(info()), _("sessions_empty_hint"));
  EXPECT_EQ(page_->GetListCtrl(), list_);
  EXPECT_EQ(list_->list_media_items(), nullptr) << "sessions are no media rows";

  fill({session(3, "Evening &amp; night"), session(2, "B", "yesterday"), session(1, "C", "")});
  EXPECT_EQ(info(), _("sessions_count_hint", {{"count", 3}}));
  ASSERT_EQ(list_->GetItemCount(), 3);
  // The stored name holds an HTML entity and the cell shows the decoded character. The track
  // title, built from the same name, is decoded as well.
  EXPECT_EQ(list_->OnGetItemText(0, 0), "Evening & night");
  EXPECT_EQ(list_->OnGetItemText(0, 1), "Track Evening & night");
  EXPECT_EQ(list_->OnGetItemText(0, 2), "2025-03-01 14:05");
  EXPECT_EQ(list_->OnGetItemText(1, 2), "yesterday");
  EXPECT_EQ(list_->OnGetItemText(2, 2), _("not_applicable"));
  EXPECT_EQ(list_->GetFirstSelected(), 0);
  EXPECT_EQ(list_->get_selected_session()->value("id", 0), 3);

  // A refill puts the selection back on the first row, whichever was selected.
  list_->Select(2);
  // This fill has three rows too, so a kept index 2 would still point at a row; 0 shows that the
  // selection was really moved.
  fill({session(5, "New"), session(3, "A"), session(2, "B")});
  EXPECT_EQ(list_->GetFirstSelected(), 0);
  EXPECT_EQ(list_->get_selected_session()->value("id", 0), 5);

  fill({session(1, "One")});
  EXPECT_EQ(info(), "1 session saved") << "one, in the singular";
  // A read that failed leaves the page as it was.
  host_.sessions.reset();
  // An unset list stands for the failed read and differs from an empty one: here the one row
  // stays, while the empty fill that follows removes it.
  page_->PopulateList();
  EXPECT_EQ(list_->GetItemCount(), 1);
  fill({});
  EXPECT_EQ(list_->GetItemCount(), 0);
  EXPECT_EQ(info(), _("sessions_empty_hint"));
  EXPECT_FALSE(list_->get_selected_session());
}

TEST_F(SessionsPanelTest, TheSelectedOrElseTheFocusedRowIsTheSession) {
  fill({session(3, "A"), session(2, "B")});
  list_->UnselectAll();
  EXPECT_EQ(list_->GetFirstSelected(), -1);
  // With nothing selected, the focused row decides: row 1 holds the session with id 2.
  list_->Focus(1);
  ASSERT_TRUE(list_->get_selected_session());
  EXPECT_EQ(list_->get_selected_session()->value("id", 0), 2);
}

TEST_F(SessionsPanelTest, EnterRestoresDeleteDeletesAndOtherKeysPassOn) {
  fill({session(3, "A")});
  EXPECT_TRUE(key(WXK_RETURN));
  EXPECT_TRUE(key(WXK_NUMPAD_ENTER));
  EXPECT_TRUE(key(WXK_RETURN, true));
  EXPECT_TRUE(key(WXK_DELETE, true));
  for (int passed : {int{WXK_DOWN}, int{WXK_UP}, int{WXK_HOME}, int{WXK_END}, int{'A'}})
    EXPECT_FALSE(key(passed)) << passed;
  // Three restores come from Return, the keypad's Enter and Shift+Return. The five keys passed on
  // left nothing here.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"restore", "restore", "restore", "delete"}));
  // On an empty list the keys still reach the commands, which say no session is selected.
  fill({});
  EXPECT_TRUE(key(WXK_RETURN));
  EXPECT_EQ(host_.calls.back(), "restore");
}

TEST_F(SessionsPanelTest, TheMenuOffersRestoreDeleteAndExportOfTheSelectedSession) {
  EXPECT_EQ(list_->build_context_menu(), nullptr) << "no session, no menu";
  fill({session(3, "A")});
  // The caller owns the menu it gets, hence the unique_ptr.
  std::unique_ptr<wxMenu> menu(list_->build_context_menu());
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> labels;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    labels.push_back(item->GetItemLabel().utf8_string());
    wxCommandEvent event(wxEVT_MENU, item->GetId());
    event.SetEventObject(menu.get());
    // Sending the event to the menu itself runs its command without popping it up, which would
    // wait for a user.
    menu->ProcessEvent(event);
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{_("sessions_restore"), _("sessions_delete"), _("sessions_export")}));
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"restore", "delete", "export"}));
}

TEST_F(SessionsPanelTest, SixButtonsAfterTheListEachHandingItsCommandOn) {
  const std::vector<wxWindow*> order = {list_,
                                        page_->save_btn,
                                        page_->restore_btn,
                                        page_->delete_btn,
                                        page_->export_btn,
                                        page_->import_btn,
                                        page_->clear_btn};
  std::vector<wxWindow*> focusable;
  // wx keeps children in creation order, which is also the default Tab order, so this list shows
  // what Tab visits. The filter drops the count line, which takes no focus.
  for (wxWindow* child : page_->GetChildren()) {
    if (child->CanAcceptFocus()) focusable.push_back(child);
  }
  EXPECT_EQ(focusable, order);
  std::set<std::string> keys;
  // Starts at 1 to pass over the list, which stands first in the order but is no button.
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::string label = vt::from_wx(order[i]->GetLabel());
    EXPECT_TRUE(keys.insert(vt::mnemonic_key(label)).second) << label;
    vt::test::press_button(order[i]);
  }
  EXPECT_EQ(host_.calls,
            (std::vector<std::string>{"save", "restore", "delete", "export", "import", "clear"}));
}

}  // namespace
