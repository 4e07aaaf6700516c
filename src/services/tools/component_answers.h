// SPDX-License-Identifier: MIT
// What the release sites answer, read: GitHub's latest-release JSON, Deno's latest-release
// text and the checksum files published beside the downloads. These readers take outside
// text and nothing else (no address, no file, no network), so they are fuzzed as they stand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vt::services {

/// What a latest-release answer names: its tag when that passes the version gate (else ""),
/// and the download address of the asset called `asset_name` (else "").
struct GithubRelease {
  std::string tag;
  std::string asset_url;
};

/// Reads GitHub's latest-release JSON. Null and mistyped fields read as absent. Throws
/// vt::Error (Parse) for text that is not UTF-8, not JSON (or nested too deeply), not a record,
/// or whose "assets" is not a list of records.
[[nodiscard]] GithubRelease read_github_release(std::string_view body, std::string_view asset_name);

/// Deno's latest-release text, trimmed ("" for an empty one); nullopt when it is not UTF-8 or
/// does not pass the version gate.
[[nodiscard]] std::optional<std::string> read_deno_release_text(std::string_view body);

/// The checksum that a "SHA2-256SUMS" style file gives `file_name` ("<64 hex>  <name>" or
/// "<64 hex> *<name>" lines), lower-cased; nullopt when the file names it nowhere.
[[nodiscard]] std::optional<std::string> published_checksum(std::string_view sums,
                                                            std::string_view file_name);

/// The digest a ".sha256sum" file gives `file_name`: a sha256sum line naming it, or a file that
/// holds the digest alone.
[[nodiscard]] std::optional<std::string> single_file_checksum(std::string_view sums,
                                                              std::string_view file_name);

}  // namespace vt::services
