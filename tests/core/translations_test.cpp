// SPDX-License-Identifier: MIT
#include "core/translations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <thread>

#include "support/temp_env.h"

namespace fs = std::filesystem;
using vt::FormatArgs;
using vt::Translator;
using vt::test::ScopedEnv;
using vt::test::TempDir;

namespace {

/// A development layout over a temporary locales folder holding plain JSON catalogues.
class TranslatorTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so a catalogue changed or removed in one
  // test is not seen by the next.
  TempDir dir{"vt-locales"};

  // Tests also call this with a name already written, to replace a catalogue before or after a
  // Translator has been built.
  void write(const std::string& name, const std::string& content) { (void)dir.write_file(name, content); }

  // Sets only the mode and the folder; the other settings keep their defaults. The result is a
  // copy, so a test can alter it before building a Translator.
  [[nodiscard]] Translator::Layout layout(bool packaged = false) const {
    Translator::Layout l;
    l.packaged = packaged;
    l.locales_dir = dir.path();
    return l;
  }

  // Only English and Spanish get a file. "fr", "ar" and "tr" are offered languages too, but
  // loading one fails in a test that has not written its catalogue.
  void SetUp() override {
    write("en.json", R"({"hello": "Hello", "count": "{count} videos", "only_en": "English only",
                        "braces": "{{literal}} {name}", "broken": "Bad { brace", "nulled": "English for null"})");
    write("es.json", R"({"hello": "Hola", "empty": "", "nulled": null, "count": "{count} vídeos"})");
  }
};

}  // namespace

TEST_F(TranslatorTest, LooksUpCurrentThenEnglishThenTheKey) {
  Translator t(layout());
  ASSERT_TRUE(t.load_language("es"));
  EXPECT_EQ(t.get("hello"), "Hola");
  EXPECT_EQ(t.get("only_en"), "English only");
  EXPECT_EQ(t.get("empty"), "");                   // an empty text is a present value
  EXPECT_EQ(t.get("nulled"), "English for null");  // null counts as missing
  EXPECT_EQ(t.get("no_such_key"), "no_such_key");
  // Giving values does not change the fallback: the key itself comes back, with nothing formatted.
  EXPECT_EQ(t.get("no_such_key", {{"count", 3}}), "no_such_key");
  EXPECT_EQ(t.get_current_language(), "es");
  EXPECT_EQ(t.get_current_language_name(), "Español");
}

TEST_F(TranslatorTest, PlaceholdersAreFilledOnlyWhenValuesAreGiven) {
  Translator t(layout());
  EXPECT_EQ(t.get("count", {{"count", 12}}), "12 videos");
  // Without values the formatting step is skipped, so braces come back as written, even the
  // doubled ones in "braces" below.
  EXPECT_EQ(t.get("count"), "{count} videos");
  EXPECT_EQ(t.get("count", {{"other", 1}}), "{count} videos");  // a missing value: unformatted
  EXPECT_EQ(t.get("braces"), "{{literal}} {name}");
  EXPECT_EQ(t.get("braces", {{"name", "x"}}), "{literal} x");
}

TEST_F(TranslatorTest, AFaultyTextComesBackUnformattedAndIsLoggedOnce) {
  std::vector<std::string> logged;
  // The logger holds `logged` by reference, so it has to be removed before this test returns. The
  // message is a view and is copied into a string here.
  vt::set_translation_fault_logger([&](std::string_view m) { logged.emplace_back(m); });
  Translator t(layout());
  // No values, so no formatting and no fault yet. The next call logs the fault, and the third,
  // with another value for the same key, adds nothing: one entry in all.
  EXPECT_EQ(t.get("broken"), "Bad { brace");
  EXPECT_EQ(t.get("broken", {{"x", 1}}), "Bad { brace");
  EXPECT_EQ(t.get("broken", {{"x", 2}}), "Bad { brace");
  vt::set_translation_fault_logger(nullptr);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("'broken'"), std::string::npos) << logged[0];
}

TEST_F(TranslatorTest, UnsupportedCodesChangeNothing) {
  Translator t(layout());
  ASSERT_TRUE(t.load_language("es"));
  // Codes are matched exactly here: "EN" and "es_ES" are refused, although detection from locale
  // names would accept such spellings. A refusal leaves both the code and the texts of "es" in
  // place.
  for (const char* code : {"de", "EN", "", "es_ES"}) {
    EXPECT_FALSE(t.load_language(code)) << code;
    EXPECT_EQ(t.get_current_language(), "es");
    EXPECT_EQ(t.get("hello"), "Hola");
  }
}

