// SPDX-License-Identifier: MIT
// The bold title at the top of a page (Favorites, History, Queue, Sessions, Downloads, Help).
#pragma once

#include <string_view>

class wxSizer;
class wxStaticText;
class wxWindow;

namespace vt::ui {

/// Makes `page`'s bold title reading `text` and adds it to `sizer` with `flags` and `border`.
/// It takes the page's width, since a title made bold after the toolkit measured it in the
/// plain font would wrap its last word onto a line out of sight; its text stands at the edge
/// the page's language reads from (the right one in Arabic), which the toolkit does not mirror
/// for a label wider than its text.
wxStaticText* add_page_title(wxWindow* page, wxSizer* sizer, std::string_view text, int flags, int border);

/// Gives the Alt key of a page's `title` to `list`, the page's list: the key takes the focus
/// into the list's rows, and the list, read as `name`, says it ("Favorites Alt+v"), as a
/// field says the key of its label. Call it once the page's Alt keys are chosen; the title
/// keeps its letter through the window's later passes.
void give_title_key_to_list(wxStaticText* title, wxWindow* list, std::string_view name);

}  // namespace vt::ui
