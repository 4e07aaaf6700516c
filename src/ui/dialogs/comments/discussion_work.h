// SPDX-License-Identifier: MIT
// The one road of the comment dialogs' network work: a named worker makes one blocking service
// call and its answer comes back to the GUI thread, where it reaches the dialog only while the
// dialog is alive. The services never throw; should a thread fail to start, the dialog still
// gets its answer (none, a failure), so its busy flag never sticks.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/json.h"
#include "base/threads.h"
#include "utils/error_logger.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"

namespace vt::ui {

/// Runs `work` (giving an optional record) on a thread named `name`, then `done(dialog,
/// result)` on the GUI thread while `dialog` lives. The worker holds the dialog by its token
/// only; `done` travels with it, so it holds no toolkit object either.
template <class Dialog, class Work, class Done>
void run_discussion_work(const std::string& name, Dialog* dialog, Work work, Done done) {
  auto deliver = [dialog = WindowToken<Dialog>(dialog),
                  done = std::move(done)](std::optional<Record> result) {
    WxDispatcher dispatcher;
    post_to_window(dispatcher, dialog,
                   [done, result = std::move(result)](Dialog& live) { done(live, result); });
  };
  try {
    spawn(name, [work = std::move(work), deliver] { deliver(work()); });
  } catch (...) {
    ErrorLogger::exception("Could not start " + name);
    deliver(std::nullopt);
  }
}

}  // namespace vt::ui
