// SPDX-License-Identifier: MIT
#include "persistence/session_payloads.h"

#include <gtest/gtest.h>

using namespace vt::persistence;
using vt::Record;

// Pins down the three steps a session payload goes through: cleaning of HTML entities, writing as
// JSON text and reading back. The exact text matters, since spacing, key order and unescaped
// non-ASCII characters are compared byte for byte. Cleaning returns a new record, and reading
// turns unusable text into an empty object, so a caller gets a record either way.
TEST(SessionPayloads, StoredTextIsSpacedOrderedAndKeepsNonAscii) {
  Record payload = Record::object();
  payload["version"] = 1;
  payload["b"] = Record::array({1, 2.5, true, nullptr});
  payload["a"] = "Café \"quoted\" back\\slash\n\x01";
  payload["nested"] = Record{{"z", Record::object()}, {"y", Record::array()}};
  EXPECT_EQ(
      serialize_session_payload(payload),
      "{\"version\": 1, \"b\": [1, 2.5, true, null], \"a\": \"Café \\\"quoted\\\" back\\\\slash\\n\\u0001\", "
      "\"nested\": {\"z\": {}, \"y\": []}}");
  // A payload that is not an object is written as an empty one, so these calls store the same
  // shape that reading accepts.
  EXPECT_EQ(serialize_session_payload(Record::array({1})), "{}");
  EXPECT_EQ(serialize_session_payload("text"), "{}");
}

TEST(SessionPayloads, CleaningTouchesOnlyItsKeysAndLeavesTheArgumentAlone) {
  const Record payload = Record::parse(R"({
    "current": {"title": "Caf&eacute; &amp; bar", "id": "v1"},
    "view": {"state": 1, "title": null, "search_query": "a &lt; b"},
    "playlist": {"queue": [{"title": "x &amp; y"}, "loose"], "current_search_results": null, "mode": "m"},
    "settings": {"title": "&amp;"}
  })");
  const Record before = payload;
  const Record cleaned = clean_session_payload(payload);
  EXPECT_EQ(payload, before);
  EXPECT_EQ(cleaned["current"]["title"], "Café & bar");
  // A null title becomes an empty string, while a missing title stays missing, as the last check
  // of this test shows.
  EXPECT_EQ(cleaned["view"]["title"], "");
  EXPECT_EQ(cleaned["view"]["search_query"], "a < b");
  // Queue entries that are not objects, such as "loose", pass through in their place.
  EXPECT_EQ(cleaned["playlist"]["queue"], Record::parse(R"([{"title": "x & y"}, "loose"])"));
  // A null list becomes an empty array, but an absent one is not added.
  EXPECT_EQ(cleaned["playlist"]["current_search_results"], Record::array());
  // Cleaning goes by section and key: a title under settings keeps its entity.
  EXPECT_EQ(cleaned["settings"]["title"], "&amp;");
  const Record no_queue = clean_session_payload(Record{{"playlist", {{"mode", "m"}}}, {"current", nullptr}});
  EXPECT_FALSE(no_queue["playlist"].contains("queue"));
  EXPECT_TRUE(no_queue["current"].is_null());
  EXPECT_FALSE(clean_session_payload(Record{{"view", {{"state", 1}}}})["view"].contains("title"));
}

TEST(SessionPayloads, UnusableStoredTextReadsAsAnEmptyRecord) {
  // The list covers no text, empty text, broken JSON and valid JSON that is not an object; the
  // four kinds give the same result.
  for (const auto& text : std::vector<std::optional<std::string>>{std::nullopt, "", "not json", "[1, 2]",
                                                                  "42", "\"text\"", "null"}) {
    EXPECT_EQ(deserialize_session_payload(text), Record::object()) << text.value_or("<none>");
  }
  const Record snapshot =
      Record::parse(R"({"z": 1, "current": {"title": "Ünïcode"}, "a": [1, {"b": null}]})");
  const std::string text = serialize_session_payload(snapshot);
  EXPECT_EQ(deserialize_session_payload(text), snapshot);
  // The keys come back in their first order, z, current, a, where sorting would have given a,
  // current, z.
  EXPECT_EQ(serialize_session_payload(deserialize_session_payload(text)), text);
}
