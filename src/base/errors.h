// SPDX-License-Identifier: MIT
// The program's exception hierarchy. Failures are exceptions inside a layer; they are turned
// into result records or translation keys before they reach the user interface.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vt {

enum class ErrorKind {
  Runtime,       ///< anything without a better kind
  InvalidValue,  ///< an argument or stored value that cannot be used
  Type,          ///< a value of the wrong type
  NotFound,      ///< a file, key, record or item that does not exist
  Io,            ///< reading or writing a file or stream failed
  Permission,    ///< the operating system refused access
  Timeout,       ///< an operation ran out of time
  Network,       ///< a connection or HTTP exchange failed
  Parse,         ///< text that is not in the expected format
  Database,      ///< the local database refused an operation
  State,         ///< an operation that the current state does not allow
};

[[nodiscard]] std::string_view to_string(ErrorKind kind);

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  explicit Error(const std::string& message) : Error(ErrorKind::Runtime, message) {}

  [[nodiscard]] ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

/// "Type: message" for an exception in flight: its demangled type name and what(),
/// or the type name alone for a thrown value that is no std::exception.
[[nodiscard]] std::string describe_exception(const std::exception_ptr& error);
/// The demangled name of the type of the exception currently being handled, or "" outside
/// a handler.
[[nodiscard]] std::string current_exception_type_name();

}  // namespace vt
