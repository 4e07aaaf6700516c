// SPDX-License-Identifier: MIT
#include "base/errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vt {

// Gives error kinds and exceptions a readable text. An exception_ptr cannot be inspected directly,
// so describe_exception rethrows it and names the type from inside the handler, through the C++
// ABI's demangler.
std::string_view to_string(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Runtime:
      return "runtime";
    case ErrorKind::InvalidValue:
      return "invalid value";
    case ErrorKind::Type:
      return "type";
    case ErrorKind::NotFound:
      return "not found";
    case ErrorKind::Io:
      return "I/O";
    case ErrorKind::Permission:
      return "permission";
    case ErrorKind::Timeout:
      return "timeout";
    case ErrorKind::Network:
      return "network";
    case ErrorKind::Parse:
      return "parse";
    case ErrorKind::Database:
      return "database";
    case ErrorKind::State:
      return "state";
  }
  // Reached only by a value cast from outside the enumerators.
  return "runtime";
}

namespace {

std::string demangle(const char* mangled) {
  if (mangled == nullptr) return {};
  int status = 0;
  // The demangler allocates its result with malloc, hence free as the deleter; on failure the
  // mangled name is returned instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace

std::string current_exception_type_name() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type ? demangle(type->name()) : std::string();
}

std::string describe_exception(const std::exception_ptr& error) {
  if (!error) return "no exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // typeid on a reference to a polymorphic class gives the thrown type, not std::exception.
    return demangle(typeid(e).name()) + ": " + e.what();
  } catch (...) {
    // Works only here, while the exception is being handled.
    std::string type = current_exception_type_name();
    return type.empty() ? std::string("unknown exception") : type;
  }
}

}  // namespace vt
