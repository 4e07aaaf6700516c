// SPDX-License-Identifier: MIT
// The addresses of the two lyrics services, defined with the other outside addresses in
// config.cpp: the LRCLIB search and the second service's direct lookup, without a trailing
// slash. Each can be moved by an environment variable (VELLUMTIDE_LRCLIB_URL,
// VELLUMTIDE_LYRICS_OVH_URL), read at each call so tests can point them at 127.0.0.1, under
// the rule of every address override: https only in the installed program, plain http to
// 127.0.0.1 too in a build that is not packaged; a refused value leaves the published address.
#pragma once

#include <string>

namespace vt::config {

[[nodiscard]] std::string LRCLIB_BASE_URL();
[[nodiscard]] std::string LYRICS_OVH_BASE_URL();
/// The same under the rules of the installed program (`packaged`) or of a build that is not.
[[nodiscard]] std::string LRCLIB_BASE_URL(bool packaged);
[[nodiscard]] std::string LYRICS_OVH_BASE_URL(bool packaged);

}  // namespace vt::config
