// SPDX-License-Identifier: MIT
// The real tool check and first-run road of start-up (kept apart: the tool facades and the
// auth manager each name their own completion callback).
#include <memory>

#include "app/wiring/application.h"
#include "prism/speech.h"
#include "services/tools/deno_runtime.h"
#include "services/tools/ytdlp_runtime.h"
#include "ui/dialogs/component_download.h"
#include "utils/app_restart.h"
#include "utils/gui/modal.h"

namespace vt::app {

StartupTools default_startup_tools() {
  StartupTools tools;
  tools.ytdlp_installed = [] { return services::ytdlp_runtime::is_installed(); };
  tools.deno_installed = [] { return services::deno_runtime::is_installed(); };
  tools.run_component_dialog = [] {
    // The main window's speech does not exist on this road: the dialog gets its own, so each
    // step and the outcome are heard through the screen reader. Steps follow each other within
    // moments: each is queued after the one before rather than cutting it off.
    auto speech = std::make_shared<Speech>();
    auto* dialog =
        new ui::YTDLPDownloadDialog(nullptr, ui::YTDLPDownloadDialog::default_components(),
                                    [speech](const std::string& text) { speech->say(text, false); });
    const int result = show_modal(*dialog);
    // Destroyed before its result is looked at; late reports of a download still running
    // then reach nobody, so the speech can end with it.
    dialog->Destroy();
    speech->close();
    return result == wxID_OK;
  };
  tools.restart = [] { return restart_application(); };
  return tools;
}

}  // namespace vt::app
