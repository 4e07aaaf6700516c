// SPDX-License-Identifier: MIT
#include "prism/native_text.h"

#include "base/errors.h"
#include "base/utf8.h"

namespace vt::prism {

std::string decode_utf8_strict(const char* text, std::string_view what) {
  // Null must be caught first, since building a std::string from it is undefined.
  if (text == nullptr) throw Error(ErrorKind::InvalidValue, std::string(what) + ": no text");
  std::string copy(text);
  // Checks the copy, so the bytes tested are the bytes returned.
  if (!utf8::is_valid(copy))
    throw Error(ErrorKind::InvalidValue, std::string(what) + ": text is not valid UTF-8");
  return copy;
}

std::string decode_utf8_lossy(const char* text, std::string_view fallback) {
  // Only null selects the fallback; an empty text does not.
  if (text == nullptr) return std::string(fallback);
  return utf8::make_valid(text);
}

}  // namespace vt::prism
