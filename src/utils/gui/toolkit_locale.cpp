// SPDX-License-Identifier: MIT
#include "utils/gui/toolkit_locale.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/translation.h>

#include <memory>
#include <string_view>

#include "core/translations.h"
#include "platform/gui/text_direction.h"
#include "utils/locale_utils.h"

namespace vt {

namespace {

struct WxLanguage {
  std::string_view code;
  wxLanguage id;
};
constexpr WxLanguage WX_LANGUAGES[] = {
    {"en", wxLANGUAGE_ENGLISH}, {"es", wxLANGUAGE_SPANISH}, {"fr", wxLANGUAGE_FRENCH},
    {"ar", wxLANGUAGE_ARABIC},  {"tr", wxLANGUAGE_TURKISH},
};

wxLayoutDirection direction_of(int language_id) {
  const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language_id);
  return info != nullptr && info->LayoutDirection == wxLayout_RightToLeft ? wxLayout_RightToLeft
                                                                          : wxLayout_LeftToRight;
}

class WxToolkitLocale final : public ToolkitLocale {
 public:
  void activate(std::string_view code) override {
    // The toolkit locale belongs to the GUI thread; a first lookup on a worker thread leaves
    // it to the next language change made there.
    if (wxTheApp == nullptr || !wxThread::IsMain()) return;
    wxLanguage language_id = wxLANGUAGE_ENGLISH;
    for (const auto& entry : WX_LANGUAGES) {
      if (entry.code == code) language_id = entry.id;
    }
    if (language_id == wxLANGUAGE_ENGLISH && !c_locale_may_exist("en")) {
      // English is the toolkit's own language: its texts need no catalogue and it lays out left
      // to right. Without any English C locale on the system, wx's search for one tries every
      // English region by name (some 500 failed look-ups, tens of milliseconds at start) and
      // leaves the C runtime as it was, which is what no locale at all does too.
      locale_.reset();
      platform::set_default_text_direction(false);
      (void)ensure_c_numeric_locale();
      return;
    }
    try {
      wxLogNull quiet;  // a locale the system lacks is not the user's business
      locale_.reset();
      auto locale = std::make_unique<wxLocale>();
      // Init fails when the system has no C locale for the language (most systems generate
      // only their own). The locale it made still carries the language and the toolkit's
      // catalogue of it, so stock buttons and dialogs follow the language all the same; only
      // the C runtime stays as it was.
      (void)locale->Init(language_id, wxLOCALE_LOAD_DEFAULT);
      if (wxTranslations* translations = wxTranslations::Get();
          translations != nullptr && !translations->IsLoaded("wxstd")) {
        translations->AddStdCatalog();
      }
      locale_ = std::move(locale);
      // What GTK would have chosen had it started under this language's locale.
      platform::set_default_text_direction(direction_of(language_id) == wxLayout_RightToLeft);
      (void)ensure_c_numeric_locale();
    } catch (...) {
      locale_.reset();
      (void)ensure_c_numeric_locale();
    }
  }

 private:
  std::unique_ptr<wxLocale> locale_;
};

}  // namespace

void install_toolkit_locale() {
  set_toolkit_locale_maker([] { return std::make_unique<WxToolkitLocale>(); });
}

wxLayoutDirection toolkit_layout_direction() {
  const wxLocale* locale = wxGetLocale();
  return locale != nullptr ? direction_of(locale->GetLanguage()) : wxLayout_LeftToRight;
}

}  // namespace vt
