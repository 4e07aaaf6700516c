// SPDX-License-Identifier: MIT
// What the yt-dlp and Deno downloads share: the tool folder, the verified URL opener, waiting
// for a download with a time limit, the SHA-256 check against a release's published checksums,
// and moving a checked executable into place (mode 0755, one atomic rename, never a delete
// first, so a failure or a crash always leaves a runnable tool).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/tools/component_answers.h"
#include "services/tools/component_storage.h"
#include "services/tools/component_transport.h"

namespace vt::services {

/// The tool folder's name inside the application-data folder.
inline constexpr std::string_view COMPONENT_FOLDER_NAME = "yt-dlp";

/// Called with the bytes received so far and the announced total (0 when none was announced).
using ProgressCallback = std::function<void(long long downloaded, long long total)>;
/// Called once at the end of a download with its outcome and a translated message.
using CompletionCallback = std::function<void(bool success, const std::string& message)>;

struct DownloadOutcome {
  bool success = false;
  std::string message;
};

/// A fresh storage over `<app data>/yt-dlp` (the application-data folder is created; the tool
/// folder is not).
[[nodiscard]] ComponentStorage component_storage();
[[nodiscard]] std::filesystem::path component_directory();

/// Opens a request through the process-wide verified transport.
[[nodiscard]] ComponentResponse open_component_url(const ComponentRequest& request,
                                                   std::chrono::seconds timeout);

/// Starts a download that reports through the two callbacks it is handed.
using DownloadStarter = std::function<void(ProgressCallback, CompletionCallback)>;
/// Starts the download and waits for its completion or for `timeout`, whichever comes first;
/// (false, "") when the time ran out. The download is not stopped then: its state is shared
/// with it, so its late completion lands harmlessly, and from that moment its progress reports
/// no longer reach `progress` (whose owner may be gone).
[[nodiscard]] DownloadOutcome wait_for_download(const DownloadStarter& start,
                                                std::chrono::milliseconds timeout, ProgressCallback progress);

/// Incremental SHA-256.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view data);
  /// The digest as 64 lower-case hex digits; the object is spent afterwards.
  [[nodiscard]] std::string hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The first `count` characters (code points) of `text`.
[[nodiscard]] std::string first_characters(std::string_view text, std::size_t count);

/// The steps of moving a downloaded executable into place, for the fault hook.
enum class InstallStep { Chmod, Sync, Rename };
/// Called before each step; returning false fails that step (tests stand for a failure or a
/// crash this way). Returns the previous hook.
using InstallFaultHook = std::function<bool(InstallStep)>;
InstallFaultHook set_install_fault_hook(InstallFaultHook hook);

/// Throws vt::Error (InvalidValue) when an announced size passes COMPONENT_MAX_DOWNLOAD_BYTES.
void refuse_oversized_download(long long announced_bytes);

/// Creates `path` afresh for reading and writing with mode 0600 and returns its descriptor. Whatever lies
/// at the path (a stale temporary file, a planted link) is removed, never followed, and the new
/// file is made exclusively (O_EXCL|O_NOFOLLOW), so nothing but this file is ever written.
/// Throws vt::Error (Io).
[[nodiscard]] int create_component_temp(const std::filesystem::path& path);

/// Makes `temp` mode 0755, syncs it, renames it over `target` and syncs the folder. The old
/// executable stays in place until the rename replaces it in one step. Only a regular file of
/// this user is installed: `temp` is opened without following a link and checked on that
/// descriptor. Throws vt::Error (Io).
void install_executable(const std::filesystem::path& temp, const std::filesystem::path& target);

/// Deletes `path` when it names a file or a link (never what a link points at); failures are
/// ignored.
void remove_temp_file(const std::filesystem::path& path) noexcept;

/// "Vellumtide/2.3.0", the User-Agent of every component request.
[[nodiscard]] std::string component_user_agent();

/// Tells `completion` of a failure; a receiver that throws while it hears of it is logged as an
/// uncaught failure of `thread_name`, never left to end the program. No receiver, no call.
void report_component_failure(const CompletionCallback& completion, const std::string& message,
                              const char* thread_name);

/// A Content-Length header as a byte count: 0 when absent; anything but plain digits (or an
/// absurd size) raises a parse error.
[[nodiscard]] long long parse_content_length(const std::optional<std::string>& value);

}  // namespace vt::services
