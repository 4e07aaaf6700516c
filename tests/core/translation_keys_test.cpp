// SPDX-License-Identifier: MIT
// The English catalogue must hold every key the code uses. The scan is deliberately simple,
// so that every later key is found the same way: in src/**/*.{h,cpp}, outside line comments,
// a text literal written directly inside `_("...")` or `tr_key("...")`, or as the first
// argument of AppFriendlyError, AppSecurityError or AppUpdateError. Keys that are built at
// run time are not found: write them once with tr_key so that they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/named_format.h"
#include "core/translations.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;

namespace {

std::string without_line_comments(const std::string& source) {
  std::istringstream in(source);
  std::string out;
  std::string line;
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start != std::string::npos &&
        (line.compare(start, 2, "//") == 0 || line.compare(start, 1, "*") == 0)) {
      continue;
    }
    out += line + "\n";
  }
  return out;
}

bool name_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

/// Adds to `keys` each key `text` marks: a literal directly inside a call (or braces) of one of
/// the marking names, the name not the end of a longer one. Scanned by hand: a regular
/// expression over every source took seconds.
void add_keys_marked_in(const std::string& text, const std::string& file,
                        std::map<std::string, std::string>& keys) {
  static const std::vector<std::string> marking = {"_", "tr_key", "AppFriendlyError", "AppSecurityError",
                                                   "AppUpdateError"};
  const auto skip_spaces = [&](std::size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) ++at;
    return at;
  };
  for (const std::string& name : marking) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      if (at > 0 && name_character(text[at - 1])) continue;
      std::size_t next = skip_spaces(at + name.size());
      if (next >= text.size() || (text[next] != '(' && text[next] != '{')) continue;
      next = skip_spaces(next + 1);
      if (next >= text.size() || text[next] != '"') continue;
      const std::size_t end = text.find_first_of("\"\\", next + 1);
      if (end == std::string::npos || text[end] != '"' || end == next + 1) continue;
      keys.emplace(text.substr(next + 1, end - next - 1), file);
    }
  }
}

std::map<std::string, std::string> keys_used_in_sources() {
  std::map<std::string, std::string> keys;  // key -> first file that uses it
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VT_SOURCE_DIR) / "src")) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    add_keys_marked_in(without_line_comments(vt::test::read_file(entry.path())),
                       fs::relative(entry.path(), VT_SOURCE_DIR).string(), keys);
  }
  return keys;
}

vt::Record catalogue_of(const std::string& code) {
  auto parsed = vt::parse_record(vt::test::read_file(fs::path(VT_SOURCE_DIR) / "locales" / (code + ".json")));
  return parsed.value_or(vt::Record());
}

vt::Record english_catalogue() { return catalogue_of("en"); }

/// The languages besides English that the program offers.
std::vector<std::string> translated_languages() {
  std::vector<std::string> codes;
  for (const auto& language : vt::Translator::AVAILABLE_LANGUAGES()) {
    if (language.code != "en") codes.emplace_back(language.code);
  }
  return codes;
}

/// The names `text` fills when formatted, one entry for each field (so a name used twice is
/// there twice), sorted; "!" and the outcome's error when it does not format with `names`.
std::vector<std::string> filled_fields(const std::string& text, const std::set<std::string>& names) {
  vt::FormatArgs args = {{"__unused__", 0}};
  for (const std::string& name : names) args.push_back({name, "\x1e" + name + "\x1f"});
  const auto result = vt::format_named(text, args);
  if (result.outcome != vt::FormatOutcome::Formatted) return {"!", result.error};
  std::vector<std::string> filled;
  for (std::size_t at = result.text.find('\x1e'); at != std::string::npos;
       at = result.text.find('\x1e', at)) {
    const std::size_t end = result.text.find('\x1f', at);
    filled.push_back(result.text.substr(at + 1, end - at - 1));
    at = end;
  }
  std::sort(filled.begin(), filled.end());
  return filled;
}

/// The field names `text` mentions.
std::set<std::string> field_names(const std::string& text) {
  static const std::regex field(R"(\{([A-Za-z_][A-Za-z0-9_]*))");
  std::set<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), field), end; it != end; ++it)
    names.insert((*it)[1].str());
  return names;
}

/// The keys a text names for the user to press ("Ctrl+Q", "F5"): the program answers those
/// keys and no others, so a translation says them as they are.
std::vector<std::string> key_names(const std::string& text) {
  static const std::regex key(R"(\b(?:(?:Ctrl|Alt|Shift)\+)+[A-Za-z0-9]+\b|\bF[0-9]{1,2}\b)");
  std::vector<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it)
    names.push_back(it->str());
  return names;
}

/// The file patterns of a file dialog's filter ("Text files (*.txt)|*.txt|All files (*)|*"
/// gives "*.txt" and "*"): the dialog matches files by them, whatever the language.
std::vector<std::string> filter_patterns(const std::string& text) {
  std::vector<std::string> patterns;
  std::size_t start = 0;
  for (std::size_t part = 0;; ++part) {
    const std::size_t bar = text.find('|', start);
    if (part % 2 == 1) patterns.push_back(text.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return patterns;
}

/// The count texts: each key of English with a "_one" form beside it ("weeks_ago").
std::vector<std::string> count_texts(const vt::Record& english) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : english.items()) {
    if (english.contains(key + "_one")) keys.push_back(key);
  }
  return keys;
}

