// SPDX-License-Identifier: MIT
#include "base/json.h"

#include <gtest/gtest.h>

#include "base/errors.h"

using vt::Record;

// Checks the helpers that read JSON records: which values count as set, how a value becomes text,
// what the getters give for a missing or mistyped key, and what the parsers refuse. The getters
// answer with a default where a value does not fit. On bad input parse_record gives an empty
// result, while parse_json_document throws vt::Error. Both accept 64 levels of nesting and refuse
// 65.
TEST(CountsAsSet, FollowsTheRule) {
  // Null, false, zero of each number type, empty text and empty containers are unset. Containers
  // are judged by emptiness alone, so [0] and {"k": null} are set although what they hold is not.
  const std::vector<std::pair<Record, bool>> cases = {
      {nullptr, false},
      {false, false},
      {true, true},
      {0, false},
      {0.0, false},
      {-1, true},
      {0.5, true},
      {"", false},
      {" ", true},
      {"x", true},
      {Record::array(), false},
      {Record::array({0}), true},
      {Record::object(), false},
      {Record{{"k", nullptr}}, true},
      {std::uint64_t{0}, false},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(vt::is_set(value), expected) << value.dump();

  const Record item = {{"id", "abc"}, {"title", ""}, {"n", 0}};
  EXPECT_TRUE(vt::is_set(item, "id"));
  EXPECT_FALSE(vt::is_set(item, "title"));
  EXPECT_FALSE(vt::is_set(item, "n"));
  EXPECT_FALSE(vt::is_set(item, "missing"));
  // A value that is no object has no keys, so the lookup answers false instead of throwing.
  EXPECT_FALSE(vt::is_set(Record("not a record"), "id"));
}

// Text comes back without quotes or trimming, a whole real number keeps its ".0", and containers
// become compact JSON.
TEST(RecordText, ConvertsLikeTheStoredForms) {
  EXPECT_EQ(vt::to_text(Record(42)), "42");
  EXPECT_EQ(vt::to_text(Record(-7)), "-7");
  EXPECT_EQ(vt::to_text(Record(1.5)), "1.5");
  EXPECT_EQ(vt::to_text(Record(2.0)), "2.0");
  EXPECT_EQ(vt::to_text(Record(true)), "True");
  EXPECT_EQ(vt::to_text(Record(nullptr)), "None");
  EXPECT_EQ(vt::to_text(Record("  kept  ")), "  kept  ");
  EXPECT_EQ(vt::to_text(Record::array({1, "a"})), "[1,\"a\"]");
}

TEST(RecordGetters, GiveTheDefaultForMissingOrWrongTypes) {
  const Record r = {{"s", "text"}, {"i", 5}, {"d", 2.5}, {"b", true}, {"zero", 0}};
  EXPECT_EQ(vt::get_string(r, "s"), "text");
  // The key is there but holds a number; get_string does not convert it, whereas get_text_if_set
  // below does.
  EXPECT_EQ(vt::get_string(r, "i", "dflt"), "dflt");
  EXPECT_EQ(vt::get_int(r, "i"), 5);
  EXPECT_EQ(vt::get_int(r, "s", 9), 9);
  EXPECT_EQ(vt::get_int(r, "d", 9), 9) << "a real number is not a whole number";
  // Widening is allowed in this direction only: 5 reads as 5.0, but 2.5 does not read as an
  // integer.
  EXPECT_DOUBLE_EQ(vt::get_double(r, "i"), 5.0);
  EXPECT_TRUE(vt::get_bool(r, "b"));
  EXPECT_TRUE(vt::get_bool(r, "missing", true));
  EXPECT_EQ(vt::get_text_if_set(r, "i"), "5");
  // The key exists, but 0 counts as unset, so the default is given instead of "0".
  EXPECT_EQ(vt::get_text_if_set(r, "zero", "none"), "none");
  EXPECT_EQ(vt::get_string(Record::array(), "s", "x"), "x");
}

TEST(RecordParse, KeepsKeyOrderAndRefusesGarbage) {
  auto parsed = vt::parse_record(R"({"z":1,"a":2})");
  ASSERT_TRUE(parsed);
  // "z" was written first and stays first; a type that sorts its keys would start with "a".
  EXPECT_EQ(parsed->begin().key(), "z");
  EXPECT_FALSE(vt::parse_record("{oops"));
  EXPECT_FALSE(vt::parse_record(""));
}

TEST(JsonDocument, RefusesNestingDeeperThanTheLimitBeforeParsing) {
  const auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  // 100,000 levels would take the recursive copy and writer of a parsed value off the stack.
  for (const std::string& deep :
       {nested(100'000, '[', ']'), nested(65, '[', ']'), std::string(100'000, '[')}) {
    // The limit has to hold for both value types, the one that keeps key order and the one that
    // sorts.
    EXPECT_THROW((void)vt::parse_json_document(deep), vt::Error);
    EXPECT_THROW((void)vt::parse_json_document<vt::Json>(deep), vt::Error);
  }
  EXPECT_EQ(vt::json_nesting_depth(nested(64, '[', ']')), 64u);
  EXPECT_NO_THROW((void)vt::parse_json_document(nested(64, '[', ']')));
  // Brackets inside texts, escaped quotes included, are no nesting.
  const std::string text = R"({"a": "[[[[\"{{{{", "b": [1, {"c": "]]]"}]})";
  // The three levels are the outer object, the array at "b" and the object inside it.
  EXPECT_EQ(vt::json_nesting_depth(text), 3u);
  const vt::Record parsed = vt::parse_json_document(text);
  EXPECT_EQ(parsed["a"], "[[[[\"{{{{");
  // vt::Json sorts its keys, so "a" comes first although "z" was written first.
  EXPECT_EQ(vt::parse_json_document<vt::Json>(R"({"z":1,"a":2})").begin().key(), "a");
  // 1E999 is well-formed but too large for a double; it must end in vt::Error like the syntax
  // errors.
  for (const char* bad : {"{oops", "", "1E999", "[1,]"}) {
    EXPECT_THROW((void)vt::parse_json_document(bad), vt::Error) << bad;
  }
}

TEST(RecordParse, RefusesNestingFromOutsideLikeTheDocumentParse) {
  // 80,000 nested arrays (160 KB) from a server crashed the program when the answer was copied.
  const std::string deep = "{\"items\":" + std::string(80'000, '[') + std::string(80'000, ']') + "}";
  EXPECT_FALSE(vt::parse_record(deep));
  EXPECT_FALSE(vt::parse_record(std::string(65, '[') + std::string(65, ']')));
  EXPECT_TRUE(vt::parse_record(std::string(64, '[') + std::string(64, ']')));
}

TEST(RecordGetters, ObjectsAndListsOfOutsideRecordsAreReadTolerantly) {
  // The braces decide the type: a list of pairs that start with a text becomes an object, so "o"
  // is an object and "l" an array.
  const Record r = {{"o", {{"k", 1}}}, {"l", {1, 2}}, {"n", nullptr}, {"s", "text"}};
  EXPECT_EQ(vt::get_object(r, "o")["k"], 1);
  EXPECT_EQ(vt::get_array(r, "l").size(), 2u);
  // "l" is here because an array is the wrong type for get_object; "o" plays the same part for
  // get_array below.
  for (const char* key : {"n", "s", "l", "missing"}) {
    EXPECT_TRUE(vt::get_object(r, key).is_object()) << key;
    EXPECT_TRUE(vt::get_object(r, key).empty()) << key;
  }
  for (const char* key : {"n", "s", "o", "missing"}) {
    EXPECT_TRUE(vt::get_array(r, key).is_array()) << key;
    EXPECT_TRUE(vt::get_array(r, key).empty()) << key;
  }
  EXPECT_TRUE(vt::get_array(Record("not a record"), "l").empty());
  EXPECT_EQ(vt::get_string(r, "n", "dflt"), "dflt") << "none gives the default";
}
