// SPDX-License-Identifier: MIT
// Replacing a file so that a crash or a failed write never leaves it half written: the new
// contents go to a temporary file beside it, which is synced and then renamed over the old one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace vt::platform {

/// The steps of an atomic replacement, in the order they run.
enum class WriteStep { CreateTemp, WriteData, SyncFile, Rename, SyncFolder };

/// Called before each step. Returning false makes that step fail as if the system call had
/// failed; a hook may also end the process there to stand for a crash. Tests run as root, so
/// this is how they make a write fail.
using WriteFaultHook = std::function<bool(WriteStep)>;

/// Writes all of `data` to `fd`, retrying short writes and interruptions; false on any failure
/// (errno tells which).
[[nodiscard]] bool write_all(int fd, std::string_view data);

/// The name prefix of the temporary files made for `target`. Such a file left behind belongs
/// to a writer that died before its rename.
[[nodiscard]] std::string temp_file_prefix(const std::filesystem::path& target);

/// Writes `contents` to `target` atomically with the file mode `mode`, and syncs the file and
/// its folder, so after a crash `target` holds either its old or its new contents, whole.
/// The folder must exist. On failure the temporary file is removed, `target` is untouched and
/// a vt::Error of kind Io is thrown.
void write_file_atomically(const std::filesystem::path& target, std::string_view contents, mode_t mode,
                           const WriteFaultHook& hook = {});

}  // namespace vt::platform
