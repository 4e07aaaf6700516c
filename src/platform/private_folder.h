// SPDX-License-Identifier: MIT
// The folders that hold the user's own files (settings, application data, the error log) must
// be theirs alone: another local user who can write into one can plant links or files there
// that the program would then follow or read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/bounded_file.h"

namespace vt::platform {

/// What to do with a folder of this user that group or others may enter.
enum class WideFolderModes {
  Narrow,  ///< take the extra bits away (a folder in the user's own home)
  Refuse,  ///< refuse it (a folder in a shared place, where others may already have planted)
};

/// How far `ensure_private_folder` may create.
enum class FolderCreation {
  WithParents,  ///< missing parents are created as usual, the folder itself with mode 0700
  FolderOnly,   ///< only the folder itself, with mode 0700; its parent must exist
};

/// Makes `folder` with mode 0700 when it is missing, then checks that it is a real folder (not
/// a link), owned by this user and closed to group and others; wider modes are narrowed or
/// refused as `wide` says. Throws std::filesystem::filesystem_error when the folder cannot be
/// made or cannot be used.
void ensure_private_folder(const std::filesystem::path& folder,
                           FolderCreation creation = FolderCreation::WithParents,
                           WideFolderModes wide = WideFolderModes::Narrow);

/// True when `folder` is a real folder of this user that nobody else can enter; changes
/// nothing.
[[nodiscard]] bool is_private_folder(const std::filesystem::path& folder);

/// A file the user keeps beside their settings (a secret they placed there): read only when its
/// folder passes `ensure_private_folder` (a folder of the user's own, wider modes narrowed) and
/// the file itself is a regular file of at most `limit` bytes, not a link, owned by the user;
/// group and others lose any access they had to it. Nullopt otherwise, with the reason in `error`.
[[nodiscard]] std::optional<std::string> read_private_file(const std::filesystem::path& path,
                                                           std::size_t limit, ReadError& error);

}  // namespace vt::platform
