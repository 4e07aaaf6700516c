// SPDX-License-Identifier: MIT
// Whether files can be made in a folder the user chose (a download folder): it is made when
// missing, and a probe file is created in it and removed again.
#pragma once

#include <optional>
#include <string>

namespace vt::platform {

/// None when `folder` exists (or could be made) and a file can be created in it; otherwise why
/// not, in the system's words ("Not a directory", "Read-only file system"), for the user and
/// the log.
[[nodiscard]] std::optional<std::string> check_writable_folder(const std::string& folder);

}  // namespace vt::platform
