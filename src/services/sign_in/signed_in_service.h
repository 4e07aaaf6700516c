// SPDX-License-Identifier: MIT
// The one rule for an action on the GUI thread that needs the signed-in account. There the auth
// manager only reads the service it holds: while the held access token has expired (an hour
// idle, or the first moments after start) it has none yet, although the user is signed in, and
// the refresh must not hold up the window. So an action that finds none asks again on a worker,
// where the manager waits for the refresh, and goes on with that answer back on the GUI thread;
// only when even that is none is nobody signed in.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/dispatcher.h"
#include "base/threads.h"
#include "utils/error_logger.h"

namespace vt::services {

/// Hands `then` the signed-in service that `source` gives, or none when nobody is signed in, on
/// the GUI thread: at once when `source` answers there with the service it holds, else from
/// `dispatcher` once a worker has asked `source` again. True when `then` has already run.
/// `then` runs exactly once; it checks for itself that what it works on is still there.
template <typename Source, typename Then>
bool with_signed_in_service(const Source& source, const std::shared_ptr<Dispatcher>& dispatcher, Then then) {
  using Service = std::decay_t<decltype(source())>;
  bool has_source = true;
  if constexpr (std::is_constructible_v<bool, const Source&>) has_source = static_cast<bool>(source);
  Service held = has_source ? source() : Service();
  if (held || !has_source || !dispatcher) {
    then(std::move(held));
    return true;
  }
  std::function<void(Service)> answer = std::move(then);
  try {
    // The worker moves `answer` into the posted call, which runs and drops it on the GUI thread;
    // a window it needs travels as a token, never as a window reference.
    (void)spawn("SignInWait", [source, dispatcher, answer]() mutable {
      Service service;
      try {
        service = source();
      } catch (...) {
        // A refresh whose token could not be saved: no service now, which the action says.
        ErrorLogger::exception("The signed-in service could not be made ready");
      }
      dispatcher->post([answer = std::move(answer), service = std::move(service)]() mutable {
        answer(std::move(service));
      });
    });
  } catch (...) {
    // No thread: the action hears "no sign-in" now rather than nothing ever.
    ErrorLogger::exception("The wait for the signed-in service could not start");
    dispatcher->post([answer = std::move(answer)]() mutable { answer(Service()); });
  }
  return false;
}

}  // namespace vt::services