TEST_F(TranslatorTest, AFailedLanguageKeepsItsCodeWithEnglishTexts) {
  write("fr.json", "{not json");
  Translator t(layout());
  ASSERT_TRUE(t.load_language("es"));
  // Unlike an unsupported code, an offered language that fails to load still becomes current. The
  // Spanish texts are dropped, so lookups go to English.
  EXPECT_FALSE(t.load_language("fr"));
  EXPECT_EQ(t.get_current_language(), "fr");
  EXPECT_EQ(t.get("hello"), "Hello");

  // A failing "en" keeps "fr" current.
  fs::remove(dir.path() / "en.json");
  Translator without_english(layout());
  ASSERT_TRUE(without_english.load_language("es"));
  EXPECT_FALSE(without_english.load_language("fr"));
  EXPECT_FALSE(without_english.load_language("en"));
  EXPECT_EQ(without_english.get_current_language(), "fr");
  // Neither French nor English could be read, and the Spanish texts went when "fr" was asked for,
  // so only the key is left.
  EXPECT_EQ(without_english.get("hello"), "hello");
}

TEST_F(TranslatorTest, EnglishIsReadOnceUnlessItsFirstReadFailed) {
  Translator t(layout());
  // Written after the constructor has read English, so the new text must not show up below.
  write("en.json", R"({"hello": "Changed"})");
  ASSERT_TRUE(t.load_language("es"));
  ASSERT_TRUE(t.load_language("en"));  // the catalogue read at construction, not the file now
  EXPECT_EQ(t.get("hello"), "Hello");
  EXPECT_EQ(t.get("only_en"), "English only");
  fs::remove(dir.path() / "en.json");
  // Succeeds with the file gone, because the catalogue in memory is used.
  EXPECT_TRUE(t.load_language("en"));
  EXPECT_EQ(t.get_current_language(), "en");

  // English that could not be read at first is read again when it is asked for.
  Translator late(layout());
  write("en.json", R"({"hello": "Hello at last"})");
  // A lookup does not retry the file, though it exists by now; only load_language("en") does.
  EXPECT_EQ(late.get("hello"), "hello");
  ASSERT_TRUE(late.load_language("en"));
  EXPECT_EQ(late.get("hello"), "Hello at last");
}

TEST_F(TranslatorTest, CataloguesThatAreNotMapsDoNotLoad) {
  // Valid JSON, but an array has no keys to look up, so it is refused like a broken file.
  write("fr.json", "[1, 2]");
  write("ar.json", "{}");
  write("tr.json", "\xEF\xBB\xBF{\"hello\": \"Merhaba\"}");
  Translator t(layout());
  EXPECT_FALSE(t.load_language("fr"));
  EXPECT_TRUE(t.load_language("ar"));  // an empty map loads; every key falls back
  EXPECT_EQ(t.get("hello"), "Hello");
  EXPECT_FALSE(t.load_language("tr"));  // a byte-order mark is refused
}

TEST_F(TranslatorTest, WithoutAnEnglishCatalogueLookupsReturnKeys) {
  fs::remove(dir.path() / "en.json");
  // A missing English file does not stop construction: "en" is current even so.
  Translator t(layout());
  EXPECT_EQ(t.get_current_language(), "en");
  EXPECT_EQ(t.get("hello"), "hello");
}

TEST_F(TranslatorTest, PackagedModeReadsNoPlainCatalogue) {
  Translator t(layout(/*packaged=*/true));
  // The folder does hold en.json, but packaged mode with its default settings passes over it.
  EXPECT_EQ(t.get("hello"), "hello");
  EXPECT_FALSE(t.load_language("es"));

  Translator::Layout lenient = layout(true);
  // With signed packs no longer required, the same packaged layout falls back to the plain JSON.
  lenient.require_signed_packs_when_packaged = false;
  Translator u(lenient);
  EXPECT_EQ(u.get("hello"), "Hello");
}

TEST_F(TranslatorTest, AvailableLanguagesAreACopyInOrder) {
  Translator t(layout());
  auto languages = t.get_available_languages();
  ASSERT_EQ(languages.size(), 5u);
  std::vector<std::string> codes;
  for (const auto& [code, name] : languages) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<std::string>{"en", "es", "fr", "ar", "tr"}));
  // Changes only the local vector; the size check on the next line would see 6 if the list were
  // shared.
  languages.emplace_back("de", "Deutsch");
  EXPECT_EQ(t.get_available_languages().size(), 5u);
  EXPECT_EQ(languages[4].second, "Türkçe");
}

TEST_F(TranslatorTest, SystemLoadsTheDetectedLanguage) {
  // LC_ALL takes precedence over LC_MESSAGES, so a value from the outer environment could hide the
  // one set next.
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv messages("LC_MESSAGES", "es_ES.UTF-8");
  Translator t(layout());
  EXPECT_TRUE(t.load_language("system"));
  // The detected code is reported as current, not the word "system".
  EXPECT_EQ(t.get_current_language(), "es");
}

