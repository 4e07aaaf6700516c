// SPDX-License-Identifier: MIT
#include "platform/self_restart.h"

#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <system_error>

extern char** environ;

namespace vt::platform {

namespace {

struct ImageRecord {
  std::once_flag once;
  std::optional<std::filesystem::path> image;
};

ImageRecord& image_record() {
  static ImageRecord record;
  return record;
}

}  // namespace

void remember_running_image() {
  ImageRecord& record = image_record();
  std::call_once(record.once, [&record] {
    std::error_code ec;
    std::filesystem::path image = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && image.is_absolute()) record.image = std::move(image);
  });
}

std::optional<std::filesystem::path> running_image() {
  ImageRecord& record = image_record();
  remember_running_image();
  return record.image;
}

RestartOutcome spawn_image(const std::filesystem::path& image, const std::vector<std::string>& arguments) {
  RestartOutcome outcome;
  if (!image.is_absolute()) {
    outcome.error = "not an absolute path: " + image.string();
    return outcome;
  }
  std::vector<std::string> argv_text;
  argv_text.reserve(arguments.size() + 1);
  argv_text.push_back(image.string());
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Whatever we hold open (the database, the log, sockets) stays ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The new instance is a session of its own: it outlives this one and its terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, image.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    outcome.error = image.string() + " -> " + std::strerror(rc);
    return outcome;
  }
  outcome.started = true;
  outcome.pid = pid;
  return outcome;
}

}  // namespace vt::platform
