// SPDX-License-Identifier: MIT
#include "utils/language_names.h"

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>

#include "base/strings.h"

namespace vt {

namespace {

/// `code` as ICU's canonical locale id ("eng" -> "en", "pt-BR" -> "pt_BR"); empty when ICU
/// cannot read it.
std::string canonical_locale(const std::string& code) {
  std::array<char, ULOC_FULLNAME_CAPACITY> tag{};
  UErrorCode status = U_ZERO_ERROR;
  int32_t parsed = 0;
  (void)uloc_forLanguageTag(code.c_str(), tag.data(), static_cast<int32_t>(tag.size()), &parsed, &status);
  // ICU stops at the first part it can't read and still reports success, so `parsed` has to reach
  // the end of `code`: "pt-BR" is taken only when all 5 characters were read. An empty tag is
  // ICU's root locale, which "und" gives, and names no language.
  if (U_FAILURE(status) || parsed != static_cast<int32_t>(code.size()) || tag[0] == '\0') return {};
  std::array<char, ULOC_FULLNAME_CAPACITY> canonical{};
  // Cleared so that a warning left by the first call is not read below as one from this call.
  status = U_ZERO_ERROR;
  (void)uloc_canonicalize(tag.data(), canonical.data(), static_cast<int32_t>(canonical.size()), &status);
  // A result that fills the buffer exactly is only a warning to ICU but has no closing zero, which
  // the return below relies on.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
  return canonical.data();
}

}  // namespace

std::string language_display_name(std::string_view code, std::string_view display_language) {
  std::string wanted(trim_ascii(code));
  if (wanted.empty()) return wanted;
  std::string lookup = wanted;
  // ICU's language tag parser expects hyphens, so "pt_BR" is looked up as "pt-BR"; `wanted` keeps
  // the given spelling for every fallback return.
  std::replace(lookup.begin(), lookup.end(), '_', '-');
  // Left in place, "orig" would parse as a four-letter script subtag. The test ignores case:
  // "en-Orig" becomes "en".
  if (constexpr std::string_view ORIGINAL = "-orig"; ascii_lower(lookup).ends_with(ORIGINAL))
    lookup.resize(lookup.size() - ORIGINAL.size());
  const std::string locale = canonical_locale(lookup);
  if (locale.empty()) return wanted;
  // The language part alone must be one ICU knows by name; an unknown code is read as given.
  std::array<char, ULOC_LANG_CAPACITY> language{};
  UErrorCode status = U_ZERO_ERROR;
  (void)uloc_getLanguage(locale.c_str(), language.data(), static_cast<int32_t>(language.size()), &status);
  if (U_FAILURE(status) || language[0] == '\0') return wanted;
  std::array<UChar, 256> name{};
  const std::string display(display_language);
  status = U_ZERO_ERROR;
  (void)uloc_getDisplayLanguage(language.data(), display.c_str(), name.data(),
                                static_cast<int32_t>(name.size()), &status);
  // The default warning means ICU found no name and handed back the code itself.
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) return wanted;
  status = U_ZERO_ERROR;
  // The whole locale is named this time, region and script included, over the same buffer: "pt_BR"
  // shown in "en" gives "Portuguese (Brazil)".
  const int32_t length = uloc_getDisplayName(locale.c_str(), display.c_str(), name.data(),
                                             static_cast<int32_t>(name.size()), &status);
  // ICU returns the length it needed, which can exceed the buffer, so a name of 256 units or more
  // falls back to the code.
  if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(name.size())) return wanted;
  std::array<char, 1024> utf8{};
  status = U_ZERO_ERROR;
  int32_t written = 0;
  (void)u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &written, name.data(), length, &status);
  if (U_FAILURE(status) || written <= 0 || written >= static_cast<int32_t>(utf8.size())) return wanted;
  return std::string(utf8.data(), static_cast<std::size_t>(written));
}

}  // namespace vt
