// SPDX-License-Identifier: MIT
#include "persistence/session_payloads.h"

#include "persistence/text_services.h"

namespace vt::persistence {

namespace {

// Converts playback snapshots to stored JSON text and back, cleaning display texts in both
// directions. Serializing cleans the record and then writes it; deserializing parses the text and
// then cleans the result. The writer walks objects and arrays itself because the library's compact
// form puts no space after commas and colons, and leaves keys and plain values to the library. An
// object with key a and the list 1, 2 comes out as {"a": [1, 2]}.
void write_json(const Record& value, std::string& out) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      if (!first) out += ", ";
      first = false;
      // Dumping the key as a JSON string escapes quotes and backslashes in it. The replace handler
      // puts a replacement character where the bytes are not valid UTF-8, where the default
      // handler would throw.
      out += Record(key).dump(-1, ' ', false, Record::error_handler_t::replace);
      out += ": ";
      write_json(item, out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ", ";
      first = false;
      write_json(item, out);
    }
    out += ']';
  } else {
    out += value.dump(-1, ' ', false, Record::error_handler_t::replace);
  }
}

/// A list of cleaned media items; the empty values give an empty list.
Record cleaned_items(const Record& value) {
  Record list = Record::array();
  if (!is_set(value)) return list;
  if (value.is_array()) {
    for (const auto& item : value) list.push_back(clean_media_item_text(item));
    return list;
  }
  // Anything else that is set is no list of items: it is kept as it is.
  return value;
}

}  // namespace

std::string dump_spaced_json(const Record& value) {
  std::string out;
  write_json(value, out);
  return out;
}

Record clean_session_payload(const Record& payload) {
  if (!payload.is_object()) return Record::object();
  // The work is done on a copy, so the caller's record stays as it was. Keys not named below pass
  // through unchanged, and a part of an unexpected type is left alone.
  Record copy = payload;
  if (auto it = copy.find("current"); it != copy.end() && it->is_object()) *it = clean_media_item_text(*it);
  if (auto it = copy.find("view"); it != copy.end() && it->is_object()) {
    for (const char* key : {"title", "search_query"}) {
      if (auto field = it->find(key); field != it->end()) *field = clean_display_text(*field, "");
    }
  }
  if (auto it = copy.find("playlist"); it != copy.end() && it->is_object()) {
    for (const char* key : {"queue", "current_search_results"}) {
      // Only a list that is present is replaced, so a missing key stays missing and is not added
      // as an empty list.
      if (auto field = it->find(key); field != it->end()) *field = cleaned_items(*field);
    }
  }
  return copy;
}

std::string serialize_session_payload(const Record& payload) {
  return dump_spaced_json(clean_session_payload(payload));
}

Record deserialize_session_payload(const std::optional<std::string>& payload_json) {
  const std::string text = payload_json && !payload_json->empty() ? *payload_json : "{}";
  auto parsed = parse_record(text);
  // Text that does not parse becomes an empty object here. Text that parses to something else,
  // such as [1], is turned into an empty object by the cleaning step.
  return clean_session_payload(parsed ? *parsed : Record::object());
}

}  // namespace vt::persistence
