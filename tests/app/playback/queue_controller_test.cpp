// SPDX-License-Identifier: MIT
// The queue controller in a real main window: adding from a row's menu and with Ctrl+Q,
// removing, moving (the moved entry stays the selected row) and clearing after the real
// question, and the Queue page refilled after a restored snapshot.
#include "app/playback/queue_controller.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "app/main_frame.h"
#include "app/wiring/accelerators.h"
#include "core/translations.h"
#include "services/playback/playlist_navigation.h"
#include "support/gui_support.h"
#include "ui/command_ids.h"
#include "ui/lists/video_list_ctrl.h"
#include "ui/panels/queue_panel.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::_;
using vt::Record;
using vt::app::MainFrame;
using namespace std::chrono_literals;

Record queued_video(const std::string& id, const std::string& title) {
  return Record{{"type", "video"}, {"id", id}, {"title", title}, {"channel", "Chan"}, {"duration", "2:00"}};
}

class QueueControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::app::MainServices services;
    services.speak = [this](const std::string& text) { spoken.push_back(text); };
    services.queue = queue;
    frame = new MainFrame(services);
    queue->attach(frame);
    spoken.clear();
  }
  void TearDown() override {
    frame->Destroy();
    vt::test::run_event_loop_for(10ms);
  }
  vt::ui::QueuePanel* queue_page() {
    frame->focus_tab("queue");
    vt::test::run_event_loop_for(10ms);
    return dynamic_cast<vt::ui::QueuePanel*>(frame->built_page("queue"));
  }
  std::vector<std::string> queued_ids() {
    std::vector<std::string> ids;
    for (const Record& item : frame->playlist_manager().get_queue()) ids.push_back(item.value("id", ""));
    return ids;
  }
  std::string queue_field() { return vt::from_wx(frame->GetStatusBar()->GetStatusText(2)); }
  std::string last_spoken() const { return spoken.empty() ? std::string() : spoken.back(); }

  std::shared_ptr<vt::app::QueueController> queue = std::make_shared<vt::app::QueueController>();
  MainFrame* frame = nullptr;
  std::vector<std::string> spoken;
};

TEST_F(QueueControllerTest, TheMenuAndCtrlQAddVideosOnceEach) {
  vt::ui::QueuePanel* page = queue_page();
  ASSERT_NE(page, nullptr);
  frame->focus_tab("search");

  // From a row's menu (the main window's add-to-queue).
  frame->on_add_to_queue(Record{{"title", "No id"}});
  EXPECT_EQ(spoken, std::vector<std::string>{_("cannot_add_to_queue")});
  EXPECT_EQ(queue_field(), _("status_queue", {{"count", 0}}));
  frame->on_add_to_queue(queued_video("aaaaaaaaaa1", "First"));
  EXPECT_EQ(last_spoken(), _("queue_added", {{"title", "First"}, {"count", 1}}));
  EXPECT_EQ(queue_field(), _("status_queue", {{"count", 1}}));
  EXPECT_EQ(page->queue_list_ctrl->GetItemCount(), 1);
  frame->on_add_to_queue(queued_video("aaaaaaaaaa1", "First"));
  EXPECT_EQ(last_spoken(), _("queue_already_in", {{"title", "First"}}));
  // Missing texts take the translated fallbacks.
  frame->on_add_to_queue(Record{{"id", "aaaaaaaaaa2"}});
  const auto bare = frame->playlist_manager().get_queue().back();
  EXPECT_EQ(bare["title"], _("unknown_video"));
  EXPECT_EQ(bare["channel"], _("not_applicable"));
  EXPECT_EQ(bare["duration"], _("not_applicable"));

  // Ctrl+Q: the active row of the current page, a queued_video only.
  spoken.clear();
  const int ctrl_q = vt::ui::command_ids().accel_add_queue;
  const auto press_ctrl_q = [&] {
    wxCommandEvent event(wxEVT_MENU, ctrl_q);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  };
  press_ctrl_q();
  EXPECT_EQ(spoken, std::vector<std::string>{_("no_item_selected")});
  frame->set_media_items({Record{{"id", "PLlist"}, {"type", "playlist"}, {"title", "A list"}},
                          Record{{"id", "aaaaaaaaaa3"}, {"title", "Untyped"}}});
  vt::test::run_event_loop_for(10ms);
  spoken.clear();
  press_ctrl_q();  // the playlist row: quietly nothing
  EXPECT_TRUE(spoken.empty());
  frame->results_list()->Select(1);
  frame->results_list()->Focus(1);
  press_ctrl_q();
  EXPECT_EQ(last_spoken(), _("queue_added", {{"title", "Untyped"}, {"count", 3}}));
  EXPECT_EQ(queued_ids(), (std::vector<std::string>{"aaaaaaaaaa1", "aaaaaaaaaa2", "aaaaaaaaaa3"}));
}

