// SPDX-License-Identifier: MIT
// The one JSON header: nlohmann-json plus the shared rules for key/value records.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

/// Plain JSON value (object keys sorted).
using Json = nlohmann::json;
/// A key/value record: keys keep their insertion order, values may be of any type.
using Record = nlohmann::ordered_json;

/// The "counts as set" rule: not none, not false, not the number zero, not an empty text,
/// not an empty list or record. A text of blanks counts as set.
[[nodiscard]] bool is_set(const Record& value);
/// True when `record` is an object holding `key` and that value counts as set.
[[nodiscard]] bool is_set(const Record& record, std::string_view key);

/// The value under `key`, or nullptr when `record` is not an object or lacks the key.
[[nodiscard]] const Record* find_value(const Record& record, std::string_view key);

/// The text form of a value, as the program shows and compares it: a text as it is, a whole
/// number in decimal, a real number in its shortest round-trip form ("1.5", "2.0"), true and
/// false as "True" and "False", none as "None", lists and records as compact JSON.
[[nodiscard]] std::string to_text(const Record& value);

/// Typed getters: the value under `key` when it has the asked type, otherwise the default.
/// Whole numbers are not read from texts here; readers that accept texts say so themselves.
/// These are the readers of every field of outside JSON (the Data API, the OAuth endpoints,
/// release answers, yt-dlp): none, a missing key or a value of another type gives the default,
/// never an exception.
[[nodiscard]] std::string get_string(const Record& record, std::string_view key,
                                     std::string_view fallback = {});
[[nodiscard]] std::int64_t get_int(const Record& record, std::string_view key, std::int64_t fallback = 0);
[[nodiscard]] double get_double(const Record& record, std::string_view key, double fallback = 0.0);
[[nodiscard]] bool get_bool(const Record& record, std::string_view key, bool fallback = false);
/// The value under `key` as text by `to_text` when it counts as set, otherwise the default.
[[nodiscard]] std::string get_text_if_set(const Record& record, std::string_view key,
                                          std::string_view fallback = {});

/// The record under `key` when it is one, else an empty record that lives for the program.
[[nodiscard]] const Record& get_object(const Record& record, std::string_view key);
/// The list under `key` when it is one, else an empty list that lives for the program.
[[nodiscard]] const Record& get_array(const Record& record, std::string_view key);

/// Parses JSON text; returns nullopt instead of throwing on malformed input and on text nested
/// deeper than MAX_JSON_DEPTH (see parse_json_document). Every JSON from outside goes through
/// here or through parse_json_document.
[[nodiscard]] std::optional<Record> parse_record(std::string_view text);

/// The deepest nesting of arrays and objects that JSON from a file, a server or a tool may have.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;
/// How deeply arrays and objects nest in JSON `text`, counted without parsing (texts skipped).
[[nodiscard]] std::size_t json_nesting_depth(std::string_view text);
/// Parses JSON that came from a file or another outside source into `J` (Record or Json).
/// Text nested deeper than MAX_JSON_DEPTH is refused before it is parsed, since copying,
/// comparing and writing a value recurse once per level. Throws vt::Error (Parse) for that
/// and for malformed JSON (a number too large for a double included).
template <typename J = Record>
[[nodiscard]] J parse_json_document(std::string_view text);
extern template Record parse_json_document<Record>(std::string_view text);
extern template Json parse_json_document<Json>(std::string_view text);

}  // namespace vt
