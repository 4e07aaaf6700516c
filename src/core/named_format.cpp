// SPDX-License-Identifier: MIT
#include "core/named_format.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "base/json.h"

namespace vt {

namespace {

// Turns a brace pattern and a list of named values into text or a reported fault. The pattern is
// scanned once from left to right; each field is looked up by name, its specification is parsed
// into a Spec, and the value's own type picks the text, whole or real formatter. Numbers pass
// through a shared step that groups digits and adds the sign before padding, while texts go
// straight to padding. The helpers report faults by throwing Fault, which format_named catches and
// turns into an outcome. Nothing is shared between calls.
constexpr std::string_view ALIGNS = "<>^=";

// One parsed specification. Zero in a char field means "not given", and so does a precision of -1,
// because 0 is a valid precision. The fill is a string because one fill character may take several
// UTF-8 bytes.
struct Spec {
  std::string fill = " ";
  char align = 0;
  char sign = 0;
  bool zero = false;
  std::size_t width = 0;
  char grouping = 0;
  int precision = -1;
  char type = 0;
};

/// A fault of the pattern or of a field; carried out of the helpers as the message.
struct Fault {
  // Reaches the caller as FormatResult::error.
  std::string message;
};

// Judges by the lead byte alone and does not check that the following bytes exist, so callers must
// clamp the result to the text they hold.
std::size_t code_point_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" counts as one
// although it takes two bytes.
std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Advances i past the digits and writes the value to out. With no digit at i it returns false and
// leaves both untouched, which is how an absent width is told apart.
bool read_number(std::string_view s, std::size_t& i, std::size_t& out) {
  const std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == start) return false;
  auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + i, out);
  return ec == std::errc() && ptr == s.data() + i;
}

// Reads the parts in one fixed order, each optional. For example, "*^+10,.2f" gives fill "*",
// align '^', sign '+', width 10, grouping ',', precision 2 and type 'f'.
Spec parse_spec(std::string_view s) {
  Spec spec;
  std::size_t i = 0;
  if (!s.empty()) {
    const std::size_t first = std::min(code_point_length(static_cast<unsigned char>(s[0])), s.size());
    // The fill form must be tried first: in "<<5" the first '<' is the fill and the second the
    // alignment. In "<5" the second character is no alignment, so the branch below takes '<'
    // itself.
    if (first < s.size() && ALIGNS.find(s[first]) != std::string_view::npos) {
      spec.fill = std::string(s.substr(0, first));
      spec.align = s[first];
      i = first + 1;
    } else if (ALIGNS.find(s[0]) != std::string_view::npos) {
      spec.align = s[0];
      i = 1;
    }
  }
  if (i < s.size() && (s[i] == '+' || s[i] == '-' || s[i] == ' ')) spec.sign = s[i++];
  // The zero flag is taken before the width, so "05" means zero fill with width 5, not a width
  // written "05".
  if (i < s.size() && s[i] == '0') {
    spec.zero = true;
    ++i;
  }
  std::size_t width = 0;
  if (read_number(s, i, width)) spec.width = width;
  if (i < s.size() && (s[i] == ',' || s[i] == '_')) spec.grouping = s[i++];
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t precision = 0;
    // A point must be followed by digits. The cap of 100 also keeps the longest result inside the
    // buffer of c_number.
    if (!read_number(s, i, precision) || precision > 100) throw Fault{"Format specifier missing precision"};
    spec.precision = static_cast<int>(precision);
  }
  if (i < s.size()) spec.type = s[i++];
  // The type is a single byte, so whatever follows it is a fault: "5dx" stops at 'x'.
  if (i != s.size()) throw Fault{"Invalid format specifier '" + std::string(s) + "'"};
  return spec;
}

// Width is measured in characters, not bytes. sign_length is the number of leading bytes that stay
// in front of the fill under '='.
std::string pad(const std::string& body, std::size_t sign_length, const Spec& spec, char default_align) {
  const std::size_t length = code_points(body);
  // Must come before the subtraction below, which is unsigned and would wrap for a body longer
  // than the width.
  if (spec.width <= length) return body;
  const std::size_t missing = spec.width - length;
  std::string fill;
  for (std::size_t k = 0; k < missing; ++k) fill += spec.fill;
  const char align = spec.align != 0 ? spec.align : default_align;
  switch (align) {
    case '<':
      return body + fill;
    case '^': {
      std::string left;
      for (std::size_t k = 0; k < missing / 2; ++k) left += spec.fill;
      std::string right;
      // The odd fill character goes to the right: with 5 missing, 2 go left and 3 go right.
      for (std::size_t k = 0; k < missing - missing / 2; ++k) right += spec.fill;
      return left + body + right;
    }
    case '=':
      // The fill goes between sign and digits: "-5" in width 4 with fill "0" becomes "-005".
      return body.substr(0, sign_length) + fill + body.substr(sign_length);
    default:
      return fill + body;
  }
}

