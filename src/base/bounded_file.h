// SPDX-License-Identifier: MIT
// Reading a file that someone else may have planted or be changing: the path is opened once
// without following a link or blocking, checked on the descriptor to be a regular file of at
// most a limit, and read from that descriptor, so a FIFO, a device, a swapped link or a
// growing file can neither hang the caller nor exhaust its memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vt {

/// Why a bounded read gave no contents.
enum class ReadFailure {
  Missing,         ///< nothing exists at the path
  Link,            ///< the path names a symbolic link, which is never followed
  NotRegularFile,  ///< a folder, FIFO, socket or device
  TooLarge,        ///< larger than the limit (at open, or grown while being read)
  Io,              ///< any other failure to open or read
  OtherOwner,      ///< owned by another user, where only the user's own file will do
};

/// Whose file a read accepts.
enum class FileOwnership {
  Any,
  /// The user's own file only; group and others lose any access they had to it (the user's
  /// private files are closed to others as soon as the program sees them open).
  OwnPrivate,
};

struct ReadError {
  ReadFailure failure = ReadFailure::Io;
  std::string message;  ///< "<path>: <reason>", for logs and reports
};

/// Called once the file is open and checked, before the first read. Tests use it to change
/// what the path names while the read is under way.
using OpenedHook = std::function<void()>;

/// The whole contents of the regular file at `path` when it holds at most `limit` bytes;
/// nullopt otherwise, with the reason in `error`.
[[nodiscard]] std::optional<std::string> read_bounded_file(const std::filesystem::path& path,
                                                           std::size_t limit, ReadError& error,
                                                           const OpenedHook& opened = {},
                                                           FileOwnership ownership = FileOwnership::Any);

/// The same, with the reason as a message only (left untouched on success).
[[nodiscard]] std::optional<std::string> read_bounded_file(const std::filesystem::path& path,
                                                           std::size_t limit, std::string* error = nullptr);

}  // namespace vt
