// SPDX-License-Identifier: MIT
#include "ui/lists/downloads_list_ctrl.h"

#include <wx/menu.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>

#include "base/strings.h"
#include "base/threads.h"
#include "core/translations.h"
#include "platform/gui/native_list.h"
#include "platform/shell.h"
#include "services/downloads/download_manager.h"
#include "services/downloads/paths.h"
#include "ui/folder_answer.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"
#include "utils/gui/wx_text.h"
#include "utils/text_utils.h"

namespace vt::ui {

namespace fs = std::filesystem;
using services::DownloadItemSnapshot;

namespace {

std::array<ColumnHeader, DOWNLOAD_LIST_COLUMN_COUNT> columns() {
  return {{
      {_("dl_col_title"), false, 250},
      {_("dl_col_status"), false, 100, true},
      {_("dl_col_progress"), true, 80, true},
      {_("dl_col_speed"), true, 80, true},
      {_("dl_col_size"), true, 100, true},
  }};
}

/// One digit after the point, whatever the locale's decimal sign; an exact half goes to the
/// even digit.
std::string percent_text(double progress) {
  std::array<char, 32> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), progress, std::chars_format::fixed, 1);
  if (error != std::errc()) return {};
  return std::string(buffer.data(), end) + "%";
}

std::string display_title(const DownloadItemSnapshot& item) { return clean_display_text(item.title); }

bool is_finished(DownloadStatus status) {
  return status == DownloadStatus::COMPLETED || status == DownloadStatus::FAILED ||
         status == DownloadStatus::CANCELLED;
}

/// Appends an entry bound to `action` for the download the menu was built for.
void add(wxMenu* menu, std::string_view key, std::function<void()> action) {
  const int id = wxWindow::NewControlId();
  menu->Append(id, to_wx(_(key)));
  menu->Bind(
      wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
}

}  // namespace

std::string format_download_status(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::QUEUED:
      return _("dl_status_queued");
    case DownloadStatus::DOWNLOADING:
      return _("dl_status_downloading");
    case DownloadStatus::COMPLETED:
      return _("dl_status_completed");
    case DownloadStatus::FAILED:
      return _("dl_status_failed");
    case DownloadStatus::CANCELLED:
      return _("dl_status_cancelled");
  }
  return std::string(to_string(status));
}

std::string download_cell_text(const DownloadItemSnapshot& item, int column) {
  switch (column) {
    case 0:
      return display_title(item);
    case 1:
      return format_download_status(item.status);
    case 2:
      if (item.status == DownloadStatus::DOWNLOADING) return percent_text(item.progress);
      return item.status == DownloadStatus::COMPLETED ? "100%" : "";
    case 3:
      return item.status == DownloadStatus::DOWNLOADING ? item.speed : "";
    case 4:
      return item.file_size;
    default:
      return {};
  }
}

DownloadsListCtrl::DownloadsListCtrl(wxWindow* parent, wxWindowID list_id,
                                     std::shared_ptr<services::DownloadManager> manager,
                                     DownloadsListHooks hooks)
    : RowListCtrl(parent, list_id, columns(), _("accessible_downloads_list")),
      manager_(std::move(manager)),
      hooks_(std::move(hooks)),
      dispatcher_(hooks_.dispatcher ? hooks_.dispatcher : std::make_shared<WxDispatcher>()) {
  // Space reads the row's progress; the native list would take the key before wx sees it.
  platform::on_native_list_space(this, [this] {
    const long row = action_row();
    if (row < 0) return false;
    speak_progress(items_[static_cast<std::size_t>(row)]);
    return true;
  });
  Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &DownloadsListCtrl::on_item_activated, this);
  Bind(wxEVT_CHAR_HOOK, &DownloadsListCtrl::on_char_hook, this);
}

DownloadsListCtrl::~DownloadsListCtrl() = default;

void DownloadsListCtrl::update_items(std::vector<DownloadItemSnapshot> items) {
  auto id_at = [this](long row) {
    return row >= 0 && row < GetItemCount() ? items_[static_cast<std::size_t>(row)].id : std::string();
  };
  const long old_selected = GetFirstSelected();
  const long old_cursor = GetFocusedItem();
  const std::string selected_id = id_at(old_selected);
  const std::string cursor_id = id_at(old_cursor);
  bool same_rows = items.size() == items_.size();
  for (std::size_t i = 0; same_rows && i < items.size(); ++i) same_rows = items[i].id == items_[i].id;
  std::vector<DownloadItemSnapshot> old = std::exchange(items_, std::move(items));
  if (same_rows) {
    // The same downloads in the same order: only changed rows are redrawn, and the selection
    // and the cursor are not touched.
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!(old[i] == items_[i])) row_changed(static_cast<long>(i));
    }
    return;
  }
  reset_rows();
  auto row_for = [this](const std::string& id, long old_row) -> long {
    for (std::size_t i = 0; !id.empty() && i < items_.size(); ++i) {
      if (items_[i].id == id) return static_cast<long>(i);
    }
    // The download left the list: the place stays where it was.
    if (old_row < 0 || items_.empty()) return -1;
    return std::min(old_row, GetItemCount() - 1);
  };
  long cursor = row_for(cursor_id, old_cursor);
  long selected = row_for(selected_id, old_selected);
  if (cursor < 0 && selected < 0 && !items_.empty()) {
    // Nothing was chosen yet: the first row is, so the keys act on a row from the start.
    cursor = 0;
    selected = 0;
  }
  if (cursor >= 0) Focus(cursor);
  if (selected >= 0) Select(selected);
  Refresh();
}

