// SPDX-License-Identifier: MIT
// Entry point. Until the main window exists, the program loads its configuration, prints the
// application-data folder and exits.
#include <cstdio>
#include <exception>
#include <iostream>

#include "config.h"
#include "utils/threads.h"

int main() {
  vt::mark_main_thread();
  try {
    vt::config::load();
    std::cout << vt::config::get_app_data_dir() << '\n';
  } catch (const std::exception& e) {
    std::cerr << vt::config::APP_NAME << ": cannot start: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
