// SPDX-License-Identifier: MIT
// A file that a followed link would reach, and its facts, for the tests of what another user can
// make a run's sessions do: found as it was, the link was not followed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/temp_env.h"

namespace vt::test {

/// Owner, mode and content of a file, to find them as they were.
struct FileFacts {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::string content;
  bool operator==(const FileFacts&) const = default;
};

/// The facts of `file` itself (a link's own when it is one).
[[nodiscard]] FileFacts facts_of(const std::filesystem::path& file);
std::ostream& operator<<(std::ostream& out, const FileFacts& facts);

/// A file of `owner`'s (mode 0600) in a folder of its own that `owner` may reach and no one
/// else, made through descriptors; removed with the folder.
class OwnedFile {
 public:
  explicit OwnedFile(uid_t owner);
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// Its facts as it was made.
  [[nodiscard]] const FileFacts& made() const { return made_; }

 private:
  TempDir dir_;
  std::filesystem::path path_;
  FileFacts made_;
};

}  // namespace vt::test