std::string group_digits(const std::string& digits, char separator) {
  // Only the whole-number part is grouped: stop at a decimal point or an exponent.
  const std::size_t end = digits.find_first_of(".eEn%");
  const std::size_t whole = end == std::string::npos ? digits.size() : end;
  std::string out;
  for (std::size_t k = 0; k < whole; ++k) {
    // A separator goes in wherever the number of whole digits still to come is a multiple of
    // three: "1234567" gets one before the '2' and one before the '5'.
    if (k > 0 && (whole - k) % 3 == 0) out += separator;
    out += digits[k];
  }
  return out + digits.substr(whole);
}

/// `value` (not negative) in the style of printf's %f, %e or %g (upper case for F, E, G) with
/// `precision`, always with a decimal point: std::to_chars reads no locale, where printf would
/// write a comma under a LC_NUMERIC that has one.
std::string c_number(char type, int precision, double value) {
  std::chars_format format = std::chars_format::general;
  if (type == 'f' || type == 'F') format = std::chars_format::fixed;
  if (type == 'e' || type == 'E') format = std::chars_format::scientific;
  // The longest result: 309 whole digits, the point and at most 100 decimals.
  char buffer[512];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (ec != std::errc()) return {};
  std::string text(buffer, end);
  if (type == 'F' || type == 'E' || type == 'G') {
    // Also raises the exponent letter and the words "inf" and "nan", which std::to_chars writes in
    // lower case.
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return text;
}

/// Sign, digits, grouping and padding shared by whole and real numbers.
std::string finish_number(bool negative, std::string digits, const Spec& spec) {
  // Expects digits without a sign, since a leading '-' would be counted as a digit. Grouping
  // before padding makes the separators count towards the width.
  if (spec.grouping != 0) digits = group_digits(digits, spec.grouping);
  std::string sign;
  if (negative) {
    sign = "-";
  } else if (spec.sign == '+' || spec.sign == ' ') {
    sign = std::string(1, spec.sign);
  }
  Spec effective = spec;
  // An explicit alignment wins over the zero flag. Without one, -3 under "05" becomes "-0003".
  if (spec.zero && spec.align == 0) {
    effective.fill = "0";
    effective.align = '=';
  }
  return pad(sign + digits, sign.size(), effective, '>');
}

// plain is the value's text form, used only when neither type nor precision is given. format_whole
// calls this with a type set, so it never reaches that case.
std::string format_real(double value, const Spec& spec, const std::string& plain) {
  // signbit rather than a comparison with zero, so that -0.0 keeps its minus; a NaN is shown
  // without one.
  const bool negative = std::signbit(value) && !std::isnan(value);
  const double magnitude = std::fabs(value);
  std::string digits;
  switch (spec.type) {
    case 0:
      if (spec.precision < 0) {
        digits = negative ? plain.substr(1) : plain;
      } else {
        // Here the precision counts significant digits, not decimals: ".3" turns 3.14159 into
        // "3.14".
        digits = c_number('g', std::max(spec.precision, 1), magnitude);
      }
      break;
    case 'f':
    case 'F':
      digits = c_number(spec.type, spec.precision < 0 ? 6 : spec.precision, magnitude);
      break;
    case 'e':
    case 'E':
      digits = c_number(spec.type, spec.precision < 0 ? 6 : spec.precision, magnitude);
      break;
    case 'g':
    case 'G':
      digits = c_number(spec.type, spec.precision < 0 ? 6 : std::max(spec.precision, 1), magnitude);
      break;
    case '%':
      // The percent sign is added before padding and so takes up width: 0.256 under ".1%" gives
      // "25.6%", five characters.
      digits = c_number('f', spec.precision < 0 ? 6 : spec.precision, magnitude * 100.0) + "%";
      break;
    default:
      throw Fault{std::string("Unknown format code '") + spec.type + "' for a real number"};
  }
  return finish_number(negative, digits, spec);
}

std::string format_whole(std::int64_t value, const Spec& spec, const std::string& plain) {
  if (spec.type == 0 || spec.type == 'd') {
    if (spec.precision >= 0) throw Fault{"Precision not allowed in integer format specifier"};
    const bool negative = value < 0;
    // Dropping the '-' from the text avoids negating the value, which would overflow for the
    // smallest 64-bit integer.
    return finish_number(negative, negative ? plain.substr(1) : plain, spec);
  }
  if (std::string_view("fFeEgG%").find(spec.type) != std::string_view::npos) {
    // A double holds whole numbers exactly only up to 2^53; larger ones may be rounded here.
    return format_real(static_cast<double>(value), spec, plain);
  }
  throw Fault{std::string("Unknown format code '") + spec.type + "' for a whole number"};
}

std::string format_text(const std::string& value, const Spec& spec) {
  if (spec.type != 0 && spec.type != 's') {
    throw Fault{std::string("Unknown format code '") + spec.type + "' for a text"};
  }
  // Any sign option is refused, '-' included, so "-5" is a fault for a text.
  if (spec.sign != 0) throw Fault{"Sign not allowed in string format specifier"};
  if (spec.grouping != 0) throw Fault{"Cannot specify ',' with 's'"};
  if (spec.align == '=') throw Fault{"'=' alignment not allowed in string format specifier"};
  std::string body = value;
  if (spec.precision >= 0) {
    // Cut after `precision` characters, never inside one.
    std::size_t kept = 0;
    std::size_t k = 0;
    while (k < body.size() && kept < static_cast<std::size_t>(spec.precision)) {
      k += code_point_length(static_cast<unsigned char>(body[k]));
      ++kept;
    }
    // The clamp matters when the text ends in an incomplete UTF-8 sequence and k has stepped past
    // the end; resize would otherwise append null bytes.
    body.resize(std::min(k, body.size()));
  }
  Spec effective = spec;
  if (spec.zero && spec.align == 0) effective.fill = "0";
  return pad(body, 0, effective, '<');
}

std::string format_value(const FormatValue& value, std::string_view spec_text) {
  const std::string plain = value.text();
  // Covers both "{name}" and "{name:}". A truth value gives "True" here, but "1" under "d".
  if (spec_text.empty()) return plain;
  const Spec spec = parse_spec(spec_text);
  return std::visit(
      [&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return format_text(v, spec);
        } else if constexpr (std::is_same_v<T, bool>) {
          // A truth value with a specification formats as the number it stands for.
          return format_whole(v ? 1 : 0, spec, v ? "1" : "0");
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return format_whole(v, spec, plain);
        } else {
          return format_real(v, spec, plain);
        }
      },
      value.get());
}

