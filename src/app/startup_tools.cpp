// SPDX-License-Identifier: MIT
// The real tool check and first-run road of start-up (kept apart: the tool facades and the
// auth manager each name their own completion callback).
#include "app/application.h"
#include "services/deno_runtime.h"
#include "services/ytdlp_runtime.h"
#include "ui/dialogs/component_download.h"
#include "utils/app_restart.h"
#include "utils/gui/modal.h"

namespace vt::app {

StartupTools default_startup_tools() {
  StartupTools tools;
  tools.ytdlp_installed = [] { return services::ytdlp_runtime::is_installed(); };
  tools.deno_installed = [] { return services::deno_runtime::is_installed(); };
  tools.run_component_dialog = [] {
    auto* dialog = new ui::YTDLPDownloadDialog(nullptr);
    const int result = show_modal(*dialog);
    // Destroyed before its result is looked at.
    dialog->Destroy();
    return result == wxID_OK;
  };
  tools.restart = [] { return restart_application(); };
  return tools;
}

}  // namespace vt::app
