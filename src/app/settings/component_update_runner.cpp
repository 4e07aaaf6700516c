// SPDX-License-Identifier: MIT
#include "app/settings/component_update_runner.h"

#include "services/tools/component_updates.h"

namespace vt::app {

// Each call builds a new set; the caller's shared pointer keeps it alive, and the const lets its
// holders read but not change it.
std::shared_ptr<const services::ComponentUpdateBackends> real_component_update_backends() {
  return std::make_shared<const services::ComponentUpdateBackends>(services::ComponentUpdateBackends::real());
}

void run_component_update(Dispatcher& dispatcher, std::function<void(const std::string&)> speak,
                          std::function<void(const std::string&)> status,
                          std::function<void(const services::ComponentUpdateResult&)> done,
                          const std::string& channel, const services::ComponentUpdateBackends* backends) {
  // The callbacks are moved on, so they are empty here afterwards. A null backends selects the
  // real tools, so a caller without a set of its own needs no special case.
  services::YtdlpUpdater::update_ytdlp(
      dispatcher, std::move(speak), std::move(status), std::move(done), channel,
      backends != nullptr ? *backends : services::ComponentUpdateBackends::real());
}

}  // namespace vt::app
