// SPDX-License-Identifier: MIT
#include "platform/writable_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vt::platform {

std::optional<std::string> check_writable_folder(const std::string& folder) {
  namespace fs = std::filesystem;
  // An empty path is answered here, before the filesystem is touched.
  if (folder.empty()) return std::make_error_code(std::errc::no_such_file_or_directory).message();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec.message();
  if (!fs::is_directory(folder, ec)) return std::make_error_code(std::errc::not_a_directory).message();
  // A write-permission bit says too little (read-only mounts, ACLs): a file made there says it.
  std::string probe = (fs::path(folder) / ".vellumtide-write-test-XXXXXX").string();
  // mkostemp writes the name it picks over the six X's, so it needs a mutable, null-terminated
  // buffer; unlink then reads the real name from the same buffer.
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  // A failed mkostemp leaves no file and no descriptor, so there is nothing to clean up before
  // returning.
  if (fd < 0) return std::strerror(errno);
  (void)close(fd);
  (void)unlink(name.data());
  return std::nullopt;
}

}  // namespace vt::platform