TEST(LanguageDetection, NormalisesLocaleNames) {
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  };
  // Empty names and "C" are passed over, so {"", "C", "fr_CA.UTF-8"} gives "fr". Letter case does
  // not matter, and a list without an offered language, or with no names, gives "en".
  const Case cases[] = {
      {{"es_ES"}, "es"},
      {{"fr-CA"}, "fr"},
      {{"tr_TR.UTF-8"}, "tr"},
      {{"ar"}, "ar"},
      {{"", "C", "fr_CA.UTF-8"}, "fr"},
      {{"C.UTF-8", "pt_BR", "pt_BR"}, "en"},
      {{"FR_fr"}, "fr"},
      {{}, "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(Translator::language_from_locale_names(c.names), c.expected);
}

TEST(LanguageDetection, ReadsTheEnvironment) {
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv messages("LC_MESSAGES", std::nullopt);
  ScopedEnv lang("LANG", "fr_CA.UTF-8");
  EXPECT_EQ(vt::detect_system_language(), "fr");
  // Nests over the `lang` setting of the same variable; being declared later, it is undone first.
  ScopedEnv other("LANG", "pt_BR.UTF-8");
  EXPECT_EQ(vt::detect_system_language(), "en");
}

TEST(PackExtension, GetsItsDot) {
  EXPECT_EQ(Translator::normalized_extension("lng"), ".lng");
  EXPECT_EQ(Translator::normalized_extension(".lng"), ".lng");
  // An empty setting means the default extension, not a file name without one.
  EXPECT_EQ(Translator::normalized_extension(""), ".lng");
}

TEST_F(TranslatorTest, AConfiguredExtensionWithoutDotIsUsed) {
  write("es.pack", "not a pack");  // a failing pack in the development layout: JSON is read
  Translator::Layout l = layout();
  l.pack_extension = "pack";
  Translator t(l);
  EXPECT_TRUE(t.load_language("es"));
  EXPECT_EQ(t.get("hello"), "Hola");
  // Only the mode differs from the case above: the same bad pack and the same es.json are there,
  // but JSON is no longer a way out.
  l.packaged = true;
  Translator packaged(l);
  EXPECT_FALSE(packaged.load_language("es"));  // packaged: a failing pack is final
}

TEST_F(TranslatorTest, ReadersSeeOneWholeCatalogueWhileTheLanguageChanges) {
  // Each catalogue holds "a" and "b" with the same text; a reader must never mix two of them.
  write("es.json", R"({"a": "es", "b": "es"})");
  write("fr.json", R"({"a": "fr", "b": "fr"})");
  Translator t(layout());
  // The flag and both counters are shared by five threads without a lock, so they are atomic.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string lang = t.get_current_language();
        const std::string a = t.get("a");
        // The key "a" is a valid answer too: until the first change English is current, and its
        // catalogue has no "a", so the lookup returns the key.
        if (a != "es" && a != "fr" && a != "a") torn++;
        if (lang.empty()) torn++;
        reads++;
      }
    });
  }
  // At least 200 changes, and on until the readers have read as often: on a busy machine they
  // may not have been scheduled before the first 200 are done.
  for (int i = 0; (i < 200 || reads.load() < 200) && i < 1000000; ++i) {
    // Alternating the two codes makes each call a real change of catalogue. The cap of 1000000
    // ends the loop even if the readers never get to run.
    ASSERT_TRUE(t.load_language(i % 2 == 0 ? "es" : "fr"));
  }
  // Has to come before the joins, since the readers loop until they see it.
  stop = true;
  for (auto& th : readers) th.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

TEST(GlobalLookup, GoesThroughTheInstance) {
  TempDir dir("vt-locales");
  (void)dir.write_file("en.json", R"({"greeting": "Hi {name}"})");
  Translator::Layout l;
  l.locales_dir = dir.path();
  // vt::_, get_language and set_language take no Translator and work on this process-wide one. It
  // is replaced again at the end so that it does not stay for later tests.
  Translator::replace_instance_for_testing(std::make_unique<Translator>(l));
  EXPECT_EQ(vt::_("greeting", {{"name", "Ada"}}), "Hi Ada");
  EXPECT_EQ(vt::get_language(), "en");
  EXPECT_FALSE(vt::set_language("de"));
  Translator::replace_instance_for_testing(nullptr);
}

