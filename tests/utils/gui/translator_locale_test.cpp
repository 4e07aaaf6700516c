// SPDX-License-Identifier: MIT
// The toolkit locale follows the language while numbers keep the C conventions.
#include <gtest/gtest.h>
#include <wx/intl.h>
#include <wx/stockitem.h>

#include <clocale>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/translations.h"
#include "platform/gui/text_direction.h"
#include "support/temp_env.h"
#include "utils/gui/toolkit_locale.h"
#include "utils/gui/wx_text.h"
#include "utils/locale_utils.h"

namespace {

vt::Translator::Layout layout_over(const vt::test::TempDir& dir) {
  vt::Translator::Layout layout;
  layout.locales_dir = dir.path();
  return layout;
}

}  // namespace

TEST(ToolkitLocale, FollowsTheLanguageAndKeepsCNumbers) {
  vt::test::TempDir dir("vt-locales");
  (void)dir.write_file("en.json", R"({"hello": "Hello"})");
  (void)dir.write_file("es.json", R"({"hello": "Hola"})");
  vt::Translator translator(layout_over(dir));
  ASSERT_TRUE(translator.load_language("es"));
  EXPECT_EQ(translator.get("hello"), "Hola");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  if (wxLocale::IsAvailable(wxLANGUAGE_SPANISH)) {
    ASSERT_NE(wxGetLocale(), nullptr);
    EXPECT_EQ(wxGetLocale()->GetLanguage(), wxLANGUAGE_SPANISH);
  }
  // Switching back and forth never leaves a second program-held locale behind.
  for (const char* code : {"en", "es", "en"}) {
    (void)translator.load_language(code);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  }
}

TEST(ToolkitLocale, FollowsEveryOfferedLanguageWhetherOrNotTheSystemHasItsCLocale) {
  // Systems generate the C locales of their own languages only (this one has none of these):
  // the toolkit's catalogue and layout direction follow the program's language all the same.
  vt::test::TempDir dir("vt-locales");
  struct Case {
    const char* code;
    wxLanguage language;
    const char* cancel;  // Debian's translation of the toolkit's Cancel
    bool right_to_left;
  };
  const Case cases[] = {
      {"es", wxLANGUAGE_SPANISH, "Cancelar", false}, {"fr", wxLANGUAGE_FRENCH, "Annuler", false},
      {"ar", wxLANGUAGE_ARABIC, "Cancel", true},     {"tr", wxLANGUAGE_TURKISH, "İptal", false},
      {"en", wxLANGUAGE_ENGLISH, "Cancel", false},
  };
  for (const Case& c : cases) (void)dir.write_file(std::string(c.code) + ".json", R"({"hello": "Hello"})");
  vt::Translator translator(layout_over(dir));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(translator.load_language(c.code));
    // English, the toolkit's own language, takes no toolkit locale where the system has no
    // English C locale; the locale of the language before it is gone all the same.
    if (c.language != wxLANGUAGE_ENGLISH || vt::c_locale_may_exist("en")) {
      ASSERT_NE(wxGetLocale(), nullptr);
      EXPECT_EQ(wxGetLocale()->GetLanguage(), c.language);
    } else {
      EXPECT_EQ(wxGetLocale(), nullptr);
    }
    EXPECT_EQ(vt::from_wx(wxGetStockLabel(wxID_CANCEL, wxSTOCK_NOFLAGS)), c.cancel);
    EXPECT_EQ(vt::toolkit_layout_direction() == wxLayout_RightToLeft, c.right_to_left);
    EXPECT_EQ(vt::platform::default_text_direction_is_right_to_left(), c.right_to_left);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  }
}

TEST(ToolkitLocale, AFirstLookupOnAWorkerThreadLeavesTheToolkitAlone) {
  vt::test::TempDir dir("vt-locales");
  (void)dir.write_file("en.json", R"({"hello": "Hello"})");
  const wxLocale* before = wxGetLocale();
  std::unique_ptr<vt::Translator> made;
  std::thread worker([&] { made = std::make_unique<vt::Translator>(layout_over(dir)); });
  worker.join();
  EXPECT_EQ(made->get("hello"), "Hello");
  EXPECT_EQ(wxGetLocale(), before);
  made.reset();
}

TEST(LocaleUtils, ACLocaleIsRuledOutOnlyWhenNoPlaceCouldHoldIt) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;  // below the compiled locales' folder; "-" for no folder
    const char* locpath;
    bool may_exist;
  };
  const Case cases[] = {
      {"only the C locales", {"C.utf8/LC_CTYPE"}, nullptr, false},
      {"no folder at all", {"-"}, nullptr, false},
      {"an English region", {"C.utf8/LC_CTYPE", "en_GB.utf8/LC_CTYPE"}, nullptr, true},
      {"English without a region", {"en/LC_CTYPE"}, nullptr, true},
      {"English with a modifier", {"en@shaw/LC_CTYPE"}, nullptr, true},
      {"a language that only starts alike", {"eo.utf8/LC_CTYPE", "enx/LC_CTYPE"}, nullptr, false},
      {"an archive only the C runtime reads", {"locale-archive"}, nullptr, true},
      {"folders named by LOCPATH", {"C.utf8/LC_CTYPE"}, "/opt/locales", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vt::test::TempDir dir("vt-compiled-locales");
    vt::test::ScopedEnv locpath("LOCPATH", c.locpath ? std::optional<std::string>(c.locpath) : std::nullopt);
    std::filesystem::path root = dir.path() / "locale";
    for (const std::string& entry : c.entries) {
      if (entry != "-") (void)dir.write_file("locale/" + entry, "");
    }
    EXPECT_EQ(vt::c_locale_may_exist("en", root), c.may_exist);
  }
}

TEST(LocaleUtils, EnsureCNumericLocaleIsRepeatable) {
  EXPECT_TRUE(vt::ensure_c_numeric_locale());
  EXPECT_TRUE(vt::ensure_c_numeric_locale());
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}
