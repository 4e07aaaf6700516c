// SPDX-License-Identifier: MIT
// The downloads list: what each cell shows for each state of a download, the context menu a
// row offers, and a refresh that changes the order leaving the selection and the cursor on the
// download they were on (so Delete or Enter never acts on another row).
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "core/translations.h"
#include "support/gui_support.h"
#include "ui/lists/downloads_list_ctrl.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::_;
using vt::DownloadStatus;
using vt::services::DownloadItemSnapshot;

DownloadItemSnapshot download(const std::string& id, DownloadStatus status, double progress = 0.0) {
  DownloadItemSnapshot item;
  item.id = id;
  item.title = "Title " + id;
  item.status = status;
  item.progress = progress;
  return item;
}

TEST(DownloadsListText, EachCellShowsWhatItsDownloadsStateHas) {
  struct Case {
    DownloadStatus status;
    double progress;
    std::string speed, size;
    std::vector<std::string> cells;  // status key, progress, speed, size
  };
  const std::vector<Case> cases = {
      {DownloadStatus::QUEUED, 0.0, "", "", {"dl_status_queued", "", "", ""}},
      {DownloadStatus::DOWNLOADING, 0.0, "", "", {"dl_status_downloading", "0.0%", "", ""}},
      {DownloadStatus::DOWNLOADING,
       12.34,
       "1.20MiB/s",
       "~50.00MiB",
       {"dl_status_downloading", "12.3%", "1.20MiB/s", "~50.00MiB"}},
      // An exact half goes to the even digit; 99.96 is shown as 100.0% while it still runs.
      {DownloadStatus::DOWNLOADING, 7.25, "", "", {"dl_status_downloading", "7.2%", "", ""}},
      {DownloadStatus::DOWNLOADING, 99.96, "", "", {"dl_status_downloading", "100.0%", "", ""}},
      {DownloadStatus::COMPLETED,
       100.0,
       "2.00MiB/s",
       "1.00MiB",
       {"dl_status_completed", "100%", "", "1.00MiB"}},
      {DownloadStatus::FAILED, 40.0, "2.00MiB/s", "3.00MiB", {"dl_status_failed", "", "", "3.00MiB"}},
      {DownloadStatus::CANCELLED, 40.0, "2.00MiB/s", "3.00MiB", {"dl_status_cancelled", "", "", "3.00MiB"}},
  };
  for (const Case& c : cases) {
    DownloadItemSnapshot item = download("x", c.status, c.progress);
    item.title = "Tom &amp; Jerry";
    item.speed = c.speed;
    item.file_size = c.size;
    const std::string label = std::string(vt::to_string(c.status)) + " " + std::to_string(c.progress);
    EXPECT_EQ(vt::ui::download_cell_text(item, 0), "Tom & Jerry") << label;
    EXPECT_EQ(vt::ui::download_cell_text(item, 1), _(c.cells[0])) << label;
    EXPECT_EQ(vt::ui::download_cell_text(item, 2), c.cells[1]) << label;
    EXPECT_EQ(vt::ui::download_cell_text(item, 3), c.cells[2]) << label;
    EXPECT_EQ(vt::ui::download_cell_text(item, 4), c.cells[3]) << label;
    EXPECT_EQ(vt::ui::download_cell_text(item, 5), "") << label;
  }
}

class DownloadsListWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "downloads list");
    vt::ui::DownloadsListHooks hooks;
    hooks.speak = [this](const std::string& text) { spoken.push_back(text); };
    hooks.refresh = [this] { ++refreshes; };
    list = new vt::ui::DownloadsListCtrl(frame, wxID_ANY, nullptr, std::move(hooks));
    frame->Show();
  }
  void TearDown() override {
    frame->Destroy();
    vt::test::run_event_loop_for(std::chrono::milliseconds(10));
  }
  [[nodiscard]] std::string id_at(long row) const {
    return row >= 0 && row < list->GetItemCount() ? list->download_items()[row].id : "none";
  }
  [[nodiscard]] std::vector<std::string> menu_labels(long row) {
    std::vector<std::string> labels;
    const auto menu = list->build_context_menu(row);
    if (!menu) return {"no menu"};
    for (const wxMenuItem* item : menu->GetMenuItems())
      labels.push_back(vt::strip_mnemonic_markers(vt::from_wx(item->GetItemLabel())));
    return labels;
  }

  wxFrame* frame = nullptr;
  vt::ui::DownloadsListCtrl* list = nullptr;
  std::vector<std::string> spoken;
  int refreshes = 0;
};

