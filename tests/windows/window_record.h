// SPDX-License-Identifier: MIT
// What a window program reports to its test: one line each, appended to the file named by the
// program's first argument (nothing when there is none), and a shell that reports there what the
// window asks the desktop to open.
#pragma once

#include <wx/app.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/shell.h"

namespace vt::test {

inline void record_line(const std::string& line) {
  if (wxTheApp->argc < 2) return;
  std::ofstream(wxTheApp->argv[1].utf8_string(), std::ios::app) << line << '\n';
}

/// Reports "uri: …", "path: …" and "reveal: …" lines and answers that the desktop opened them.
class RecordingFileShell final : public vt::platform::Shell {
 public:
  bool open_uri(const std::string& uri) override {
    record_line("uri: " + uri);
    return true;
  }
  bool open_path(const std::filesystem::path& path) override {
    record_line("path: " + path.string());
    return true;
  }
  bool reveal_path(const std::filesystem::path& path) override {
    record_line("reveal: " + path.string());
    return true;
  }
};

}  // namespace vt::test
