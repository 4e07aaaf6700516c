// SPDX-License-Identifier: MIT
// A shell that records what the program asks the desktop to open, in place of the real one
// while it lives.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace vt::test {

class RecordingShell final : public vt::platform::Shell {
 public:
  RecordingShell() : previous_(vt::platform::set_shell(this)) {}
  ~RecordingShell() override { vt::platform::set_shell(previous_); }
  RecordingShell(const RecordingShell&) = delete;
  RecordingShell& operator=(const RecordingShell&) = delete;

  /// What every later call answers (true: the application started).
  void set_result(bool result) {
    std::lock_guard lock(mutex_);
    result_ = result;
  }
  /// Hands every later address to `handler` as well (a fake browser that acts on it).
  void set_uri_handler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  [[nodiscard]] bool open_uri(const std::string& uri) override {
    std::function<void(const std::string&)> handler;
    bool result = false;
    {
      std::lock_guard lock(mutex_);
      uris_.push_back(uri);
      handler = handler_;
      result = result_;
    }
    if (handler && result) handler(uri);
    return result;
  }
  [[nodiscard]] bool open_path(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
    return result_;
  }
  [[nodiscard]] bool reveal_path(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    revealed_.push_back(path);
    return result_;
  }
  [[nodiscard]] std::vector<std::filesystem::path> revealed_paths() const {
    std::lock_guard lock(mutex_);
    return revealed_;
  }
  [[nodiscard]] std::vector<std::string> opened_uris() const {
    std::lock_guard lock(mutex_);
    return uris_;
  }
  [[nodiscard]] std::vector<std::filesystem::path> opened_paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  vt::platform::Shell* previous_;
  mutable std::mutex mutex_;
  bool result_ = true;
  std::function<void(const std::string&)> handler_;
  std::vector<std::string> uris_;
  std::vector<std::filesystem::path> paths_;
  std::vector<std::filesystem::path> revealed_;
};

}  // namespace vt::test
