// SPDX-License-Identifier: MIT
// Installing a verified release archive on Linux: the program's folder is replaced by the
// archive's contents, and the caller restarts the program.
//
// The archive (a .tar.gz of the program's folder, already checked against the manifest's
// SHA-256) is unpacked into a new folder beside the program's folder: only regular files and
// folders, no member outside the folder, no link, no device, within size limits. The two
// folders are then exchanged in one step (renameat2 RENAME_EXCHANGE), so the program's folder
// is always either the old install or the new one, and the old one is removed. A program folder
// that is not the user's to replace (a packaged install under /usr) is never touched: the
// update is only announced there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vt::services {

/// The most bytes an archive may unpack to, and the most members it may hold.
inline constexpr std::uint64_t UPDATE_MAX_UNPACKED_BYTES = 1024ull * 1024 * 1024;
inline constexpr std::size_t UPDATE_MAX_MEMBERS = 20000;

/// The running program's folder and its executable's file name.
struct InstallTarget {
  std::filesystem::path program_folder;
  std::string executable_name;
};

/// The install `executable` belongs to, when this user may replace it: its folder is a real
/// folder of the user's own, outside /usr, in a parent folder the user can write. None otherwise.
[[nodiscard]] std::optional<InstallTarget> replaceable_install(const std::filesystem::path& executable);

/// Unpacks the .tar.gz `archive` into the existing, empty folder `into`. Throws
/// AppUpdateError("update_archive_invalid") for an archive it refuses (a member outside the
/// folder, a link, a device, a damaged header, too large) and leaves what it made for the
/// caller to remove.
void unpack_update_archive(const std::filesystem::path& archive, const std::filesystem::path& into);

/// A new install unpacked beside the old one, waiting to be switched in.
struct StagedUpdate {
  InstallTarget target;
  std::filesystem::path staging_folder;
};

/// Unpacks `archive` into a new folder beside the target's folder and checks that it holds the
/// executable. Throws AppUpdateError ("update_archive_invalid", "update_install_failed"); the
/// new folder is removed on failure.
[[nodiscard]] StagedUpdate stage_update(const std::filesystem::path& archive, const InstallTarget& target);
/// Exchanges the staged folder with the program's folder in one step and removes the old
/// install. Throws AppUpdateError("update_install_failed") with the program's folder untouched.
void switch_to_update(const StagedUpdate& staged);
/// Removes a staged folder that will not be switched in; errors are ignored.
void discard_staged_update(const StagedUpdate& staged);

}  // namespace vt::services
