// SPDX-License-Identifier: MIT
// The private folder a download runs in, and the one way its files leave it. yt-dlp starts
// inside a folder the program makes for that download alone (mode 0700 where the file system
// keeps modes, in the download folder, so that the final move is a rename on one file system:
// its working folder "work" in the staging folder) and is given only fixed, relative names. A finished file
// is found in that folder by its name, relative to the folder's descriptor, and moved into the download
// folder (or a playlist's or channel's folder in it, reached without following a link) under a name that
// never replaces one that is there: "Title.mp4", else "Title (2).mp4" and so on. When the
// download ends, the staging folder is emptied relative to its descriptor and removed.
//
// Nothing's name, owner or mode proves the program made it: in a download folder other users
// can write into (a shared folder without the sticky bit), any of them can rename any folder of
// the user's to a staging name, or exchange the name the program just made for such a folder.
// So the folder used is the one just made, checked through its descriptor: this user's, empty,
// without group or other write bits where the file system keeps modes, and born no earlier
// than the download folder's modification time read just after the making (less 2 s): both
// stamps come from the file system's clock (a share's server's), never this machine's. The
// working folder is made inside it, where nobody else can put another in its place, beside a
// token, a file whose name holds 128 random bits; the folder is recorded by that name and by
// the device, inode and birth time of both folders in the program's private data folder
// (services/downloads/staging_records.h). An inode number comes back once its folder is gone
// and some file systems keep no birth time; the token's name comes back never. Only the
// start-up sweep removes what killed runs left, and only folders those records name that still
// hold their token and are still the very folders recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::services {

/// An open folder (or file) descriptor, closed with the object.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(int fd) : fd_(fd) {}
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept : fd_(other.release()) {}
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

/// What every staging folder's name begins with; 32 random hex digits follow.
inline constexpr std::string_view STAGING_PREFIX = ".vellumtide-staging-";
/// The folder in a staging folder that a download works in.
inline constexpr std::string_view STAGING_WORK_FOLDER = "work";
/// What the token's name in a staging folder begins with; 32 random hex digits follow.
inline constexpr std::string_view STAGING_TOKEN_PREFIX = "token-";

/// True for a name of the staging pattern: the prefix and exactly 32 lower-case hex digits.
[[nodiscard]] bool is_staging_name(std::string_view name);
/// True for a name of the token pattern: its prefix and exactly 32 lower-case hex digits.
[[nodiscard]] bool is_token_name(std::string_view name);

/// The names in the folder open at `fd` ("." and ".." left out); empty when it cannot be read.
[[nodiscard]] std::vector<std::string> names_in_folder(int fd);

/// `name` with " (N)" before its extension ("Clip.mp4", 2: "Clip (2).mp4"); `name` for 1.
[[nodiscard]] std::string numbered_name(std::string_view name, int number);

/// The outcome of a move: the name the file took, else the system's error number.
struct MoveOutcome {
  std::optional<std::string> name;
  int error = 0;
};

/// Moves the regular file `name` of folder `from` into folder `to` as `wanted`, or "wanted
/// (2)" and so on when a name is taken; never replaces anything. renameat2 with
/// RENAME_NOREPLACE; where the file system refuses the flag, a hard link and then the unlink
/// of the old name. Anything else (a file system without hard links) is an error, never an
/// overwrite. A link or a folder at `name` is not moved (ELOOP, EISDIR).
[[nodiscard]] MoveOutcome move_without_replacing(int from, const std::string& name, int to,
                                                 const std::string& wanted);

/// The folder at `path` (relative to `parent`), opened without following a link at its end: a
/// link there, something else than a folder, or a folder of another user gives an invalid
/// handle and the error number in `error`.
[[nodiscard]] FolderHandle open_own_folder(int parent, const std::string& path, int& error);

/// The folder `name` directly in `parent`, made (mode 0755 less the umask) when missing, opened
/// without following a link: a link there, something else than a folder, or a folder of another
/// user gives an invalid handle and the error number in `error`.
[[nodiscard]] FolderHandle open_own_subfolder(int parent, const std::string& name, int& error);

/// Opens the download folder the user chose (its path may pass through links of theirs).
[[nodiscard]] FolderHandle open_download_folder(const std::filesystem::path& folder, int& error);

struct FolderIdentity;

/// The steps of making and then removing a staging folder at which a test may step in, in the
/// order they run.
enum class StagingStep {
  Open,          ///< the name just made is opened (without following a link) and checked
  ChangeMode,    ///< the checked folder's mode is made 0700 (a failure is no error)
  Lock,          ///< the folder is locked for the run's life (a failure fails the download)
  Record,        ///< the folder is recorded in the private data folder (a failure is logged)
  EmptyWork,     ///< the working folder is emptied
  RemoveWork,    ///< the working folder is removed
  RemoveToken,   ///< the token is removed
  RemoveFolder,  ///< the staging folder is removed
  EraseRecord,   ///< its record is erased
};

/// A time as a file system stamps it: seconds and nanoseconds since the epoch.
using FileTime = std::pair<std::int64_t, std::uint32_t>;

/// What is read of a folder just made, to tell it from one put in its place.
struct MadeFolderReading {
  std::optional<FileTime> birth;  ///< its birth time; none where the file system keeps none
  FileTime parent_modified;       ///< its parent's modification time, read just after it was opened
  bool modes_honoured = true;     ///< whether its file system keeps the modes it is given
};

/// Called with the name just made (the staging folder's, then "work") and what was read of it,
/// which it may change. Tests stand in here for a file system they cannot mount: a share whose
/// clock is minutes from this machine's, a folder born long ago, a mount that fixes every mode.
using ReadingHook = std::function<void(const std::string& name, MadeFolderReading& read)>;