std::string DownloadsListCtrl::OnGetItemText(long row, long column) const {
  if (row < 0 || row >= GetItemCount()) return {};
  return download_cell_text(items_[static_cast<std::size_t>(row)], static_cast<int>(column));
}

void DownloadsListCtrl::Focus(long row) {
  if (row < 0 || row >= GetItemCount()) return;
  // The native cursor on the row's first cell is what a screen reader reports as the focus.
  if (!platform::move_native_list_cursor(this, row) || GetFocusedItem() != row) RowListCtrl::Focus(row);
}

void DownloadsListCtrl::on_item_activated(wxDataViewEvent& event) {
  const wxDataViewItem item = event.GetItem();
  if (!item.IsOk()) return;
  const long row = row_of(item);
  if (row < 0 || row >= GetItemCount()) return;
  const DownloadItemSnapshot download = items_[static_cast<std::size_t>(row)];
  if (download.status == DownloadStatus::COMPLETED && !download.output_path.empty()) open_file(download);
}

void DownloadsListCtrl::on_char_hook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool plain = !event.HasAnyModifiers();
  const long row = action_row();
  if (!plain || row < 0) {
    event.Skip();
    return;
  }
  // A copy: the action may refresh the rows.
  const DownloadItemSnapshot download = items_[static_cast<std::size_t>(row)];
  if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
    if (download.status == DownloadStatus::QUEUED || download.status == DownloadStatus::DOWNLOADING) {
      cancel_download(download);
    } else if (is_finished(download.status)) {
      remove_from_list(download);
    }
  } else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    if (download.status == DownloadStatus::COMPLETED && !download.output_path.empty()) open_file(download);
  } else {
    event.Skip();
  }
}