TEST_F(QueueControllerTest, RemoveAndMoveKeepThePageAndItsSelectionOnTheEntry) {
  for (int i = 1; i <= 4; ++i)
    frame->on_add_to_queue(queued_video("aaaaaaaaaa" + std::to_string(i), "T" + std::to_string(i)));
  vt::ui::QueuePanel* page = queue_page();
  ASSERT_NE(page, nullptr);
  vt::ui::QueueListCtrl* list = page->queue_list_ctrl;
  ASSERT_EQ(list->GetItemCount(), 4);

  spoken.clear();
  EXPECT_FALSE(queue->remove(9));
  EXPECT_TRUE(spoken.empty());
  EXPECT_TRUE(queue->remove(3));
  EXPECT_EQ(last_spoken(), _("queue_removed", {{"title", "T4"}}));
  EXPECT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(queue_field(), _("status_queue", {{"count", 3}}));

  // At either end nothing moves and the selection stays.
  list->Select(0);
  EXPECT_FALSE(queue->move(0, -1));
  EXPECT_FALSE(queue->move(2, 1));
  EXPECT_EQ(list->GetFirstSelected(), 0);

  // The moved entry is the selected and focused row once the page has been refilled, whatever
  // the refill selected first.
  EXPECT_EQ(queue->move(1, 1), 2);
  vt::test::run_event_loop_for(20ms);
  EXPECT_EQ(queued_ids(), (std::vector<std::string>{"aaaaaaaaaa1", "aaaaaaaaaa3", "aaaaaaaaaa2"}));
  EXPECT_EQ(list->GetFirstSelected(), 2);
  EXPECT_EQ(list->GetFocusedItem(), 2);
  EXPECT_EQ(list->OnGetItemText(2, 1), "T2");
  EXPECT_EQ(queue->move(1, -1), 0);
  vt::test::run_event_loop_for(20ms);
  EXPECT_EQ(list->GetFirstSelected(), 0);
  EXPECT_EQ(list->OnGetItemText(0, 1), "T3");
}

// The question is the program's own box, No its default button: Enter alone keeps the queue.
TEST_F(QueueControllerTest, ClearAsksFirstAndNoKeepsTheQueue) {
  EXPECT_FALSE(queue->clear()) << "an empty queue asks nothing";
  frame->on_add_to_queue(queued_video("aaaaaaaaaa1", "One"));
  frame->on_add_to_queue(queued_video("aaaaaaaaaa2", "Two"));
  vt::ui::QueuePanel* page = queue_page();
  spoken.clear();

  // The native question box, with No its default button and the question icon (real keys on
  // it are the dialogs' screen-reader test's).
  std::string asked;
  long style = 0;
  {
    vt::ScopedModalAnswerer no([&](wxDialog& dialog) {
      asked = vt::from_wx(dialog.GetTitle());
      if (const auto* box = dynamic_cast<wxMessageDialog*>(&dialog)) style = box->GetMessageDialogStyle();
      return wxID_NO;
    });
    EXPECT_FALSE(queue->clear());
  }
  EXPECT_EQ(asked, _("queue_confirm_title"));
  EXPECT_NE(style & wxNO_DEFAULT, 0);
  EXPECT_NE(style & wxICON_QUESTION, 0);
  EXPECT_EQ(frame->playlist_manager().get_queue_length(), 2u);
  EXPECT_TRUE(spoken.empty());

  {
    vt::ScopedModalAnswerer yes([](wxDialog&) { return wxID_YES; });
    EXPECT_TRUE(queue->clear());
  }
  EXPECT_EQ(frame->playlist_manager().get_queue_length(), 0u);
  EXPECT_EQ(last_spoken(), _("queue_cleared"));
  EXPECT_EQ(page->queue_list_ctrl->GetItemCount(), 0);
  EXPECT_EQ(queue_field(), _("status_queue", {{"count", 0}}));
}

TEST_F(QueueControllerTest, ARestoredSnapshotRefillsTheQueuePage) {
  vt::ui::QueuePanel* page = queue_page();
  ASSERT_NE(page, nullptr);
  const Record snapshot{{"version", 1},
                        {"playlist", Record{{"queue", Record::array({queued_video("aaaaaaaaaa1", "One"),
                                                                     queued_video("aaaaaaaaaa2", "Two")})}}}};
  EXPECT_TRUE(frame->restore_playback_state(snapshot));
  EXPECT_EQ(page->queue_list_ctrl->GetItemCount(), 2);
  EXPECT_EQ(page->queue_list_ctrl->OnGetItemText(1, 1), "Two");
}

}  // namespace
