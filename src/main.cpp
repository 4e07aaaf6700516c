// SPDX-License-Identifier: MIT
// Entry point. Until the main window exists, the program loads its configuration and its
// language, prints the application-data folder and exits.
#include <cstdio>
#include <exception>
#include <iostream>

#include "base/threads.h"
#include "config.h"
#include "platform/private_folder.h"
#include "translations.h"
#include "utils/error_logger.h"
#include "utils/gui/toolkit_locale.h"

int main() {
  vt::mark_main_thread();
  try {
    // History, favorites, sessions and the log are the user's alone.
    vt::config::set_app_data_folder_check(
        [](const std::filesystem::path& folder) { vt::platform::ensure_private_folder(folder); });
    vt::config::load();
    vt::install_toolkit_locale();
    vt::set_translation_fault_logger([](std::string_view message) { vt::ErrorLogger::warning(message); });
    if (!vt::set_language("en")) {
      vt::ErrorLogger::warning("The English language pack could not be loaded; texts show their keys.");
    }
    std::cout << vt::config::get_app_data_dir() << '\n';
  } catch (const std::exception& e) {
    std::cerr << vt::config::APP_NAME << ": cannot start: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
