// SPDX-License-Identifier: MIT
#include "support/file_facts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/stranger.h"

namespace vt::test {

FileFacts facts_of(const std::filesystem::path& file) {
  struct stat info {};
  EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
  return {info.st_uid, info.st_gid, info.st_mode & 07777, read_file(file)};
}

std::ostream& operator<<(std::ostream& out, const FileFacts& facts) {
  return out << "uid " << facts.uid << ", gid " << facts.gid << ", mode " << std::oct << facts.mode
             << std::dec << ", \"" << facts.content << "\"";
}

OwnedFile::OwnedFile(uid_t owner) : dir_("vt-owned-file"), path_(dir_.path() / "own") {
  if (owner != ::geteuid()) EXPECT_EQ(let_stranger_reach(dir_.path()), "");
  const int fd = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  EXPECT_GE(fd, 0) << dir_.path();
  EXPECT_EQ(make_file_of(fd, "own", owner, "the own file of uid " + std::to_string(owner) + "\n"), "");
  if (fd >= 0) ::close(fd);
  made_ = facts_of(path_);
}

}  // namespace vt::test