/// Called before each step with the download folder's descriptor and the new folder's name.
/// Returning false makes that step fail as if its system call had failed. Tests run as root
/// and cannot be another user or a file system at the right moment, so this is where they
/// stand in for them: exchanging the new name for another folder before Open (what another
/// user watching the folder can do), a file system that fixes every mode (vfat, exfat, CIFS:
/// the folder reports 0755 and ChangeMode fails), a sweep before Lock, a data folder that is
/// full or read only at Record, a kill between two steps of the removal.
using StagingHook = std::function<bool(StagingStep step, int parent, const std::string& name)>;

/// Where the staging folders are recorded, and the test hooks.
struct StagingOptions {
  /// The records' folder (made 0700 when missing; its parent must exist). Empty: the folder
  /// "staging-folders" in the application-data folder.
  std::filesystem::path records_folder;
  StagingHook hook;
  ReadingHook reading;
};

/// The records' folder that `options` name. Throws when the application-data folder cannot be
/// had.
[[nodiscard]] std::filesystem::path staging_records_folder(const StagingOptions& options);

/// The name just made does not open as the folder made: another folder (or a link) took its
/// place. Nothing there was used or changed.
class StagingFolderReplaced : public std::runtime_error {
 public:
  explicit StagingFolderReplaced(const std::filesystem::path& path)
      : std::runtime_error("the download's new folder was replaced: " + path.string()) {}
};

class StagingFolder {
 public:
  /// Makes a new staging folder in the folder open at `parent` (which stays the caller's to
  /// keep open), opens it and checks it is the one made: this user's, empty, without group or
  /// other write bits where the file system keeps modes and, where it keeps a birth time, born
  /// no earlier than the parent's modification time read just after, less 2 s (FAT stamps a
  /// folder's modification time to 2 s). Only then is it narrowed to 0700, its token made in
  /// it and its working folder beside the token, checked the same way; that is locked for its
  /// life (a sweep skips a locked folder) and recorded, before anything is written into it. A
  /// folder that fails the checks throws StagingFolderReplaced; a failed lock std::system_error
  /// (what was made goes again). A record that cannot be written is logged: the download runs,
  /// and what it leaves if it is cut short is never removed.
  [[nodiscard]] static StagingFolder create(int parent, const std::filesystem::path& parent_path,
                                            const StagingOptions& options = {});

  StagingFolder(StagingFolder&&) = default;
  StagingFolder& operator=(StagingFolder&&) = default;
  /// Removes the folder when it was not removed yet.
  ~StagingFolder();

  /// The working folder's descriptor: where yt-dlp runs and the finished files are found.
  [[nodiscard]] int fd() const { return fd_.get(); }
  [[nodiscard]] const std::string& name() const { return name_; }
  /// Where it is (for messages and tests; nothing is opened by these paths).
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path work_path() const;
  /// Whether its record was written.
  [[nodiscard]] bool recorded() const { return !record_name_.empty(); }
  /// Removes it in an order that a kill between any two steps leaves for the next start to
  /// finish: empties the working folder relative to its descriptor and removes it when that
  /// name still is it, removes the token, then the staging folder when that name still is it
  /// and it is empty, and then the record. Repeatable.
  void remove();

 private:
  StagingFolder(FolderHandle parent, FolderHandle outer, std::string name, std::filesystem::path path,
                StagingHook hook)
      : parent_(std::move(parent)),
        outer_(std::move(outer)),
        name_(std::move(name)),
        path_(std::move(path)),
        hook_(std::move(hook)) {}
  /// Writes the folder's record (logging when it cannot).
  void record(const std::filesystem::path& parent_path, const FolderIdentity& staging,
              const FolderIdentity& work, const StagingOptions& options);
  /// Whether the test hook lets `step` run (errno `error` when not).
  bool may(StagingStep step, int error) const;

  FolderHandle parent_;  // a descriptor of its own on the parent
  FolderHandle outer_;   // the staging folder
  FolderHandle fd_;      // its working folder
  std::string name_;
  std::filesystem::path path_;
  std::string token_;        // the token's name in it, once made
  FolderHandle records_;     // the records' folder, while a record is there
  std::string record_name_;  // empty: not recorded
  StagingHook hook_;
};

/// What one sweep of leftovers did.
struct LeftoverSweep {
  std::size_t removed = 0;  ///< recorded folders emptied and removed, with their records
  /// Records whose folder was gone, is another folder now, or cannot be told from another
  std::size_t dropped = 0;
  std::size_t in_use = 0;  ///< recorded folders a running download holds: kept
  /// Folders of the staging pattern in the folders looked in that no record names, left alone
  /// (sorted).
  std::vector<std::filesystem::path> unrecorded;
};

/// Removes what killed runs left: for each record in `records_folder`, the folder it names is
/// opened relative to its download folder without following a link, and emptied and removed in
/// the order StagingFolder::remove keeps (then the record) only when it still holds its token,
/// a regular file of this user's, is still the very folder recorded (device, inode and birth
/// time where recorded, of it and of its working folder) and no running download holds its
/// lock. A recorded folder that holds only its token is emptied of it and removed; one that
/// lost its token too, only where its birth time tells it. A record whose folder is gone or
/// changed is dropped; a locked one is kept. A record of the earlier format is honoured only
/// with a birth time; one without is dropped, its folder left and named in the log. Folders of
/// the staging pattern in `look_in` that no record names are left alone, and one line of the
/// log counts them. Blocks on a folder that does not answer: run it on a worker.
LeftoverSweep sweep_staging_leftovers(const std::filesystem::path& records_folder,
                                      const std::vector<std::filesystem::path>& look_in = {});

}  // namespace vt::services
