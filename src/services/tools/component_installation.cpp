// SPDX-License-Identifier: MIT
#include "services/tools/component_installation.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>

#include "base/errors.h"
#include "base/strings.h"
#include "base/threads.h"
#include "base/utf8.h"
#include "core/config.h"

namespace vt::services {

namespace fs = std::filesystem;

// Provides the shared steps of a component download: locating the folder, waiting with a time
// limit, hashing, and putting the finished file in place. A temporary file comes from
// create_component_temp, its bytes can be hashed with Sha256, and install_executable then moves it
// over the target. Two pieces of state cross threads: the WaitState of one wait, and the
// process-wide fault hook, each behind its own mutex.
ComponentStorage component_storage() {
  return ComponentStorage(ComponentPaths(fs::path(config::get_app_data_dir()) / COMPONENT_FOLDER_NAME));
}

fs::path component_directory() { return component_storage().paths().root(); }

ComponentResponse open_component_url(const ComponentRequest& request, std::chrono::seconds timeout) {
  return default_component_transport().open(request, timeout);
}

namespace {

// Owned jointly by the waiting caller and both callbacks, so it outlives whichever finishes first.
// The mutex guards the other fields once the download has started.
struct WaitState {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  bool abandoned = false;
  DownloadOutcome outcome;
  ProgressCallback progress;
};

}  // namespace

DownloadOutcome wait_for_download(const DownloadStarter& start, std::chrono::milliseconds timeout,
                                  ProgressCallback progress) {
  auto state = std::make_shared<WaitState>();
  state->progress = std::move(progress);
  ProgressCallback on_progress;
  if (state->progress) {
    on_progress = [state](long long downloaded, long long total) {
      ProgressCallback forward;
      {
        std::lock_guard lock(state->mutex);
        if (state->abandoned) return;
        // Copied under the lock but called after its release, so a slow receiver holds up neither
        // the completion nor the waiting thread.
        forward = state->progress;
      }
      forward(downloaded, total);
    };
  }
  CompletionCallback on_complete = [state](bool success, const std::string& message) {
    std::lock_guard lock(state->mutex);
    // Only the first completion counts; a second one must not overwrite an outcome the waiter may
    // be reading.
    if (state->done) return;
    state->outcome = DownloadOutcome{success, message};
    state->done = true;
    state->done_changed.notify_all();
  };
  // No lock is held here, because a starter may run the whole download on this thread and call
  // on_complete before it returns.
  start(on_progress, on_complete);
  std::unique_lock lock(state->mutex);
  // The predicate covers both a spurious wake-up and a completion that came before the wait began.
  if (!state->done_changed.wait_for(lock, timeout, [&] { return state->done; })) {
    state->abandoned = true;
    // A late download can keep the state alive for long; clearing this releases the receiver now.
    state->progress = nullptr;
    return DownloadOutcome{false, ""};
  }
  return state->outcome;
}

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
    throw Error(ErrorKind::Runtime, "SHA-256 is not available");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

void Sha256::update(std::string_view data) {
  if (EVP_DigestUpdate(state_->ctx, data.data(), data.size()) != 1) {
    throw Error(ErrorKind::Runtime, "SHA-256 failed");
  }
}

std::string Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->ctx, digest, &length) != 1)
    throw Error(ErrorKind::Runtime, "SHA-256 failed");
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half comes first: byte 0xA7 becomes "a7".
    text += HEX[digest[i] >> 4];
    text += HEX[digest[i] & 0x0F];
  }
  return text;
}

std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; pos < text.size() && taken < count; ++taken) {
    // Advancing by whole decoded characters keeps the cut from splitting a multi-byte one. Text
    // shorter than `count` comes back whole.
    pos += utf8::decode_at(text, pos).length;
  }
  return std::string(text.substr(0, pos));
}

namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
InstallFaultHook& hook_slot() {
  static InstallFaultHook hook;
  return hook;
}

bool step_allowed(InstallStep step) {
  InstallFaultHook hook;
  {
    std::lock_guard lock(hook_mutex());
    // The hook runs on a copy with the mutex free, so it may itself call set_install_fault_hook
    // without a deadlock.
    hook = hook_slot();
  }
  return !hook || hook(step);
}

