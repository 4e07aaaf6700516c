// SPDX-License-Identifier: MIT
// Any answer of the release sites: as GitHub's latest-release JSON (for yt-dlp) and as Deno's
// latest-release text. Reading never crashes, and what it hands on passes the version gate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "services/tools/component_answers.h"
#include "services/tools/component_versions.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vt::services;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  try {
    const GithubRelease release = read_github_release(body, "yt-dlp_linux");
    if (!release.tag.empty()) check(is_safe_version_text(release.tag));
    (void)compare_ytdlp_versions(std::string_view("2024.01.01"), release.tag);
  } catch (const vt::Error& error) {
    check(error.kind() == vt::ErrorKind::Parse);
  }
  if (const auto deno = read_deno_release_text(body); deno && !deno->empty()) {
    check(is_safe_version_text(*deno));
    (void)parse_deno_version(*deno);
  }
  (void)parse_ytdlp_version(body);
  return 0;
}
