// SPDX-License-Identifier: MIT
// Brace formatting with named values, as the catalogue texts use it: "{count} videos found",
// "{percent:.1f}%", "{{" and "}}" for literal braces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vt {

/// One value for a named placeholder: a text, a whole number, a real number or a truth value.
class FormatValue {
 public:
  FormatValue(const char* text) : value_(std::string(text)) {}
  FormatValue(std::string text) : value_(std::move(text)) {}
  FormatValue(std::string_view text) : value_(std::string(text)) {}
  FormatValue(bool flag) : value_(flag) {}
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
      FormatValue(T number)
      : value_(static_cast<std::int64_t>(number)) {}
  FormatValue(double number) : value_(number) {}

  using Variant = std::variant<std::string, std::int64_t, double, bool>;
  [[nodiscard]] const Variant& get() const { return value_; }
  /// The plain text form: a text as it is, numbers in decimal (a real number always with a
  /// decimal point or exponent), true and false as "True" and "False".
  [[nodiscard]] std::string text() const;

  friend bool operator==(const FormatValue&, const FormatValue&) = default;

 private:
  Variant value_;
};

struct FormatArg {
  std::string name;
  FormatValue value;
  friend bool operator==(const FormatArg&, const FormatArg&) = default;
};

/// Named values in the order given; `_("key", {{"count", 3}, {"query", text}})`.
using FormatArgs = std::vector<FormatArg>;

enum class FormatOutcome {
  Formatted,    ///< every field was filled
  MissingName,  ///< a field names a value that was not given
  Invalid,      ///< a single brace, a field without a name, a specification the value cannot take
};

struct FormatResult {
  FormatOutcome outcome = FormatOutcome::Formatted;
  std::string text;   ///< the formatted text; empty unless outcome is Formatted
  std::string error;  ///< what was wrong, for the log; empty when formatted
};

/// Fills `{name}` and `{name:spec}` fields of `pattern` from `values`; "{{" and "}}" stand for
/// one brace. The text is read from left to right and the first fault met decides the outcome.
/// A specification is `[[fill]align][sign][0][width][,|_][.precision][type]` with the types
/// s, d, f, F, e, E, g, G and %; text values take only s, whole numbers also the real types.
/// Never throws for a bad pattern: faults come back as the outcome.
[[nodiscard]] FormatResult format_named(std::string_view pattern, const FormatArgs& values);

}  // namespace vt
