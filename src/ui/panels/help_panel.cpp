// SPDX-License-Identifier: MIT
#include "ui/panels/help_panel.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <filesystem>
#include <system_error>

#include "core/config.h"
#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "platform/shell.h"
#include "ui/dialogs/file_choice.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/panels/page_title.h"
#include "utils/diagnostics.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/clipboard.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/wx_text.h"
#include "utils/resource_paths.h"
#include "utils/unicode_text.h"

namespace fs = std::filesystem;

namespace vt::ui {

namespace {

void show_system_error_box(wxWindow* parent, const std::string& message, const std::string& caption) {
  (void)show_localized_message(parent, caption, message, MessageIcon::error);
}

std::optional<std::string> ask_save_path(wxWindow* parent, const SaveFileRequest& request) {
  return choose_file(parent, {request.message, request.wildcard, true, request.default_file_name});
}

/// A path that cannot be examined counts as missing.
bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool is_folder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

HelpPanelHooks with_real_defaults(HelpPanelHooks hooks) {
  if (!hooks.copy_text) hooks.copy_text = copy_text_to_clipboard;
  if (!hooks.show_error) hooks.show_error = show_system_error_box;
  if (!hooks.choose_save_path) hooks.choose_save_path = ask_save_path;
  if (!hooks.docs_dir) hooks.docs_dir = [] { return resource_paths::docs_directory().string(); };
  if (!hooks.logs_dir) hooks.logs_dir = [] { return config::get_app_data_dir(); };
  return hooks;
}

}  // namespace

HelpPanel::HelpPanel(wxWindow* parent, HelpPanelHooks hooks)
    : wxPanel(parent), hooks_(with_real_defaults(std::move(hooks))) {
  init_ui();
}

wxButton* HelpPanel::add_button(wxStaticBoxSizer* section, const std::string& label) {
  // A child of its group's box, so a screen reader names the group when the focus enters it.
  auto* button = new wxButton(section->GetStaticBox(), wxID_ANY, to_wx(label));
  section->Add(button, 0, wxALL | wxEXPAND, 5);
  return button;
}

void HelpPanel::init_ui() {
  auto* vbox = new wxBoxSizer(wxVERTICAL);

  wxStaticText* heading = add_page_title(this, vbox, _("help_panel_title"), wxALL, 10);
  // The page is named after its heading, which is then spoken as the focus enters the page.
  set_accessible_name(this, _("help_panel_title"));
  // The heading labels no control: no Alt key, which the buttons need all their letters for.
  heading->SetLabelText(to_wx(_("help_panel_title")));
  exclude_from_mnemonics(heading);

  // The buttons are children of their section's box; the mnemonic walk looks through the
  // boxes, so the twelve labels still form one group whose Alt keys differ. Creation order is
  // the Tab order. A box's title names its group and takes no Alt key: the key would press the
  // group's first button, or go nowhere.
  auto section = [this](const std::string& caption) {
    auto* box = new wxStaticBox(this, wxID_ANY, wxEmptyString);
    box->SetLabelText(to_wx(caption));
    exclude_from_mnemonics(box);
    return new wxStaticBoxSizer(box, wxVERTICAL);
  };
  wxStaticBoxSizer* docs_sizer = section(_("help_docs_section"));
  open_readme_btn = add_button(docs_sizer, _("help_open_readme"));
  open_changelog_btn = add_button(docs_sizer, _("help_open_changelog"));
  open_terms_btn = add_button(docs_sizer, _("help_open_terms"));
  open_privacy_btn = add_button(docs_sizer, _("help_open_privacy"));
  open_docs_folder_btn = add_button(docs_sizer, _("help_open_docs_folder"));
  vbox->Add(docs_sizer, 0, wxALL | wxEXPAND, 10);

  wxStaticBoxSizer* links_sizer = section(_("help_links_section"));
  open_program_page_btn = add_button(links_sizer, _("help_open_program_page"));
  open_website_btn = add_button(links_sizer, _("help_open_website"));
  open_contact_email_btn = add_button(links_sizer, _("help_open_contact_email"));
  vbox->Add(links_sizer, 0, wxALL | wxEXPAND, 10);

  wxStaticBoxSizer* diagnostics_sizer = section(_("help_diagnostics_section"));
  open_logs_folder_btn = add_button(diagnostics_sizer, _("help_open_logs_folder"));
  copy_diagnostics_btn = add_button(diagnostics_sizer, _("help_copy_diagnostics"));
  export_diagnostics_btn = add_button(diagnostics_sizer, _("help_export_diagnostics"));
  vbox->Add(diagnostics_sizer, 0, wxALL | wxEXPAND, 10);

  vbox->AddStretchSpacer(1);
  SetSizer(vbox);
  apply_mnemonics_to_window(this);
  // The toolkit ties each box's title to the next box, which a screen reader would then name
  // after the box before it: each title names its own group only.
  for (wxStaticBoxSizer* box : {docs_sizer, links_sizer, diagnostics_sizer})
    platform::untie_label(box->GetStaticBox());

  // Item names are looked up at the press, so they follow the language of that moment.
  open_readme_btn->Bind(wxEVT_BUTTON,
                        [this](wxCommandEvent&) { open_local_doc("README.md", _("help_item_readme")); });
  open_changelog_btn->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { open_local_doc("changelog.md", _("help_item_changelog")); });
  open_terms_btn->Bind(wxEVT_BUTTON,
                       [this](wxCommandEvent&) { open_local_doc("Terms_of_Use.md", _("help_item_terms")); });
  open_privacy_btn->Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { open_local_doc("Privacy_Policy.md", _("help_item_privacy")); });
  open_docs_folder_btn->Bind(wxEVT_BUTTON, &HelpPanel::on_open_docs_folder, this);
  open_program_page_btn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    open_url(config::APP_PROGRAM_PAGE_URL(), _("help_item_program_page"));
  });
  open_website_btn->Bind(wxEVT_BUTTON,
                         [this](wxCommandEvent&) { open_url(config::APP_URL(), _("help_item_website")); });
  open_contact_email_btn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    open_url("mailto:" + config::APP_CONTACT_EMAIL(), _("help_item_contact_email"));
  });
  open_logs_folder_btn->Bind(wxEVT_BUTTON, &HelpPanel::on_open_logs_folder, this);
  copy_diagnostics_btn->Bind(wxEVT_BUTTON, &HelpPanel::on_copy_diagnostics, this);
  export_diagnostics_btn->Bind(wxEVT_BUTTON, &HelpPanel::on_export_diagnostics, this);
}

