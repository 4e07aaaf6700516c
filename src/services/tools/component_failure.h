// SPDX-License-Identifier: MIT
// Why a tool component could not be had, told in the user's language. A failed download is
// often the first thing a new user meets (offline at the first start), so it says one of a few
// translated reasons rather than the HTTP client's English; the whole failure goes to the log.
// The reason is read from the failure's type (the HTTP client's transport failure, the checksum
// check's own error), never from its text.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace vt::services {

/// A download whose SHA-256 is not the one its release publishes.
class ChecksumMismatch : public Error {
 public:
  ChecksumMismatch() : Error(ErrorKind::InvalidValue, "the download does not match its published checksum") {}
};

/// Throws unless `expected` (the digest a release publishes for `file_name`) is `digest`:
/// vt::Error (InvalidValue) when the release publishes none, ChecksumMismatch when it differs.
void require_published_digest(const std::optional<std::string>& expected, std::string_view digest,
                              std::string_view file_name);

enum class ComponentFailure { CannotConnect, TimedOut, ChecksumMismatch, Other };

/// What `error` stands for, by its type or that of a failure nested in it (the outermost that
/// says): a connection or name that failed, a time limit passed, a checksum that differs.
[[nodiscard]] ComponentFailure component_failure_of(const std::exception_ptr& error);
/// The translated reason of `failure`: a clause to follow a colon ("yt-dlp could not be
/// downloaded: …").
[[nodiscard]] std::string component_failure_reason(ComponentFailure failure);
/// Logs `what` with the whole of `error` (its text and each failure nested in it) and returns
/// the translated reason of it.
[[nodiscard]] std::string logged_component_failure(std::string_view what, const std::exception_ptr& error);

}  // namespace vt::services
