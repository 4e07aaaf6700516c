// SPDX-License-Identifier: MIT
// Entry point: looks for a display, prepares the process (configuration, error log, language),
// then runs the application object until the main window is gone. No command-line options.
#include "app/wiring/application.h"

int main(int argc, char** argv) { return vt::app::run_application(argc, argv); }
