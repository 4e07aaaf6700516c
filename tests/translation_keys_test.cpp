// SPDX-License-Identifier: MIT
// The English catalogue must hold every key the code uses. The scan is deliberately simple,
// so that every later key is found the same way: in src/**/*.{h,cpp}, outside line comments,
// a text literal written directly inside `_("...")` or `tr_key("...")`, or as the first
// argument of AppFriendlyError, AppSecurityError or AppUpdateError. Keys that are built at
// run time are not found: write them once with tr_key so that they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/json.h"
#include "named_format.h"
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

std::map<std::string, std::string> keys_used_in_sources() {
  static const std::regex use(
      R"re((?:\b_|\btr_key|\bApp(?:Friendly|Security|Update)Error)\s*[({]\s*"([^"\\]+)")re");
  std::map<std::string, std::string> keys;  // key -> first file that uses it
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VT_SOURCE_DIR) / "src")) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string text = without_line_comments(vt::test::read_file(entry.path()));
    for (std::sregex_iterator it(text.begin(), text.end(), use), end; it != end; ++it) {
      keys.emplace((*it)[1].str(), fs::relative(entry.path(), VT_SOURCE_DIR).string());
    }
  }
  return keys;
}

vt::Record english_catalogue() {
  auto parsed = vt::parse_record(vt::test::read_file(fs::path(VT_SOURCE_DIR) / "locales" / "en.json"));
  return parsed.value_or(vt::Record());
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
