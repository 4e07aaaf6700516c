// SPDX-License-Identifier: MIT
// Any output of yt-dlp: the whole text and each of its lines as the extraction reads JSON (the
// depth-limited parse), their fields as the player reads them (null and mistyped values give
// empty texts). Nothing may crash, and what the player takes is always text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void read_like_the_player(std::string_view text) {
  try {
    const vt::Record record = vt::parse_json_document<vt::Record>(text);
    if (!record.is_object()) return;
    check(vt::get_string(record, "title").size() <= text.size());
    check(vt::get_string(record, "channel").size() <= text.size());
    (void)vt::get_array(record, "entries").size();
  } catch (const vt::Error&) {
    // Not JSON, or nested too deeply: the extraction passes it over.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  read_like_the_player(output);
  std::string_view rest = output;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    read_like_the_player(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return 0;
}
