// SPDX-License-Identifier: MIT
// File, clock and text helpers shared by the error log's writer and its pruning. Internal to
// the error log: other modules use utils/error_logger.h.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/error_logger.h"

namespace vt::error_log {

/// Opens through the opener installed by ErrorLogger::set_file_opener (POSIX `open` otherwise).
[[nodiscard]] int open_file(const std::string& path, int flags, unsigned mode);
/// Installs `opener` (empty: POSIX `open`); returns the previous one.
LogFileOpener set_file_opener(LogFileOpener opener);

/// The log's clock: the one installed by ErrorLogger::set_clock, else local_now().
[[nodiscard]] LocalDateTime now();
ErrorLogger::Clock set_clock(ErrorLogger::Clock clock);

/// Makes `dir` (one level; its parent must exist) with mode 0700 unless it exists, then checks
/// that it is a real folder (not a link), owned by this user and closed to everyone else.
/// Throws std::filesystem::filesystem_error when it is not.
void ensure_private_dir(const std::filesystem::path& dir);
/// True when `dir` passes the checks of ensure_private_dir without creating anything.
[[nodiscard]] bool is_private_dir(const std::filesystem::path& dir);

/// `text` with every byte sequence that is not valid UTF-8 replaced by U+FFFD, one for each
/// maximal invalid part (the usual decoder rule).
[[nodiscard]] std::string to_valid_utf8(std::string_view text);
/// The number of characters of valid UTF-8 `text`.
[[nodiscard]] std::size_t count_characters(std::string_view text);

/// `retention_days` days before `now` (default: the log's clock): what is older is expired.
[[nodiscard]] LocalDateTime retention_cutoff(int retention_days, std::optional<LocalDateTime> now);

}  // namespace vt::error_log