[[noreturn]] void fail_io(const std::string& what, int error) {
  throw Error(ErrorKind::Io, what + ": " + std::strerror(error));
}

}  // namespace

InstallFaultHook set_install_fault_hook(InstallFaultHook hook) {
  std::lock_guard lock(hook_mutex());
  // After the swap the parameter holds the previous hook, which the caller can put back later.
  std::swap(hook_slot(), hook);
  return hook;
}

void refuse_oversized_download(long long announced_bytes) {
  // The sign is tested before the cast, since -1 would turn into a huge unsigned number. Zero
  // means no size was announced and passes.
  if (announced_bytes > 0 && static_cast<std::uint64_t>(announced_bytes) > COMPONENT_MAX_DOWNLOAD_BYTES) {
    throw Error(ErrorKind::InvalidValue, "the download is larger than " +
                                             std::to_string(COMPONENT_MAX_DOWNLOAD_BYTES / (1024 * 1024)) +
                                             " MiB");
  }
}

int create_component_temp(const fs::path& path) {
  // unlink removes a link itself, never its target; O_EXCL then refuses anything that appeared
  // at the path since, a link included.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    fail_io("cannot remove " + path.filename().string(), errno);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) fail_io("cannot write " + path.filename().string(), errno);
  return fd;
}

void install_executable(const fs::path& temp, const fs::path& target) {
  const std::string name = temp.filename().string();
  // O_NONBLOCK keeps the open from hanging when the path turns out to be a FIFO; the type check
  // below then refuses it.
  const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // ELOOP is how O_NOFOLLOW reports a link at the path; it is told as a permission failure
  // instead.
  if (fd < 0) fail_io("cannot open " + name, errno == ELOOP ? EPERM : errno);
  // Closes the descriptor on each way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Asking the descriptor rather than the path ties the check to the very file that is made
  // executable and synced.
  if (::fstat(fd, &info) != 0) fail_io("cannot check " + name, errno);
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    throw Error(ErrorKind::Io, name + " is not a regular file of this user; it is not installed");
  }
  // A hook that refuses a step need not set errno. Clearing it first keeps an old value out of the
  // message, and EIO stands in when it is still 0.
  errno = 0;
  if (!step_allowed(InstallStep::Chmod) || ::fchmod(fd, 0755) != 0) {
    fail_io("cannot make " + name + " executable", errno ? errno : EIO);
  }
  errno = 0;
  // The content must reach the disk before the rename, or a crash could leave the target name on a
  // file with missing data.
  if (!step_allowed(InstallStep::Sync) || ::fsync(fd) != 0)
    fail_io("cannot sync " + name, errno ? errno : EIO);
  errno = 0;
  // rename replaces the target in one step only within one file system, so `temp` has to lie on
  // the same one as `target`.
  if (!step_allowed(InstallStep::Rename) || ::rename(temp.c_str(), target.c_str()) != 0) {
    fail_io("cannot move " + name + " into place", errno ? errno : EIO);
  }
  // Syncing the folder makes the rename itself last through a crash. Failures are ignored here, as
  // the new executable is already in place.
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

void remove_temp_file(const fs::path& path) noexcept {
  if (path.empty()) return;
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  // symlink_status looks at the link itself, so a dangling link is removed too, while a folder is
  // left alone.
  if (!ec && (fs::is_regular_file(status) || fs::is_symlink(status))) fs::remove(path, ec);
}

std::string component_user_agent() { return config::APP_USER_AGENT(); }

void report_component_failure(const CompletionCallback& completion, const std::string& message,
                              const char* thread_name) {
  if (!completion) return;
  try {
    completion(false, message);
  } catch (...) {
    report_uncaught_exception(thread_name, std::current_exception());
  }
}

long long parse_content_length(const std::optional<std::string>& value) {
  if (!value) return 0;
  long long total = 0;
  if (value->empty()) throw Error(ErrorKind::Parse, "invalid Content-Length");
  for (char c : *value) {
    // The bound is tested before the next digit is added: at most 2^50 times ten plus nine is
    // about 1.1e16, well within long long.
    if (c < '0' || c > '9' || total > (1LL << 50))
      throw Error(ErrorKind::Parse, "invalid Content-Length: " + *value);
    total = total * 10 + (c - '0');
  }
  return total;
}

}  // namespace vt::services
