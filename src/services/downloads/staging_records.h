// SPDX-License-Identifier: MIT
// The program's own account of the staging folders it made (services/downloads/staging.h), kept
// in a folder of the private data folder (mode 0700): one small file per staging folder, so two
// workers or two copies of the program never rewrite one shared file. A record is written once
// its folder is locked, under a temporary name first and then linked to its own name without
// replacing anything, so a record that can be read is a whole one; it goes once its folder has.
// It holds what tells that very folder from any other that later takes its name: the download
// folder's path, the staging folder's name, the name of the token file made in it, and the
// device and inode and, where the file system keeps one, birth time of the staging folder and
// of its working folder. Records of the earlier format have no token and no identity of the
// staging folder itself; they are still read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/downloads/staging.h"

namespace vt::services {

/// What tells one folder from every other: an inode number is used again once its folder has
/// gone, a birth time (where the file system keeps one) is not.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  /// None where the file system keeps no birth time.
  std::optional<FileTime> birth;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

/// The identity of what is open at `fd`; none when it cannot be read.
[[nodiscard]] std::optional<FolderIdentity> identity_of(int fd);
/// Whether `found` is the folder `recorded` describes: the same device and inode, and the same
/// birth time when one was recorded.
[[nodiscard]] bool is_recorded_folder(const FolderIdentity& recorded, const FolderIdentity& found);

struct StagingRecord {
  std::filesystem::path folder;  ///< the download folder, as the run opened it
  std::string name;              ///< the staging folder's name in it
  FolderIdentity identity;       ///< its working folder's
  /// The token's name in the staging folder; empty in a record of the earlier format.
  std::string token;
  /// The staging folder's own identity; none in a record of the earlier format.
  std::optional<FolderIdentity> staging;
  friend bool operator==(const StagingRecord&, const StagingRecord&) = default;
};

/// The record as its file holds it: a first line naming the format, one "key=value" line each
/// for the name, the token, the staging folder's device, inode and birth time and its working
/// folder's, and the folder last, its bytes to the end of the file (a path may hold any byte
/// but NUL, a line feed too). A record without a token is written in the earlier format.
[[nodiscard]] std::string format_staging_record(const StagingRecord& record);
/// Reads what `format_staging_record` wrote, in either format; none for anything else, and for
/// a name that is not of the staging pattern, a token that is not of the token pattern or a
/// folder that is not absolute.
[[nodiscard]] std::optional<StagingRecord> parse_staging_record(std::string_view text);

/// The record file's name for a staging folder's name ("<32 hex digits>.record").
[[nodiscard]] std::string record_file_name(std::string_view staging_name);

/// Opens the records' folder, making it (mode 0700) when missing; an invalid handle and the
/// error number in `error` when it cannot be had or is not a private folder of this user's.
[[nodiscard]] FolderHandle open_records_folder(const std::filesystem::path& folder, bool create, int& error);

/// Writes `record` into the records' folder open at `records` as its own new file; false with
/// the error number in `error` when it cannot (nothing of it is left then).
[[nodiscard]] bool write_staging_record(int records, const StagingRecord& record, int& error);
/// Removes the record file `name` (a missing one is no error).
void erase_staging_record(int records, const std::string& name);

/// One record file read from the records' folder.
struct RecordFile {
  std::string file_name;
  std::optional<StagingRecord> record;  ///< none: the file is no readable record
};
/// The record files in the folder open at `records` (regular files of this user's named
/// "*.record", never through a link); temporary files a writer killed before it finished left
/// there more than a day ago are removed.
[[nodiscard]] std::vector<RecordFile> read_staging_records(int records);

}  // namespace vt::services
