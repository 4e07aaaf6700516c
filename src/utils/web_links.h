// SPDX-License-Identifier: MIT
// Opening web addresses in the user's browser, for links the program shows.
#pragma once

#include <string_view>

namespace vt {

/// Opens an http or https address that has a host in the user's default browser. Surrounding
/// white space is ignored; with `ensure_scheme`, an address that does not begin with "http://"
/// or "https://" gets "https://" in front. True only when the address passed and a browser was
/// actually started.
[[nodiscard]] bool open_web_url(std::string_view url, bool ensure_scheme = false);

}  // namespace vt