TEST(ToolkitLocale, IsNotTouchedWithoutAnApplication) {
  // This program has no wx application: the toolkit locale stays alone and numbers keep C.
  TempDir dir("vt-locales");
  (void)dir.write_file("es.json", "{}");
  Translator::Layout l;
  l.locales_dir = dir.path();
  Translator t(l);
  EXPECT_TRUE(t.load_language("es"));
  // A null locale name only asks for the current setting and changes nothing.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(PluralRules, AreICUsForEachLanguage) {
  // The categories as CLDR's rules give them (ICU 72), the Arabic and French cases that two
  // forms by "count == 1" got wrong among them.
  struct Case {
    const char* language;
    long long count;
    const char* category;
  };
  // Arabic goes by the last two digits: 3 to 10 are "few", 11 to 99 "many", and 100 to 102
  // "other", so 103 is "few" again. French counts 0 as "one", Spanish does not, and both have
  // "many" for 1000000.
  const Case cases[] = {
      {"ar", 0, "zero"},       {"ar", 1, "one"},        {"ar", 2, "two"},   {"ar", 3, "few"},
      {"ar", 10, "few"},       {"ar", 11, "many"},      {"ar", 99, "many"}, {"ar", 100, "other"},
      {"ar", 102, "other"},    {"ar", 103, "few"},      {"fr", 0, "one"},   {"fr", 1, "one"},
      {"fr", 2, "other"},      {"fr", 1000000, "many"}, {"es", 0, "other"}, {"es", 1, "one"},
      {"es", 1000000, "many"}, {"tr", 1, "one"},        {"tr", 2, "other"}, {"en", 0, "other"},
      {"en", 1, "one"},        {"en", 2, "other"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vt::plural_category(c.language, c.count), c.category) << c.language << " " << c.count;
  using Names = std::vector<std::string>;
  Names arabic = vt::plural_categories("ar");
  // Sorted first, so the check does not depend on the order in which the names are returned.
  std::sort(arabic.begin(), arabic.end());
  EXPECT_EQ(arabic, (Names{"few", "many", "one", "other", "two", "zero"}));
  for (const char* language : {"es", "fr"}) {
    Names named = vt::plural_categories(language);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (Names{"many", "one", "other"})) << language;
  }
  for (const char* language : {"en", "tr"}) {
    Names named = vt::plural_categories(language);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (Names{"one", "other"})) << language;
  }
}

TEST(PluralRules, PickTheFormOfTheCurrentLanguage) {
  TempDir dir("vt-locales");
  (void)dir.write_file("en.json", R"({"n": "{count} items", "n_one": "{count} item", "pi": "{count}"})");
  (void)dir.write_file("ar.json", R"({"n": "{count} عنصر", "n_one": "عنصر واحد", "n_zero": "لا عناصر",
                                      "n_two": "عنصران", "n_few": "{count} عناصر", "n_many": "{count} عنصرًا"})");
  // French has no "many" form here: the count then reads in the "other" form.
  (void)dir.write_file(
      "fr.json", R"({"n": "{count} éléments", "n_one": "{count} élément", "number_decimal_separator": ","})");
  Translator::Layout l;
  l.locales_dir = dir.path();
  Translator::replace_instance_for_testing(std::make_unique<Translator>(l));
  struct Case {
    const char* language;
    long long count;
    const char* text;
  };
  // The Arabic forms for 0, 1 and 2 say the number in words, so no digits appear. French 1000000
  // is "many", but with no "n_many" in fr.json it takes the French "n" rather than falling to
  // English.
  const Case cases[] = {
      {"ar", 0, "لا عناصر"},   {"ar", 1, "عنصر واحد"},
      {"ar", 2, "عنصران"},     {"ar", 3, "3 عناصر"},
      {"ar", 11, "11 عنصرًا"},  {"ar", 100, "100 عنصر"},
      {"fr", 0, "0 élément"},  {"fr", 1, "1 élément"},
      {"fr", 2, "2 éléments"}, {"fr", 1000000, "1000000 éléments"},
      {"en", 0, "0 items"},    {"en", 1, "1 item"},
  };
  for (const Case& c : cases) {
    // counted takes no language argument, so the language has to be switched before each lookup.
    ASSERT_TRUE(vt::set_language(c.language));
    EXPECT_EQ(vt::counted("n", "n_one", c.count), c.text) << c.language << " " << c.count;
  }
  // Numbers with one decimal take the language's separator.
  ASSERT_TRUE(vt::set_language("fr"));
  // 1.25 is exact in binary and its tie goes to the even digit, 1.2. The comma comes from
  // "number_decimal_separator" in fr.json.
  EXPECT_EQ(vt::one_decimal_text(1.25), "1,2");
  EXPECT_EQ(vt::decimal_text(0.75, 2), "0,75");
  // With no decimals asked for, no separator is written.
  EXPECT_EQ(vt::decimal_text(2.0, 0), "2");
  ASSERT_TRUE(vt::set_language("en"));
  // This en.json gives no separator, and the point is used.
  EXPECT_EQ(vt::one_decimal_text(1.25), "1.2");
  EXPECT_EQ(vt::decimal_text(0.75, 2), "0.75");
  Translator::replace_instance_for_testing(nullptr);
}
