// SPDX-License-Identifier: MIT
// The toolkit locale follows the language while numbers keep the C conventions.
#include <gtest/gtest.h>
#include <wx/intl.h>

#include <clocale>
#include <thread>

#include "support/temp_env.h"
#include "translations.h"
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

TEST(LocaleUtils, EnsureCNumericLocaleIsRepeatable) {
  EXPECT_TRUE(vt::ensure_c_numeric_locale());
  EXPECT_TRUE(vt::ensure_c_numeric_locale());
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}
