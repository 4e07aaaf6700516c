// SPDX-License-Identifier: MIT
// An argument vector or an environment as posix_spawn and exec take them.
#pragma once

#include <string>
#include <vector>

namespace vt::test {

/// `strings` as a null-ended array of C strings, valid while `strings` lives unchanged.
[[nodiscard]] inline std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& text : strings) out.push_back(const_cast<char*>(text.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace vt::test
