// SPDX-License-Identifier: MIT
#include "prism_testing_support.h"

#include <cstdlib>
#include <iostream>

#include "prism/native_library.h"

namespace vt::test {
namespace {

// Binds the loaded library's test switches to a table of typed function pointers, and wraps them
// in a scope object that turns the test backend on and off. The table is filled on the first
// prism_testing() call, and a missing symbol aborts the whole program, so callers can use its
// slots without null checks.
template <class F>
void resolve(F& slot, const char* name) {
  slot = reinterpret_cast<F>(vt::prism::native_symbol(name));
  if (slot == nullptr) {
    std::cerr << "libprism lacks the test switch " << name << '\n';
    std::abort();
  }
}

}  // namespace

std::vector<std::string> PrismTesting::calls() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < call_count(); ++i) out.emplace_back(call_at(i));
  return out;
}

const PrismTesting& prism_testing() {
  // A function-local static is initialised once, even when several threads make the first call.
  static const PrismTesting testing = [] {
    PrismTesting t{};
    resolve(t.enable, "prism_testing_enable");
    resolve(t.force_orca, "prism_testing_force_orca");
    resolve(t.reset, "prism_testing_reset");
    resolve(t.fail, "prism_testing_fail");
    resolve(t.set_supported, "prism_testing_set_supported");
    resolve(t.set_features, "prism_testing_set_features");
    resolve(t.set_audio, "prism_testing_set_audio");
    resolve(t.call_count, "prism_testing_call_count");
    resolve(t.call_at, "prism_testing_call_at");
    resolve(t.log, "prism_testing_log");
    return t;
  }();
  return testing;
}

ScopedPrismTesting::ScopedPrismTesting() {
  prism_testing().reset();
  prism_testing().enable(true);
}

// Undoes what a test may have forced, so that the next one starts from the same state.
ScopedPrismTesting::~ScopedPrismTesting() {
  prism_testing().enable(false);
  prism_testing().force_orca(-1);
  prism_testing().reset();
}

}  // namespace vt::test
