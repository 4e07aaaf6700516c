// SPDX-License-Identifier: MIT
// The component update (yt-dlp from a channel, then Deno) as the main window starts it for the
// Settings page. A file of its own: the tool services' callback types and the sign-in's share a
// name, so the two are never included together.
#pragma once

#include <functional>
#include <string>

namespace vt {
class Dispatcher;
}
namespace vt::services {
struct ComponentUpdateResult;
}

namespace vt::app {

/// Starts one run on a worker and returns at once; `speak`, `status` and `done` are posted to
/// `dispatcher`.
void run_component_update(Dispatcher& dispatcher, std::function<void(const std::string&)> speak,
                          std::function<void(const std::string&)> status,
                          std::function<void(const services::ComponentUpdateResult&)> done,
                          const std::string& channel);

}  // namespace vt::app