/// The key of a count text's form in a pack: the "other" form is the count text's own key.
std::string form_key(const std::string& base, const std::string& category) {
  return category == "other" ? base : base + "_" + category;
}

const std::vector<std::string>& every_category() {
  static const std::vector<std::string> all = {"zero", "one", "two", "few", "many", "other"};
  return all;
}

/// True when the form `category` of `language` stands for one number only (Arabic's zero, one
/// and two): the form then says the number in words and may leave "{count}" out.
bool names_one_number(const std::string& language, const std::string& category) {
  int numbers = 0;
  for (long long n = 0; n <= 1000; ++n) numbers += vt::plural_category(language, n) == category ? 1 : 0;
  return numbers == 1;
}

/// The key of English a translated key stands for: itself, or for a plural form English does
/// not have ("weeks_ago_few"), the count text's "other" form.
std::string english_key_of(const vt::Record& english, const std::string& key) {
  if (english.contains(key)) return key;
  for (const std::string& category : every_category()) {
    const std::string suffix = "_" + category;
    if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
      const std::string base = key.substr(0, key.size() - suffix.size());
      if (english.contains(base + "_one")) return base;
    }
  }
  return {};
}

}  // namespace

TEST(EnglishCatalogue, HoldsEveryKeyTheCodeUses) {
  const vt::Record catalogue = english_catalogue();
  ASSERT_TRUE(catalogue.is_object()) << "locales/en.json is not a JSON object";
  const auto keys = keys_used_in_sources();
  EXPECT_GT(keys.size(), 0u) << "the scan found no key at all";
  for (const auto& [key, file] : keys) {
    const vt::Record* text = vt::find_value(catalogue, key);
    EXPECT_TRUE(text != nullptr && text->is_string() && !text->get<std::string>().empty())
        << "locales/en.json lacks an English text for \"" << key << "\" (used in " << file << ")";
  }
}

TEST(EnglishCatalogue, EveryTextFormatsWithItsOwnPlaceholders) {
  // Give every field name that a text mentions a value: no text may then fail to format.
  static const std::regex field(R"(\{([A-Za-z_][A-Za-z0-9_]*))");
  const vt::Record catalogue = english_catalogue();
  for (const auto& [key, value] : catalogue.items()) {
    ASSERT_TRUE(value.is_string()) << key;
    const std::string text = value.get<std::string>();
    vt::FormatArgs args = {{"__unused__", 0}};
    for (std::sregex_iterator it(text.begin(), text.end(), field), end; it != end; ++it) {
      args.push_back({(*it)[1].str(), 1});
    }
    const auto result = vt::format_named(text, args);
    EXPECT_EQ(result.outcome, vt::FormatOutcome::Formatted) << key << ": " << result.error;
  }
}

TEST(TranslatedCatalogues, EveryOfferedLanguageHasOneAndNoOtherShips) {
  std::set<std::string> shipped;
  for (const auto& entry : fs::directory_iterator(fs::path(VT_SOURCE_DIR) / "locales")) {
    if (entry.path().extension() == ".json") shipped.insert(entry.path().stem().string());
  }
  std::set<std::string> offered;
  for (const auto& language : vt::Translator::AVAILABLE_LANGUAGES()) offered.emplace(language.code);
  EXPECT_EQ(shipped, offered);
}

TEST(TranslatedCatalogues, HoldExactlyTheEnglishKeys) {
  const vt::Record english = english_catalogue();
  ASSERT_TRUE(english.is_object());
  for (const std::string& code : translated_languages()) {
    SCOPED_TRACE("locales/" + code + ".json");
    const vt::Record catalogue = catalogue_of(code);
    ASSERT_TRUE(catalogue.is_object()) << "not a JSON object";
    for (const auto& [key, value] : english.items()) {
      const vt::Record* text = vt::find_value(catalogue, key);
      EXPECT_TRUE(text != nullptr && text->is_string() && !text->get<std::string>().empty())
          << "no text for \"" << key << "\"";
    }
    for (const auto& [key, value] : catalogue.items()) {
      EXPECT_FALSE(english_key_of(english, key).empty()) << "\"" << key << "\" is no key of English";
    }
  }
}