TEST_F(DownloadsListWindow, TheSelectionAndTheCursorStayOnTheirDownloadWhileTheOrderChanges) {
  list->update_items({download("a", DownloadStatus::DOWNLOADING), download("b", DownloadStatus::QUEUED),
                      download("c", DownloadStatus::COMPLETED)});
  EXPECT_EQ(id_at(list->GetFirstSelected()), "a") << "the first rows take the selection";
  EXPECT_EQ(id_at(list->GetFocusedItem()), "a");
  list->Focus(1);
  list->Select(1);
  ASSERT_EQ(id_at(list->GetFirstSelected()), "b");

  // Progress of the same downloads in the same order: nothing moves.
  list->update_items({download("a", DownloadStatus::DOWNLOADING, 50.0), download("b", DownloadStatus::QUEUED),
                      download("c", DownloadStatus::COMPLETED)});
  EXPECT_EQ(list->GetFirstSelected(), 1);
  EXPECT_EQ(list->OnGetItemText(0, 2), "50.0%");

  // "a" finished and went to the history, "b" started: "b" is now the first row.
  list->update_items({download("b", DownloadStatus::DOWNLOADING), download("a", DownloadStatus::COMPLETED),
                      download("c", DownloadStatus::COMPLETED)});
  EXPECT_EQ(id_at(list->GetFirstSelected()), "b");
  EXPECT_EQ(id_at(list->GetFocusedItem()), "b");

  // A new download in front of it.
  list->update_items({download("d", DownloadStatus::QUEUED), download("b", DownloadStatus::DOWNLOADING),
                      download("a", DownloadStatus::COMPLETED), download("c", DownloadStatus::COMPLETED)});
  EXPECT_EQ(id_at(list->GetFirstSelected()), "b");

  // "b" removed: the place in the list stays.
  list->update_items({download("d", DownloadStatus::QUEUED), download("a", DownloadStatus::COMPLETED),
                      download("c", DownloadStatus::COMPLETED)});
  EXPECT_EQ(list->GetFirstSelected(), 1);
  list->update_items({});
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(list->OnGetItemText(0, 0), "");
  list->update_items({download("e", DownloadStatus::QUEUED)});
  EXPECT_EQ(id_at(list->GetFirstSelected()), "e");
}

TEST_F(DownloadsListWindow, EachStateOffersItsActionsAndARunningDownloadCanBeCancelled) {
  DownloadItemSnapshot completed = download("c", DownloadStatus::COMPLETED);
  completed.output_path = "/nowhere/Title c.mp4";
  DownloadItemSnapshot unplaced = download("u", DownloadStatus::COMPLETED);
  DownloadItemSnapshot playlist = download("p", DownloadStatus::COMPLETED);
  playlist.download_type = vt::DownloadType::PLAYLIST;
  playlist.output_path = "/nowhere/Title p";
  list->update_items({download("r", DownloadStatus::DOWNLOADING), download("q", DownloadStatus::QUEUED),
                      completed, unplaced, download("f", DownloadStatus::FAILED),
                      download("x", DownloadStatus::CANCELLED), playlist});
  using Labels = std::vector<std::string>;
  EXPECT_EQ(menu_labels(0), Labels{_("dl_menu_cancel")});
  EXPECT_EQ(menu_labels(1), Labels{_("dl_menu_cancel")});
  // Built without a look at the disk: Open file is offered for the finished single file, even
  // one that is gone (what it then finds is looked at once chosen, on a worker).
  EXPECT_EQ(menu_labels(2),
            (Labels{_("dl_menu_open_file"), _("dl_menu_open_folder"), _("dl_menu_remove_from_list")}));
  EXPECT_EQ(menu_labels(3), Labels{_("dl_menu_remove_from_list")});
  EXPECT_EQ(menu_labels(4), (Labels{_("dl_menu_retry"), _("dl_menu_remove_from_list")}));
  EXPECT_EQ(menu_labels(5), Labels{_("dl_menu_remove_from_list")});
  // A playlist is a folder of files: it is shown, never opened as one file.
  EXPECT_EQ(menu_labels(6), (Labels{_("dl_menu_open_folder"), _("dl_menu_remove_from_list")}));
  EXPECT_EQ(menu_labels(7), Labels{"no menu"});

  // The row read on request (Space, checked through the real key by the page's screen-reader
  // test); the list never speaks progress by itself.
  DownloadItemSnapshot running = download("r", DownloadStatus::DOWNLOADING, 42.0);
  list->update_items({running});
  EXPECT_TRUE(spoken.empty());
  list->speak_progress(list->download_items()[0]);
  EXPECT_EQ(spoken, std::vector<std::string>{_("dl_row_progress", {{"title", "Title r"},
                                                                   {"status", _("dl_status_downloading")},
                                                                   {"progress", "42.0%"}})});
}

}  // namespace