void DownloadsListCtrl::show_row_menu(long row) {
  std::unique_ptr<wxMenu> menu = build_context_menu(row);
  if (menu) PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> DownloadsListCtrl::build_context_menu(long row) {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  const DownloadItemSnapshot download = items_[static_cast<std::size_t>(row)];
  auto menu = std::make_unique<wxMenu>();
  // Each entry keeps its own copy of the download: the rows may be replaced meanwhile.
  if (download.status == DownloadStatus::COMPLETED && !download.output_path.empty()) {
    // Whether the file is still there is seen once Open file is chosen, off the window's thread.
    if (download.download_type != DownloadType::PLAYLIST && download.download_type != DownloadType::CHANNEL)
      add(menu.get(), tr_key("dl_menu_open_file"), [this, download] { open_file(download); });
    add(menu.get(), tr_key("dl_menu_open_folder"), [this, download] { open_folder(download); });
  }
  if (download.status == DownloadStatus::QUEUED || download.status == DownloadStatus::DOWNLOADING) {
    add(menu.get(), tr_key("dl_menu_cancel"), [this, download] { cancel_download(download); });
  }
  if (download.status == DownloadStatus::FAILED) {
    add(menu.get(), tr_key("dl_menu_retry"), [this, download] { retry_download(download); });
  }
  if (is_finished(download.status)) {
    add(menu.get(), tr_key("dl_menu_remove_from_list"), [this, download] { remove_from_list(download); });
  }
  apply_mnemonics_to_menu(menu.get());
  return menu;
}

namespace {

/// What the desktop is asked to show for a row, as a worker found it on the disk.
struct RowShowing {
  enum class Kind { open_file, reveal_file, open_folder, open_download_folder, nothing };
  Kind kind = Kind::nothing;
  std::string path;
};

/// The folder a row's files went into: its own, kept when the download folder changed since;
/// the download folder for a row from before that was recorded.
std::string folder_of(const DownloadItemSnapshot& item, const std::string& download_folder) {
  return item.folder.empty() ? download_folder : item.folder;
}

}  // namespace

bool can_open_as_file(const DownloadItemSnapshot& item, const std::string& download_folder) {
  return services::is_single_file_download(item.download_type, item.output_path) &&
         services::is_openable_download_file(item.output_path, folder_of(item, download_folder));
}

namespace {

/// Looks at the disk for `item`: the file to open (when `as_file`), else the file to show in
/// its folder, else the folder. Only what lies in the item's folder is shown: a path reported
/// elsewhere is not the download's to open. Runs on a worker: a drive may not answer.
RowShowing look_for(const DownloadItemSnapshot& item, const std::string& download_folder, bool as_file) {
  using Kind = RowShowing::Kind;
  const fs::path folder(folder_of(item, download_folder));
  std::error_code error;
  if (as_file && can_open_as_file(item, download_folder)) return {Kind::open_file, item.output_path};
  if (!item.output_path.empty() && services::is_within_folder(item.output_path, folder)) {
    const fs::path path(item.output_path);
    if (fs::is_directory(path, error)) return {Kind::open_folder, path.string()};
    if (fs::is_regular_file(path, error)) return {Kind::reveal_file, path.lexically_normal().string()};
    if (services::is_within_folder(path.parent_path(), folder) && fs::is_directory(path.parent_path(), error))
      return {Kind::open_folder, path.parent_path().string()};
  }
  if (fs::is_directory(folder, error)) return {Kind::open_download_folder, folder.string()};
  return {};
}

}  // namespace

void DownloadsListCtrl::open_file(const DownloadItemSnapshot& item) { show_on_desktop(item, true); }

void DownloadsListCtrl::open_folder(const DownloadItemSnapshot& item) { show_on_desktop(item, false); }

void DownloadsListCtrl::show_on_desktop(const DownloadItemSnapshot& item, bool as_file) {
  const std::string title = display_title(item);
  if (!manager_) {
    speak(_("dl_show_in_folder_failed", {{"title", title}}));
    return;
  }
  const std::string download_folder = manager_->download_path();
  const std::string folder = folder_of(item, download_folder);
  const FolderAnswer answered;
  const WindowToken<DownloadsListCtrl> token(this);
  const std::shared_ptr<Dispatcher> dispatcher = dispatcher_;
  // The shell is asked on the GUI thread; each way out says what the desktop was asked to show,
  // or that nothing could be shown.
  const auto show = [title, answered](DownloadsListCtrl& list, const RowShowing& found) {
    answered.mark();
    using Kind = RowShowing::Kind;
    switch (found.kind) {
      case Kind::open_file:
        list.speak(platform::shell().open_path(found.path) ? _("dl_opening_file", {{"title", title}})
                                                           : _("dl_open_file_failed", {{"title", title}}));
        return;
      case Kind::reveal_file:
        if (platform::shell().reveal_path(found.path)) {
          list.speak(_("dl_showing_in_folder", {{"title", title}}));
          return;
        }
        break;
      case Kind::open_folder:
        list.speak(platform::shell().open_path(found.path)
                       ? _("dl_opening_folder", {{"title", title}})
                       : _("dl_show_in_folder_failed", {{"title", title}}));
        return;
      case Kind::open_download_folder:
        if (platform::shell().open_path(found.path)) {
          list.speak(_("dl_opening_download_folder"));
          return;
        }
        break;
      case Kind::nothing:
        break;
    }
    list.speak(_("dl_show_in_folder_failed", {{"title", title}}));
  };
  try {
    (void)spawn("DownloadRowLook", [dispatcher, token, item, download_folder, as_file, show] {
      const RowShowing found = look_for(item, download_folder, as_file);
      post_to_window(*dispatcher, token, [show, found](DownloadsListCtrl& list) { show(list, found); });
    });
  } catch (...) {
    speak(_("dl_show_in_folder_failed", {{"title", title}}));
    return;
  }
  // A drive that does not answer (a hung network mount) is said as such, and the window goes on.
  when_folder_late(*dispatcher, answered, token,
                   [folder](DownloadsListCtrl& list) { list.speak(folder_not_answering_text(folder)); });
}

void DownloadsListCtrl::cancel_download(const DownloadItemSnapshot& item) {
  if (!manager_) return;
  speak(manager_->cancel_download(item.id) ? _("dl_cancelled", {{"title", display_title(item)}})
                                           : _("dl_cancel_failed"));
  refresh();
}

void DownloadsListCtrl::retry_download(const DownloadItemSnapshot& item) {
  if (!manager_) return;
  const services::AddDownloadResult result = manager_->retry_download(item.id);
  if (result.item) {
    const std::string title = item.title.empty() ? _("unknown_title") : display_title(item);
    speak(_("dl_retry_queued", {{"title", title}}));
  } else {
    speak(_("dl_retry_failed"));
  }
  refresh();
}

void DownloadsListCtrl::remove_from_list(const DownloadItemSnapshot& item) {
  if (!manager_) return;
  speak(manager_->remove_download_item(item.id) ? _("dl_removed_from_list") : _("dl_remove_failed"));
  refresh();
}

void DownloadsListCtrl::speak_progress(const DownloadItemSnapshot& item) {
  const std::string progress = download_cell_text(item, 2);
  const std::string title = display_title(item);
  const std::string status = format_download_status(item.status);
  speak(progress.empty()
            ? _("dl_row_status", {{"title", title}, {"status", status}})
            : _("dl_row_progress", {{"title", title}, {"status", status}, {"progress", progress}}));
}

void DownloadsListCtrl::speak(const std::string& text) const {
  if (hooks_.speak) hooks_.speak(text);
}

void DownloadsListCtrl::refresh() const {
  if (hooks_.refresh) hooks_.refresh();
}

}  // namespace vt::ui
