// SPDX-License-Identifier: MIT
#include "utils/gui/toolkit_locale.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/translation.h>

#include <memory>
#include <string_view>

#include "translations.h"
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
    try {
      wxLogNull quiet;  // a locale the system lacks is not the user's business
      locale_.reset();
      auto locale = std::make_unique<wxLocale>();
      const bool initialised = locale->Init(language_id, wxLOCALE_LOAD_DEFAULT);
      if (!initialised || !locale->IsOk()) return;
      if (wxTranslations* translations = wxTranslations::Get();
          translations != nullptr && !translations->IsLoaded("wxstd")) {
        translations->AddStdCatalog();
      }
      locale_ = std::move(locale);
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

}  // namespace vt
