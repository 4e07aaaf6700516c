// SPDX-License-Identifier: MIT
// Any output of yt-dlp: its JSON through the player's lookup reading (null and mistyped fields,
// deep nesting), and each of its lines through the failure checks of the playback hook. Nothing
// may crash, and the lookup's texts are always texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "player_components/media_info_source.h"
#include "services/browser_sessions.h"
#include "services/ytdlp_runtime.h"

// The lookup's command line is not under test: the tool facade stays out of this small build.
namespace vt::services::ytdlp_runtime {
std::vector<std::string> base_arguments(std::string executable) {
  return {std::move(executable), "--ignore-config"};
}
YtdlpCommand base_command(std::string executable) { return {base_arguments(std::move(executable)), {}}; }
}  // namespace vt::services::ytdlp_runtime

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  for (const bool playlist : {false, true}) {
    if (const auto info = vt::player::info_from_ytdlp_json(output, playlist)) {
      check((*info)["title"].is_string());
      check((*info)["channel"].is_string());
      if (playlist) check((*info)["entries"].is_array());
    }
  }
  std::string_view rest = output;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string line = vt::ascii_lower(rest.substr(0, end));
    (void)vt::services::is_age_verification_error(line);
    (void)vt::services::is_browser_cookie_error(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return 0;
}