TEST(TranslatedCatalogues, GiveEachCountTextExactlyTheFormsTheLanguagesRulesName) {
  // ICU's plural rules name the forms: Arabic zero, one, two, few, many and other; Spanish and
  // French one, many and other; Turkish and English one and other.
  const vt::Record english = english_catalogue();
  const std::vector<std::string> counts = count_texts(english);
  ASSERT_GT(counts.size(), 20u);
  for (const auto& language : vt::Translator::AVAILABLE_LANGUAGES()) {
    const std::string code(language.code);
    SCOPED_TRACE("locales/" + code + ".json");
    const vt::Record catalogue = catalogue_of(code);
    const std::vector<std::string> named = vt::plural_categories(code);
    for (const std::string& base : counts) {
      for (const std::string& category : every_category()) {
        const bool wanted = std::find(named.begin(), named.end(), category) != named.end();
        const vt::Record* text = vt::find_value(catalogue, form_key(base, category));
        EXPECT_EQ(text != nullptr, wanted) << form_key(base, category);
        if (text == nullptr || !text->is_string()) continue;
        // Each form fills the names of English's "other" form; one that stands for one number
        // may say it in words rather than by "{count}".
        std::set<std::string> names = field_names(english[base].get<std::string>());
        std::vector<std::string> expected = filled_fields(english[base].get<std::string>(), names);
        std::vector<std::string> filled = filled_fields(text->get<std::string>(), names);
        if (names_one_number(code, category) && std::count(filled.begin(), filled.end(), "count") == 0)
          expected.erase(std::remove(expected.begin(), expected.end(), "count"), expected.end());
        EXPECT_EQ(filled, expected) << form_key(base, category) << ": " << text->get<std::string>();
      }
    }
  }
}

TEST(EnglishCatalogue, EveryTextWithAWordThatAgreesWithItsCountIsACountText) {
  // A number followed by a word that agrees with it ("3 results", "the first 3 items") takes the
  // language's plural form, so the text is a count text. These alone say a count with no such
  // word: a label's value after a colon ("Queue: 3"), or a number scaled with a unit ("1.5K
  // views"), whose word the languages write in one form.
  static const std::set<std::string> one_form = {
      "queue_added",    "sessions_exported", "sessions_imported", "status_queue",   "views_thousands",
      "views_millions", "views_billions",    "count_thousands",   "count_millions", "count_billions"};
  const vt::Record english = english_catalogue();
  const std::vector<std::string> counts = count_texts(english);
  for (const auto& [key, value] : english.items()) {
    if (key.ends_with("_one") && english.contains(key.substr(0, key.size() - 4))) continue;  // a form
    const std::vector<std::string> filled = filled_fields(value.get<std::string>(), {"count"});
    if (std::find(filled.begin(), filled.end(), "count") == filled.end()) continue;
    const bool counting = std::find(counts.begin(), counts.end(), key) != counts.end();
    EXPECT_TRUE(counting || one_form.count(key) == 1)
        << key << " says a count in one form: \"" << value.get<std::string>() << "\"";
  }
  for (const std::string& key : one_form) {
    EXPECT_TRUE(english.contains(key)) << key << " is no key any more";
    EXPECT_FALSE(english.contains(key + "_one")) << key << " is a count text now";
  }
}

TEST(TranslatedCatalogues, FrenchPunctuationFollowsTheFrenchTypography) {
  // French sets a non-breaking space (U+00A0) before ":", ";", "?" and "!", so a line never
  // starts with one, and writes the apostrophe as the pack's "'" throughout.
  const vt::Record french = catalogue_of("fr");
  ASSERT_TRUE(french.is_object());
  for (const auto& [key, value] : french.items()) {
    const std::string text = value.get<std::string>();
    for (std::size_t at = text.find_first_of(":;?!"); at != std::string::npos;
         at = text.find_first_of(":;?!", at + 1)) {
      EXPECT_FALSE(at > 0 && text[at - 1] == ' ')
          << key << ": a plain space before \"" << text[at] << "\": " << text;
    }
    EXPECT_EQ(text.find("\u2019"), std::string::npos) << key << " writes \u2019 for the apostrophe: " << text;
  }
}

TEST(TranslatedCatalogues, KeepThePlaceholdersKeysAndFilePatternsOfEnglish) {
  const vt::Record english = english_catalogue();
  for (const std::string& code : translated_languages()) {
    SCOPED_TRACE("locales/" + code + ".json");
    const vt::Record catalogue = catalogue_of(code);
    for (const auto& [key, value] : english.items()) {
      const vt::Record* translated = vt::find_value(catalogue, key);
      if (translated == nullptr || !translated->is_string()) continue;  // the test above says so
      // A count text's "one" form may say its number in words: the test above checks it.
      if (key.size() > 4 && key.compare(key.size() - 4, 4, "_one") == 0 &&
          english.contains(key.substr(0, key.size() - 4)))
        continue;
      const std::string source = value.get<std::string>();
      const std::string text = translated->get<std::string>();
      // Each name as often as English fills it, and no name English does not give.
      const std::set<std::string> names = field_names(source);
      EXPECT_EQ(filled_fields(text, names), filled_fields(source, names)) << key << ": " << text;
      for (const std::string& name : key_names(source)) {
        EXPECT_NE(text.find(name), std::string::npos)
            << key << " does not name the key " << name << ": " << text;
      }
      if (source.find('|') != std::string::npos) {
        EXPECT_EQ(filter_patterns(text), filter_patterns(source)) << key << ": " << text;
      }
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(source.begin(), source.end(), '\n'))
          << key << " breaks its lines elsewhere than English: " << text;
    }
  }
}