std::string HelpPanel::docs_dir() const { return hooks_.docs_dir(); }

void HelpPanel::show_error(const std::string& message) {
  hooks_.show_error(this, message, _("help_error_title"));
}

void HelpPanel::speak(const std::string& message) {
  if (hooks_.speak) hooks_.speak(message);
}

void HelpPanel::open_local_doc(const std::string& file_name, const std::string& item_name) {
  const std::string path =
      unicode::casefold(file_name) == "readme.md"
          ? resource_paths::localized_document_path_in(docs_dir(), file_name, get_language()).string()
          : (fs::path(docs_dir()) / file_name).string();
  if (!exists(path)) {
    show_error(_("help_file_not_found", {{"item", item_name}}));
    return;
  }
  open_path_and_confirm(path, item_name);
}

void HelpPanel::open_path_and_confirm(const std::string& path, const std::string& item_name) {
  // The guard covers the confirmation too: a failed speech after the open also gets the box.
  try {
    if (!platform::shell().open_path(path)) throw std::runtime_error("the desktop could not open " + path);
    speak(_("help_opened_item", {{"item", item_name}}));
  } catch (...) {
    show_error(_("help_open_failed", {{"item", item_name}}));
  }
}

void HelpPanel::open_url(const std::string& url, const std::string& item_name) {
  if (url.empty() || !platform::shell().open_uri(url)) {
    show_error(_("help_open_failed", {{"item", item_name}}));
    return;
  }
  speak(_("help_opened_item", {{"item", item_name}}));
}

void HelpPanel::on_open_docs_folder(wxCommandEvent& event) {
  open_folder(event, docs_dir(), _("help_item_docs_folder"));
}

void HelpPanel::on_open_logs_folder(wxCommandEvent& event) {
  open_folder(event, hooks_.logs_dir(), _("help_item_logs_folder"));
}

void HelpPanel::open_folder(wxCommandEvent& event, const std::string& folder, const std::string& item_name) {
  if (!is_folder(folder)) {
    show_error(_("help_file_not_found", {{"item", item_name}}));
    return;
  }
  open_path_and_confirm(folder, item_name);
  event.Skip();
}

void HelpPanel::on_copy_diagnostics(wxCommandEvent& event) {
  const std::string text = diagnostics::build_diagnostics_summary(docs_dir());
  try {
    // A clipboard that refuses the text is a failure too, not only one that cannot be opened.
    if (hooks_.copy_text(text)) {
      speak(_("help_diagnostics_copied"));
      return;
    }
  } catch (...) {
  }
  show_error(_("help_diagnostics_copy_failed"));
  event.Skip();
}

void HelpPanel::on_export_diagnostics(wxCommandEvent& event) {
  const SaveFileRequest request{_("help_export_diagnostics_title"),
                                std::string(config::APP_NAME) + "-diagnostics.zip",
                                _("help_diagnostics_zip_filter")};
  const std::optional<std::string> path = hooks_.choose_save_path(this, request);
  if (!path) return;
  try {
    (void)diagnostics::export_diagnostics_package(*path, docs_dir());
    speak(_("help_diagnostics_exported"));
  } catch (...) {
    show_error(_("help_diagnostics_export_failed"));
  }
  event.Skip();
}

}  // namespace vt::ui
