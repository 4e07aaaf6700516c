// SPDX-License-Identifier: MIT
// Replacing a file so that a crash or a failed write never leaves it half written: the new
// contents go to a temporary file beside it, which is synced and then renamed over the old one.
// A new file is written the same way, renamed only where no file has its name.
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

/// The name prefix of the temporary files made for `target`. Such a file left behind belongs
/// to a writer that died before its rename.
[[nodiscard]] std::string temp_file_prefix(const std::filesystem::path& target);

/// Writes `contents` to `target` atomically with the file mode `mode`, and syncs the file and
/// its folder, so after a crash `target` holds either its old or its new contents, whole.
/// The folder must exist. On failure the temporary file is removed, `target` is untouched and
/// a vt::Error of kind Io is thrown.
void write_file_atomically(const std::filesystem::path& target, std::string_view contents, mode_t mode,
                           const WriteFaultHook& hook = {});

/// Moves `from` (in the folder `from_folder`) to `to` (in `to_folder`) unless something stands
/// at `to`, a link or a folder included: what stands there is neither replaced nor followed.
/// renameat2 with RENAME_NOREPLACE; where the file system refuses the flag, a hard link and then
/// the unlink of the old name, which never replaces either (a file system without hard links
/// fails). Folders are descriptors or AT_FDCWD. 0 when moved, else the error number: EEXIST
/// when the name is taken.
[[nodiscard]] int rename_without_replacing(int from_folder, const char* from, int to_folder, const char* to);

/// Writes `contents` to a new file `target`, or `target` followed by "-2", "-3" ... when that
/// name is taken: nothing at a taken name is replaced or followed. As `write_file_atomically`,
/// the file is synced with its folder and either there whole or not at all; the name it took.
/// Throws vt::Error (Io) when the file cannot be written or every name up to "-1000" is taken.
[[nodiscard]] std::filesystem::path write_new_file(const std::filesystem::path& target,
                                                   std::string_view contents, mode_t mode,
                                                   const WriteFaultHook& hook = {});

}  // namespace vt::platform
