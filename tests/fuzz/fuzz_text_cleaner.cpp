// SPDX-License-Identifier: MIT
// Any text through display-text cleaning, with and without tag removal: nothing may crash, and
// the result is always valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/utf8.h"
#include "utils/text_utils.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// True when a "<", at least one character other than ">" and then a ">" remain: a tag that
// removal missed.
bool has_tag(std::string_view text) {
  for (std::size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) return false;
    if (close > open + 1) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string kept = vt::clean_display_text(text);
  const std::string stripped = vt::clean_display_text(text, vt::StripHtml::yes);
  check(vt::utf8::is_valid(kept));
  check(vt::utf8::is_valid(stripped));
  if (text.find('&') == std::string_view::npos) {
    // Without references, cleaning changes nothing but broken bytes, and removes every tag.
    check(kept == vt::utf8::make_valid(text));
    check(!has_tag(stripped));
  }

  const vt::Record item = {{"title", std::string(text)}, {"channel", nullptr}, {"id", std::string(text)}};
  const vt::Record cleaned = vt::clean_media_item_text(item);
  check(cleaned["title"] == kept);
  check(cleaned["channel"].is_null());
  check(cleaned["id"] == item["id"]);
  return 0;
}
