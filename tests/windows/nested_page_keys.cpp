// SPDX-License-Identifier: MIT
// A form whose Alt keys must move twice over: the buttons "be" and "ac" over a notebook whose
// first page holds "bca" and a notebook of its own with "ea" on its page, and whose second page
// holds "cb" and "a", labelled by the walk in the Tab order (as the Settings page is).
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "utils/gui/mnemonic.h"
#include "windows/window_main.h"

namespace {

/// A page of `book` named `name` holding buttons of `texts`, stacked.
wxPanel* add_page(wxNotebook* book, const char* name, std::initializer_list<const char*> texts) {
  auto* page = new wxPanel(book);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (const char* text : texts) sizer->Add(new wxButton(page, wxID_ANY, text));
  page->SetSizer(sizer);
  book->AddPage(page, name);
  return page;
}

wxFrame* make_window() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Nested page keys probe", wxDefaultPosition, wxSize(480, 360));
  auto* panel = new wxPanel(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxButton(panel, wxID_ANY, "be"));
  sizer->Add(new wxButton(panel, wxID_ANY, "ac"));
  auto* book = new wxNotebook(panel, wxID_ANY);
  wxPanel* first = add_page(book, "One", {"bca"});
  auto* inner = new wxNotebook(first, wxID_ANY);
  add_page(inner, "Inside", {"ea"});
  first->GetSizer()->Add(inner, 1, wxEXPAND);
  add_page(book, "Two", {"cb", "a"});
  sizer->Add(book, 1, wxEXPAND);
  panel->SetSizer(sizer);
  vt::apply_mnemonics_in_tab_order(frame);
  return frame;
}

}  // namespace

VT_WINDOW_PROGRAM(make_window())
