// SPDX-License-Identifier: MIT
#include "services/tools/component_failure.h"

#include "core/translations.h"
#include "services/http_client.h"
#include "utils/error_logger.h"

namespace vt::services {

// Checks a download's digest against the published one and sorts caught failures into a few
// translated reasons. component_failure_of walks from the outermost exception inwards, asking
// said_by about each and stepping on with nested_in. logged_component_failure logs first and then
// returns the reason from that same walk. Digests are compared byte for byte, so both sides must
// use the same letter case.
void require_published_digest(const std::optional<std::string>& expected, std::string_view digest,
                              std::string_view file_name) {
  if (!expected)
    throw Error(ErrorKind::InvalidValue, "the release publishes no checksum for " + std::string(file_name));
  if (*expected != digest) throw ChecksumMismatch();
}

namespace {

/// What `error` itself says; none when only a failure nested in it can tell.
std::optional<ComponentFailure> said_by(const std::exception_ptr& error) {
  try {
    // An exception_ptr cannot be inspected directly, so the failure is thrown again and sorted by
    // the catch clauses.
    std::rethrow_exception(error);
  } catch (const HttpTransportError& transport) {
    switch (transport.failure()) {
      case TransportFailure::Timeout:
        return ComponentFailure::TimedOut;
      case TransportFailure::Connection:
      case TransportFailure::NameResolution:
        return ComponentFailure::CannotConnect;
      default:
        return ComponentFailure::Other;
    }
  } catch (const ChecksumMismatch&) {
    return ComponentFailure::ChecksumMismatch;
  } catch (const HttpError&) {
    return ComponentFailure::Other;
  } catch (...) {
  }
  // No answer, rather than Other, lets the caller go on to the nested failure.
  return std::nullopt;
}

std::exception_ptr nested_in(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::nested_exception& nested) {
    // The pointer is null when nothing was being handled as the outer exception was made; that
    // ends the walk.
    return nested.nested_ptr();
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

ComponentFailure component_failure_of(const std::exception_ptr& error) {
  std::exception_ptr current = error;
  // At most 32 levels are looked at; a longer chain without an answer counts as Other.
  for (int depth = 0; current && depth < 32; ++depth) {
    if (const auto failure = said_by(current)) return *failure;
    current = nested_in(current);
  }
  return ComponentFailure::Other;
}

std::string component_failure_reason(ComponentFailure failure) {
  switch (failure) {
    case ComponentFailure::CannotConnect:
      return _("component_failure_cannot_connect");
    case ComponentFailure::TimedOut:
      return _("component_failure_timed_out");
    case ComponentFailure::ChecksumMismatch:
      return _("component_failure_checksum");
    case ComponentFailure::Other:
      break;
  }
  return _("component_failure_other");
}

std::string logged_component_failure(std::string_view what, const std::exception_ptr& error) {
  if (error) {
    try {
      // The logger is handed only `what`, so the failure is made the current exception around that
      // call.
      std::rethrow_exception(error);
    } catch (...) {
      ErrorLogger::exception(what);
    }
  } else {
    ErrorLogger::error(what);
  }
  return component_failure_reason(component_failure_of(error));
}

}  // namespace vt::services
