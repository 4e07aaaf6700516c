// SPDX-License-Identifier: MIT
#include "app/settings/component_update_runner.h"

#include "services/component_updates.h"

namespace vt::app {

void run_component_update(Dispatcher& dispatcher, std::function<void(const std::string&)> speak,
                          std::function<void(const std::string&)> status,
                          std::function<void(const services::ComponentUpdateResult&)> done,
                          const std::string& channel) {
  services::YtdlpUpdater::update_ytdlp(dispatcher, std::move(speak), std::move(status), std::move(done),
                                       channel);
}

}  // namespace vt::app
