// SPDX-License-Identifier: MIT
// vt-release-check [--require-installer] [ROOT]: checks the release manifest, the change log
// and the release archive under ROOT (default: the working folder) against the program's name
// and version. Prints one problem per line and exits 1 on any; exits 0 with a summary line.
#include <cstring>
#include <iostream>

#include "core/config.h"
#include "utils/release_validation.h"

int main(int argc, char** argv) {
  bool require_installer = false;
  std::filesystem::path root = ".";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--require-installer") == 0) {
      require_installer = true;
    } else {
      root = argv[i];
    }
  }
  namespace rv = vt::release_validation;
  try {
    const auto summary = rv::validate_release_metadata(
        rv::ReleasePaths::under(root), std::string(vt::config::APP_VERSION), require_installer);
    std::cout << "release metadata of " << summary.version << " agree (" << summary.file_name
              << (summary.installer_exists ? ", archive checked" : ", no archive built") << ")\n";
    return 0;
  } catch (const rv::ReleaseValidationError& error) {
    for (const std::string& problem : error.problems()) std::cout << problem << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cout << error.what() << '\n';
    return 2;
  }
}
