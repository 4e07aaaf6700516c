// SPDX-License-Identifier: MIT
// Any checksum file ("SHA2-256SUMS" lines, or a Deno ".sha256sum"): a digest is found only as
// 64 lower-case hex digits, and reading never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/tools/component_answers.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_digest(const std::optional<std::string>& digest) {
  if (!digest) return;
  check(digest->size() == 64);
  for (char c : *digest) check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view sums(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"yt-dlp_linux", "deno-x86_64-unknown-linux-gnu.zip", ""}) {
    check_digest(vt::services::published_checksum(sums, name));
    check_digest(vt::services::single_file_checksum(sums, name));
  }
  return 0;
}
