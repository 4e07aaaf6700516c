// SPDX-License-Identifier: MIT
// The component update (yt-dlp from a channel, then Deno) as the main window starts it for the
// Settings page. A file of its own: the tool services' callback types and the sign-in's share a
// name, so the two are never included together.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vt {
class Dispatcher;
}
namespace vt::services {
struct ComponentUpdateBackends;
struct ComponentUpdateResult;
}  // namespace vt::services

namespace vt::app {

/// The real tools' checks and downloads, as the program hands them to the Settings page.
[[nodiscard]] std::shared_ptr<const services::ComponentUpdateBackends> real_component_update_backends();

/// Starts one run on a worker and returns at once; `speak`, `status` and `done` are posted to
/// `dispatcher`. The worker and the tools' download threads copy and drop the three: they hold
/// no window, only tokens. `backends` none: the real tools.
void run_component_update(Dispatcher& dispatcher, std::function<void(const std::string&)> speak,
                          std::function<void(const std::string&)> status,
                          std::function<void(const services::ComponentUpdateResult&)> done,
                          const std::string& channel,
                          const services::ComponentUpdateBackends* backends = nullptr);

}  // namespace vt::app
