// SPDX-License-Identifier: MIT
#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/errors.h"

namespace vt {

// Reads loosely typed JSON records without throwing on absent or mistyped fields, and parses JSON
// text under a nesting limit. The getters look a key up through find_value, then check the type
// before converting, so a mismatch ends in the fallback. Both parsers measure the depth first and
// differ in how they report failure: parse_record by nullopt, parse_json_document by an Error.
bool is_set(const Record& value) {
  switch (value.type()) {
    case Record::value_t::null:
    case Record::value_t::discarded:
      return false;
    case Record::value_t::boolean:
      return value.get<bool>();
    case Record::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Record::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Record::value_t::number_float:
      return value.get<double>() != 0.0;
    case Record::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case Record::value_t::array:
    case Record::value_t::object:
    case Record::value_t::binary:
      return !value.empty();
  }
  return false;
}

const Record* find_value(const Record& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  // Points into the record itself, so it is valid only as long as that element stays in place.
  return it == record.end() ? nullptr : &*it;
}

bool is_set(const Record& record, std::string_view key) {
  const Record* v = find_value(record, key);
  return v != nullptr && is_set(*v);
}

namespace {

std::string float_text(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double,
  // independent of the locale.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string out(buf, end);
  // A real number always shows that it is one: 2.0, not 2.
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::string to_text(const Record& value) {
  switch (value.type()) {
    case Record::value_t::null:
    case Record::value_t::discarded:
      return "None";
    case Record::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case Record::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case Record::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case Record::value_t::number_float:
      return float_text(value.get<double>());
    case Record::value_t::string:
      return value.get<std::string>();
    default:
      // Indent -1 keeps it on one line. The replace handler puts U+FFFD in place of invalid UTF-8,
      // where the default would throw.
      return value.dump(-1, ' ', false, Record::error_handler_t::replace);
  }
}

std::string get_string(const Record& record, std::string_view key, std::string_view fallback) {
  const Record* v = find_value(record, key);
  if (v && v->is_string()) return v->get<std::string>();
  return std::string(fallback);
}

std::int64_t get_int(const Record& record, std::string_view key, std::int64_t fallback) {
  const Record* v = find_value(record, key);
  // Holds for signed and unsigned integers but not for 3.0, which gives the fallback.
  if (v && v->is_number_integer()) return v->get<std::int64_t>();
  return fallback;
}

double get_double(const Record& record, std::string_view key, double fallback) {
  const Record* v = find_value(record, key);
  // Integers pass as well, so a stored 3 reads as 3.0.
  if (v && v->is_number()) return v->get<double>();
  return fallback;
}

bool get_bool(const Record& record, std::string_view key, bool fallback) {
  const Record* v = find_value(record, key);
  if (v && v->is_boolean()) return v->get<bool>();
  return fallback;
}

std::string get_text_if_set(const Record& record, std::string_view key, std::string_view fallback) {
  const Record* v = find_value(record, key);
  // The number 0 gives the fallback, but the text "0" is not empty and is returned.
  if (v && is_set(*v)) return to_text(*v);
  return std::string(fallback);
}

const Record& get_object(const Record& record, std::string_view key) {
  // Static because a reference is returned; a local one would dangle. Otherwise the result refers
  // into the record.
  static const Record empty = Record::object();
  const Record* v = find_value(record, key);
  return v && v->is_object() ? *v : empty;
}

const Record& get_array(const Record& record, std::string_view key) {
  static const Record empty = Record::array();
  const Record* v = find_value(record, key);
  return v && v->is_array() ? *v : empty;
}

std::optional<Record> parse_record(std::string_view text) {
  // Exactly MAX_JSON_DEPTH levels still pass.
  if (json_nesting_depth(text) > MAX_JSON_DEPTH) return std::nullopt;
  // With exceptions off, malformed text yields a discarded value, told apart here from a valid
  // null.
  Record parsed = Record::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// Tracks open brackets in one pass: [{"a":"]"}] gives 2, as the bracket inside the text is
// skipped. Kinds are not matched against each other; malformed text is left to the parser.
std::size_t json_nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character, so \" does not end the text.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

template <typename J>
J parse_json_document(std::string_view text) {
  if (json_nesting_depth(text) > MAX_JSON_DEPTH) {
    throw Error(ErrorKind::Parse, "JSON nested more than " + std::to_string(MAX_JSON_DEPTH) + " levels deep");
  }
  try {
    return J::parse(text.begin(), text.end());
  } catch (const typename J::exception& e) {
    // Callers then need to catch only the program's own exception type.
    throw Error(ErrorKind::Parse, e.what());
  }
}

// The template's body is visible only here, so these two instantiations are what the header's
// extern declarations link to. Another J would need its own line.
template Record parse_json_document<Record>(std::string_view text);
template Json parse_json_document<Json>(std::string_view text);

}  // namespace vt
