// SPDX-License-Identifier: MIT
#include "support/file_facts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include "support/open_entry.h"
#include "support/stranger.h"

namespace vt::test {

// Captures a file's owner, mode and content as one comparable value, and creates a file for a
// given uid whose facts are recorded at construction, so a test can call facts_of again later and
// compare.
FileFacts facts_of(const std::filesystem::path& file) {
  struct stat info {};
  EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
  // The mask drops the file type bits: 0100600 becomes 0600.
  return {info.st_uid, info.st_gid, info.st_mode & 07777, read_file(file)};
}

std::ostream& operator<<(std::ostream& out, const FileFacts& facts) {
  return out << "uid " << facts.uid << ", gid " << facts.gid << ", mode " << std::oct << facts.mode
             << std::dec << ", \"" << facts.content << "\"";
}

OwnedFile::OwnedFile(uid_t owner) : dir_("vt-owned-file"), path_(dir_.path() / "own") {
  if (owner != ::geteuid()) {
    EXPECT_EQ(let_stranger_reach(dir_.path()), "");
  }
  try {
    (void)OpenEntry::folder_at(dir_.path())
        .make_file("own", "the own file of uid " + std::to_string(owner) + "\n", 0600)
        .give_to(owner);
  } catch (const std::exception& error) {
    // An exception becomes a test failure, and construction still goes on to facts_of.
    ADD_FAILURE() << error.what();
  }
  made_ = facts_of(path_);
}

}  // namespace vt::test