// Returns a pointer into values, good only while that list lives unchanged, or null when the name
// is absent. Because the last entry wins, the count that counted() appends overrides one given by
// its caller.
const FormatValue* find_named(const FormatArgs& values, std::string_view name) {
  const FormatValue* found = nullptr;
  for (const FormatArg& arg : values) {
    if (arg.name == name) found = &arg.value;  // the last one given wins
  }
  return found;
}

}  // namespace

std::string FormatValue::text() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "True" : "False";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(v);
        } else {
          return to_text(Record(v));  // the program's one text form of a real number
        }
      },
      value_);
}

// Bytes can be scanned singly because a brace never occurs inside a multi-byte UTF-8 character.
// Text is built in a local and moved into the result only at the end, so a failed call returns no
// partial text.
FormatResult format_named(std::string_view pattern, const FormatArgs& values) {
  FormatResult result;
  std::string out;
  out.reserve(pattern.size() + 16);
  try {
    std::size_t i = 0;
    while (i < pattern.size()) {
      const char c = pattern[i];
      if (c == '}') {
        if (i + 1 < pattern.size() && pattern[i + 1] == '}') {
          out += '}';
          i += 2;
          continue;
        }
        throw Fault{"Single '}' encountered in format string"};
      }
      if (c != '{') {
        out += c;
        ++i;
        continue;
      }
      if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
        out += '{';
        i += 2;
        continue;
      }
      // Looking for either brace makes a nested '{' show up before the closing one. It also means
      // that a brace cannot serve as a fill character.
      const std::size_t close = pattern.find_first_of("{}", i + 1);
      if (close == std::string_view::npos || pattern[close] != '}') {
        throw Fault{close == std::string_view::npos ? "Single '{' encountered in format string"
                                                    : "Nested fields are not supported"};
      }
      const std::string_view field = pattern.substr(i + 1, close - i - 1);
      // For "percent:.1f" the name ends at 7, leaving ":.1f" as the rest.
      const std::size_t name_end = std::min(field.find_first_of(".[!:"), field.size());
      const std::string_view name = field.substr(0, name_end);
      // Refuses positional fields, both "{}" and "{0}".
      if (name.empty() || name.find_first_not_of("0123456789") == std::string_view::npos) {
        throw Fault{"Format field without a name"};
      }
      const FormatValue* value = find_named(values, name);
      if (value == nullptr) {
        // The name is looked up before the rest of the field is checked, so "{x.y}" without a
        // value x is MissingName, not Invalid. Translator::get relies on the difference: it logs
        // only Invalid.
        result.outcome = FormatOutcome::MissingName;
        result.error = "No value named '" + std::string(name) + "'";
        return result;
      }
      const std::string_view rest = field.substr(name_end);
      if (!rest.empty() && rest[0] != ':') {
        throw Fault{"Attribute, index and conversion fields are not supported"};
      }
      out += format_value(*value, rest.empty() ? std::string_view() : rest.substr(1));
      i = close + 1;
    }
  } catch (const Fault& fault) {
    result.outcome = FormatOutcome::Invalid;
    result.error = fault.message;
    return result;
  }
  result.text = std::move(out);
  return result;
}

}  // namespace vt
