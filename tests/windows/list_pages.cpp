// SPDX-License-Identifier: MIT
// The History or the Favorites page (second argument "history" or "favorites") in a frame of
// its own, over the database in the application-data folder the test set up. What the page
// hands to the main window and what it speaks is written, one line each, to the file named by
// the first argument.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <fstream>
#include <memory>

#include "persistence/data_manager.h"
#include "support/fake_list_page_host.h"
#include "ui/panels/database_lists_store.h"
#include "ui/panels/favorites_panel.h"
#include "ui/panels/history_panel.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"
#include "windows/window_main.h"

namespace {

std::string argument(int index) {
  return wxTheApp->argc > index ? wxTheApp->argv[index].utf8_string() : std::string();
}

wxFrame* make_window() {
  static auto data = std::make_shared<vt::persistence::DataManager>();
  static vt::test::FakeListPageHost host;
  host.recorded = [](const std::string& line) {
    if (!argument(1).empty()) std::ofstream(argument(1), std::ios::app) << line << '\n';
  };
  auto store = std::make_shared<vt::ui::DatabaseListsStore>(data);
  const bool history = argument(2) == "history";
  auto* frame = new wxFrame(nullptr, wxID_ANY, history ? "History page probe" : "Favorites page probe",
                            wxDefaultPosition, wxSize(760, 520));
  vt::ui::ListPage* page = nullptr;
  if (history) {
    page = new vt::ui::HistoryPanel(frame, host, store);
  } else {
    page = new vt::ui::FavoritesPanel(frame, host, store);
  }
  page->PopulateList();
  // The list holds the keyboard focus from the start, so the keys typed reach it.
  page->GetListCtrl()->list_window()->SetFocus();
  // The Alt key of each label and button, which AT-SPI shows only on some of the controls they
  // lead to: "key <visible text> <key>".
  for (wxWindow* child : dynamic_cast<wxWindow*>(page)->GetChildren()) {
    if (wxDynamicCast(child, wxStaticText) == nullptr && wxDynamicCast(child, wxButton) == nullptr) continue;
    const std::string label = vt::from_wx(child->GetLabel());
    host.recorded("key " + vt::strip_mnemonic_markers(label) + " " + vt::mnemonic_key(label));
  }
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
