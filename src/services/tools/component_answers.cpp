// SPDX-License-Identifier: MIT
#include "services/tools/component_answers.h"

#include <algorithm>

#include "base/errors.h"
#include "base/json.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "services/tools/component_versions.h"

namespace vt::services {

namespace {

// Reads release answers and checksum files already held in memory and hands back tags, download
// addresses and lower-case digests. Both release readers check for UTF-8 before anything else and
// put version text through is_safe_version_text, but read_github_release throws on a malformed
// answer where read_deno_release_text returns nullopt. single_file_checksum builds on
// published_checksum and adds a fallback for a bare digest. Nothing is kept between calls.
bool is_hex_digest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

}  // namespace

GithubRelease read_github_release(std::string_view body, std::string_view asset_name) {
  if (!utf8::is_valid(body)) throw Error(ErrorKind::Parse, "the answer is not UTF-8");
  const Record release = parse_json_document<Record>(body);
  if (!release.is_object()) throw Error(ErrorKind::Parse, "the answer is not a JSON object");
  GithubRelease result;
  // A tag that is not text counts as none, and so does one that could carry anything else
  // into an address, a file or speech.
  result.tag = get_string(release, "tag_name");
  if (!is_safe_version_text(result.tag)) result.tag.clear();
  // A missing or null list is no error: asset_url just stays empty.
  if (const Record* assets = find_value(release, "assets"); assets != nullptr && !assets->is_null()) {
    if (!assets->is_array()) throw Error(ErrorKind::Parse, "assets is not a list");
    for (const Record& asset : *assets) {
      if (!asset.is_object()) throw Error(ErrorKind::Parse, "an asset is not an object");
      // The first asset of this name wins, and entries after it are not looked at.
      if (get_string(asset, "name") != asset_name) continue;
      result.asset_url = get_string(asset, "browser_download_url");
      break;
    }
  }
  return result;
}

std::optional<std::string> read_deno_release_text(std::string_view body) {
  if (!utf8::is_valid(body)) return std::nullopt;
  std::string text(utf8::strip(body));
  // Empty text skips the gate, so callers get "" here and must tell it from nullopt.
  if (!text.empty() && !is_safe_version_text(text)) return std::nullopt;
  return text;
}

std::optional<std::string> published_checksum(std::string_view sums, std::string_view file_name) {
  while (!sums.empty()) {
    const auto end = sums.find('\n');
    std::string_view line = trim_ascii_view(sums.substr(0, end));
    sums = end == std::string_view::npos ? std::string_view() : sums.substr(end + 1);
    // 64 digits, a separator and at least one more character make 66, which keeps line[64] and
    // substr(65) in range.
    if (line.size() < 66) continue;
    const std::string_view digest = line.substr(0, 64);
    if (!is_hex_digest(digest) || (line[64] != ' ' && line[64] != '\t')) continue;
    std::string_view name = trim_ascii_view(line.substr(65));
    if (!name.empty() && name.front() == '*') name.remove_prefix(1);
    if (name == file_name) return ascii_lower(digest);
  }
  return std::nullopt;
}

std::optional<std::string> single_file_checksum(std::string_view sums, std::string_view file_name) {
  if (auto named = published_checksum(sums, file_name)) return named;
  const std::string_view text = trim_ascii_view(sums);
  // The whole trimmed text must be the digest; a line that names another file is longer and gives
  // nullopt.
  if (is_hex_digest(text)) return ascii_lower(text);
  return std::nullopt;
}

}  // namespace vt::services
