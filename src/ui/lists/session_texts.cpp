// SPDX-License-Identifier: MIT
#include "ui/lists/session_texts.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

#include "base/strings.h"
#include "core/translations.h"
#include "utils/text_utils.h"

namespace vt::ui {

namespace {

// Turns the record of a saved session into the texts a list row shows: name, current track and
// time of saving. Name and track are looked up by key and cleaned, with a translated placeholder
// passed as the fallback. The time goes through a one-pass reader that accepts the whole text or
// nothing, and a refused text is shown as stored. Nested values are reached through a lookup that
// answers one shared empty object for an absent or non-object value, so lookups chain without null
// checks.
const Record& part(const Record& record, const char* key) {
  static const Record empty = Record::object();
  const Record* value = find_value(record, key);
  return value != nullptr && value->is_object() ? *value : empty;
}

/// Reads ISO 8601 text as the store writes it and in the forms other writers use.
class IsoReader {
 public:
  explicit IsoReader(std::string_view text) : text_(text) {}

  /// "YYYY-MM-DD HH:MM", or none when the text is no date and time.
  std::optional<std::string> minutes() {
    // Reads from the cursor onward and does not rewind it, so a reader serves one call.
    // "2024-03-05T14:07:09.5+02:00" gives "2024-03-05 14:07": the offset is checked, then dropped.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(4, year)) return std::nullopt;
    // The first hyphen settles the form for the rest: with it, the later hyphen and colons are
    // required; without it, "20240305T1407" is read.
    const bool extended = take('-');
    if (!digits(2, month) || (extended && !take('-')) || !digits(2, day)) return std::nullopt;
    // A date alone keeps the zeros set above and shows "00:00".
    if (!at_end()) {
      if (!take('T') && !take('t') && !take(' ')) return std::nullopt;
      if (!digits(2, hour)) return std::nullopt;
      if (!at_end() && !zone_next()) {
        if (extended && !take(':')) return std::nullopt;
        if (!digits(2, minute)) return std::nullopt;
        if (!at_end() && !zone_next()) {
          if (extended && !take(':')) return std::nullopt;
          if (!digits(2, second)) return std::nullopt;
          if (take('.') || take(',')) {
            int fraction = 0;
            if (!digits(1, fraction)) return std::nullopt;
            while (!at_end() && is_ascii_digit(text_[at_])) ++at_;
          }
        }
      }
      if (!zone()) return std::nullopt;
    }
    if (!at_end()) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                           std::chrono::day(day)};
    // Digit counts alone would let "2023-02-29" through; the calendar check refuses it.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
    return std::string(out);
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  bool take(char c) {
    if (at_end() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // A failure may leave the cursor part way through the digits, so callers must give up rather
  // than try another form.
  bool digits(std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (at_end() || !is_ascii_digit(text_[at_])) return false;
      value = value * 10 + (text_[at_++] - '0');
    }
    return true;
  }
  bool zone_next() const {
    return !at_end() && (text_[at_] == 'Z' || text_[at_] == '+' || text_[at_] == '-');
  }
  /// An optional "Z" or offset, read and not applied.
  bool zone() {
    if (at_end()) return true;
    if (take('Z')) return true;
    if (!take('+') && !take('-')) return false;
    int hours = 0, minutes = 0;
    if (!digits(2, hours)) return false;
    // An offset may stop at its hours ("+02") or go on with or without a colon ("+05:30",
    // "+0530").
    if (at_end()) return hours <= 23;
    (void)take(':');
    return digits(2, minutes) && hours <= 23 && minutes <= 59;
  }

  // A view only: the text must outlive the reader.
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::string session_name_text(const Record& session) {
  const Record* name = find_value(session, "name");
  return clean_display_string(name != nullptr ? *name : Record(nullptr), _("not_applicable"));
}

std::string session_track_text(const Record& session) {
  const Record* title = find_value(part(part(session, "payload"), "current"), "title");
  return clean_display_string(title != nullptr ? *title : Record(nullptr), _("not_applicable"));
}

std::string session_time_text(const Record& timestamp) {
  if (!is_set(timestamp)) return _("not_applicable");
  if (!timestamp.is_string()) return to_text(timestamp);
  const std::string& text = timestamp.get_ref<const std::string&>();
  return IsoReader(text).minutes().value_or(text);
}

}  // namespace vt::ui
