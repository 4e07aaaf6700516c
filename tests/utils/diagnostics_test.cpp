// SPDX-License-Identifier: MIT
#include "utils/diagnostics.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "base/errors.h"
#include "base/threads.h"
#include "support/temp_env.h"
#include "utils/error_logger.h"

namespace fs = std::filesystem;
using vt::diagnostics::build_diagnostics_summary;
using vt::diagnostics::export_diagnostics_package;
namespace detail = vt::diagnostics::detail;

namespace {

// A newline at the very end adds no empty line here, so tests that care about one must look at the
// last character of the text itself.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line, '\n');) lines.push_back(line);
  return lines;
}

struct ZipEntry {
  std::string name;
  std::string data;
  zip_uint16_t method = 0;
  std::time_t mtime = 0;
};

// Loads the whole archive into memory in stored order. ZIP_CHECKCONS makes libzip apply stricter
// consistency checks on opening. A failed open is recorded with ADD_FAILURE, since fatal
// assertions need a void function, and gives an empty list.
std::vector<ZipEntry> read_zip(const fs::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    ADD_FAILURE() << "not a readable ZIP: " << path << " (libzip error " << error << ")";
    return {};
  }
  std::vector<ZipEntry> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    // The name is copied because libzip owns st.name and the archive is closed below. The data
    // string gets its full uncompressed size first, as zip_fread writes straight into it.
    ZipEntry entry{st.name, std::string(st.size, '\0'), st.comp_method, st.mtime};
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(file, entry.data.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(file);
    entries.push_back(std::move(entry));
  }
  zip_close(archive);
  return entries;
}

std::vector<std::string> entry_names(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// Works on the path's text without asking the disk to resolve it, so it also suits places that do
// not exist.
std::string display(const fs::path& p) { return fs::absolute(p).lexically_normal().string(); }

/// Holds `names.size()` spawned threads alive until destroyed.
class ParkedThreads {
 public:
  // Each thread counts itself under the mutex and then sleeps until released. The constructor
  // returns once all have counted, or after five seconds, so a summary built afterwards sees every
  // thread alive.
  explicit ParkedThreads(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      vt::spawn(name, [this] {
        std::unique_lock lock(mutex_);
        ++started_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return released_; });
      });
    }
    std::unique_lock lock(mutex_);
    // wait_for returns the condition's value, so a timeout leaves ready_ false. Tests assert
    // ready() before they rely on the thread count.
    ready_ = cv_.wait_for(lock, std::chrono::seconds(5), [&] { return started_ == names.size(); });
  }
  ~ParkedThreads() {
    {
      // The flag changes under the mutex, so a thread that is just about to sleep cannot miss the
      // wake-up. The lock ends before the notify, so that woken threads can take it.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
    // The threads use this object's mutex and condition variable, so the destructor waits for them
    // before the members go. It also keeps them out of the counts of later tests.
    vt::wait_for_spawned_threads(std::chrono::seconds(5));
  }
  [[nodiscard]] bool ready() const { return ready_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t started_ = 0;
  bool released_ = false;
  bool ready_ = false;
};

}  // namespace

TEST(DiagnosticsSummary, ListsTheInstallationLineByLineInADevelopmentTree) {
  vt::test::TempAppData appdata;
  // The folder does not exist and the path holds a "." step: the summary must still show it,
  // absolute and normalised.
  const std::string summary = build_diagnostics_summary("no/such/./docs");

  EXPECT_EQ(summary.find('\r'), std::string::npos);
  ASSERT_FALSE(summary.empty());
  EXPECT_NE(summary.back(), '\n');
  const auto lines = split_lines(summary);
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  const std::string data_dir = appdata.app_data_dir().string();

  // The test program is not named like the program, so nothing is resolved: the version lines
  // appear and the program folder is the top of the source tree.
  ASSERT_EQ(lines.size(), 11u) << summary;
  EXPECT_EQ(lines[0], "Vellumtide 2.3.0");
  EXPECT_EQ(lines[1], "Package: Development environment");
  // Only the start of this line and the next is compared, because the rest of the version depends
  // on the build machine.
  EXPECT_EQ(lines[2].rfind("C++ runtime: GCC ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("GUI toolkit: wxWidgets 3.", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], std::string("Operating system: Linux-") + names.release + "-" + names.machine);
  EXPECT_EQ(lines[5], "Program folder: " + display(VT_SOURCE_DIR));
  EXPECT_EQ(lines[6], "Data folder: " + data_dir);
  EXPECT_EQ(lines[7], "Error log: " + data_dir + "/errors.log");
  EXPECT_EQ(lines[8], "Docs folder: " + (fs::current_path() / "no/such/docs").string());
  // regex_match must cover the whole line, so a fraction of a second or a time zone after the
  // seconds would fail.
  EXPECT_TRUE(std::regex_match(lines[9], std::regex(R"(Generated: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")))
      << lines[9];
  EXPECT_EQ(lines[10], "Background tasks: 0") << "and no names line after it";
  EXPECT_TRUE(fs::is_directory(appdata.app_data_dir())) << "the data folder is created";
}

TEST(DiagnosticsSummary, CountsEveryWorkerAndListsTheFirstTwentyNamesSorted) {
  vt::test::TempAppData appdata;
  std::vector<std::string> names = {"Zed", "Alpha", "beta", "Alpha"};
  // Adds W21 down to W01, which makes 25 names with the four above. The zero in "W01" makes
  // character order agree with number order, and the reversed input shows that the summary sorts.
  for (int i = 21; i >= 1; --i) names.push_back((i < 10 ? "W0" : "W") + std::to_string(i));
  ParkedThreads threads(names);
  ASSERT_TRUE(threads.ready());

  const auto lines = split_lines(build_diagnostics_summary("docs"));
  ASSERT_GE(lines.size(), 2u);
  // The count is taken before the cut to twenty and leaves out the main thread. Sorting also comes
  // before the cut: "Zed" was given first but falls behind the W names and is dropped.
  EXPECT_EQ(lines[lines.size() - 2], "Background tasks: 25");
  // Sorted by character code (upper case first), duplicates kept, cut after twenty unmarked.
  EXPECT_EQ(lines.back(),
            "Active tasks: Alpha, Alpha, W01, W02, W03, W04, W05, W06, W07, W08, W09, W10, W11, W12, "
            "W13, W14, W15, W16, W17, W18");
}

TEST(DiagnosticsSummary, ListsOnlyLiveThreadsEvenThoseNamedOnlyByLogging) {
  vt::test::TempAppData appdata;
  // Threads not started through spawn: one gets its name by logging, one names itself.
  std::thread([] { vt::ErrorLogger::info("a record from a plain thread"); }).join();
  std::thread([] { vt::set_current_thread_name("SelfNamedWorker"); }).join();
  const auto lines = split_lines(build_diagnostics_summary("docs"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Background tasks: 0") << "ended threads are not listed";
  vt::ErrorLogger::reset_for_testing();
}

// thread_lines counts every name it is given, "MainThread" included, so leaving out the main
// thread is up to the caller.
TEST(DiagnosticsSummary, ThreadLinesForFewThreads) {
  EXPECT_EQ(detail::thread_lines({}), std::vector<std::string>{"Background tasks: 0"});
  EXPECT_EQ(detail::thread_lines({"b", "MainThread"}),
            (std::vector<std::string>{"Background tasks: 2", "Active tasks: MainThread, b"}));
}

TEST(DiagnosticsSummary, ResolvesTheProgramsOwnExecutableOnly) {
  vt::test::TempDir dir;
  // The files must really exist, because a candidate counts only if it is a file. Their content
  // does not matter.
  const std::string exact = dir.write_file("a/vellumtide", "x").string();
  const std::string mixed = dir.write_file("b/VellumTide", "x").string();
  const std::string other = dir.write_file("c/vt_utils_tests", "x").string();
  fs::create_directories(dir.path() / "d" / "vellumtide");
  const std::string folder = (dir.path() / "d" / "vellumtide").string();
  const std::string missing = (dir.path() / "e" / "vellumtide").string();

  struct Case {
    const char* what;
    detail::ExecutableCandidates candidates;
    bool packaged;
    std::optional<std::string> expected;
  };
  // Candidates are tried in order: the started-as path, the process image, the runtime's path. The
  // first existing file with the program's name wins. Without a match, only a packaged build falls
  // back to the third, and only if that file exists, so {other, other, missing} gives nothing.
  const Case cases[] = {
      {"started-as path first", {exact, mixed, mixed}, false, exact},
      {"letter case is ignored", {other, mixed, other}, false, mixed},
      {"a folder or missing file is no candidate", {folder, missing, exact}, false, exact},
      {"no match in a development tree", {other, other, other}, false, std::nullopt},
      {"no match in a packaged build takes the runtime's path", {exact + "x", other, other}, true, other},
      {"packaged, runtime path gone", {other, other, missing}, true, std::nullopt},
      {"path made absolute and normal",
       {dir.path().string() + "/c/../a/./vellumtide", std::nullopt, std::nullopt},
       false,
       exact},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::resolve_application_executable(c.candidates, c.packaged), c.expected) << c.what;
  }
  // Either a resolved executable or the packaged flag is enough for "Installed application"; the
  // development label needs both to be absent.
  EXPECT_EQ(detail::runtime_label(exact, false), "Installed application");
  EXPECT_EQ(detail::runtime_label(std::nullopt, true), "Installed application");
  EXPECT_EQ(detail::runtime_label(std::nullopt, false), "Development environment");
}

TEST(DiagnosticsSummary, DisplayPathsAreAbsoluteAndNormal) {
  // "y/.." cancels out as text, although no folder x/y has to exist, and the relative rest is
  // joined to the current folder.
  EXPECT_EQ(detail::normalize_display_path("x/./y/../z"), (fs::current_path() / "x/z").string());
  EXPECT_EQ(detail::normalize_display_path("/no/such//place"), "/no/such/place");
  // An empty path and a folder both give no value: only a file passes.
  EXPECT_EQ(detail::existing_file(""), std::nullopt);
  EXPECT_EQ(detail::existing_file("/"), std::nullopt);
}

TEST(DiagnosticsSummary, CurrentProcessCandidatesPointAtTheRunningTestProgram) {
  const auto candidates = detail::current_executable_candidates();
  ASSERT_TRUE(candidates.process_image.has_value());
  // This name differs from the program's own, which is why the summaries in these tests report a
  // development environment.
  EXPECT_EQ(fs::path(*candidates.process_image).filename(), "vt_utils_tests");
  EXPECT_EQ(fs::path(candidates.argv0).filename(), "vt_utils_tests");
}

// Gives each test its own data folder for the logs and a separate folder for the archive. zip_path
// is built from out, so it must stay declared after it.
class DiagnosticsExport : public ::testing::Test {
 protected:
  vt::test::TempAppData appdata;
  vt::test::TempDir out{"vt-diag-out"};
  fs::path zip_path = out.path() / "Vellumtide-diagnostics.zip";

  fs::path write_log(const std::string& name, const std::string& content) const {
    fs::create_directories(appdata.app_data_dir());
    const fs::path p = appdata.app_data_dir() / name;
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // any export runs. Binary mode keeps the bytes as given.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
};

TEST_F(DiagnosticsExport, PacksSummaryStampAndBothLogsDeflated) {
  std::string errors_log = "2026-01-01 [ERROR] MainThread Vellumtide: boom\n";
  // The zero byte is pushed on its own because a C string literal appended with += would end at
  // it. With the invalid UTF-8 below, it shows whether logs are packed byte for byte.
  errors_log.push_back('\0');
  errors_log += "\xff\xfe binary tail";
  const fs::path errors = write_log("errors.log", errors_log);
  write_log("update.log", "update ran\n");
  write_log("errors.log.1", "rotated, never packed");
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(30);
  // Must follow the write, which would set the time anew. Thirty hours back is far enough that the
  // export time cannot pass for the log's own.
  fs::last_write_time(errors, old_time);

  const auto before = std::time(nullptr);
  EXPECT_EQ(export_diagnostics_package(zip_path, "docs"), zip_path);
  const auto entries = read_zip(zip_path);

  // The order of the entries is part of the check, and the code below reads them by index, hence
  // the ASSERT.
  ASSERT_EQ(entry_names(entries), (std::vector<std::string>{"diagnostics-summary.txt", "generated-at.txt",
                                                            "logs/errors.log", "logs/update.log"}));
  for (const auto& e : entries) EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
  const auto lines = split_lines(entries[0].data);
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[0], "Vellumtide 2.3.0");
  EXPECT_EQ(lines[1], "Package: Development environment");
  EXPECT_EQ(lines[6], "Data folder: " + appdata.app_data_dir().string());
  EXPECT_EQ(lines[8], "Docs folder: " + (fs::current_path() / "docs").string());
  EXPECT_NE(entries[0].data.back(), '\n');
  // Eight digits, a dash and six digits, with nothing around them, not even a newline.
  EXPECT_TRUE(std::regex_match(entries[1].data, std::regex(R"(\d{8}-\d{6})"))) << entries[1].data;
  EXPECT_EQ(entries[2].data, errors_log);
  EXPECT_EQ(entries[3].data, "update ran\n");
  // Text entries carry the time they were written, logs their file's modification time
  // (ZIP keeps two-second steps).
  EXPECT_LE(std::abs(entries[0].mtime - before), 3);
  // The file clock may count from a different starting point than the system clock, so the time is
  // converted before it is compared with the entry's.
  const auto log_mtime = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(old_time));
  EXPECT_LE(std::abs(entries[2].mtime - log_mtime), 2);
}

TEST_F(DiagnosticsExport, TakesOnlyTheLogsThatExistAsFiles) {
  write_log("errors.log", "only the error log");
  EXPECT_EQ(entry_names(read_zip((export_diagnostics_package(zip_path, "docs")))),
            (std::vector<std::string>{"diagnostics-summary.txt", "generated-at.txt", "logs/errors.log"}));

  // Puts a folder where the log was. The name still exists but is no file, so the second export
  // must leave it out and still succeed.
  fs::remove(appdata.app_data_dir() / "errors.log");
  fs::create_directories(appdata.app_data_dir() / "errors.log");
  EXPECT_EQ(entry_names(read_zip((export_diagnostics_package(zip_path, "docs")))),
            (std::vector<std::string>{"diagnostics-summary.txt", "generated-at.txt"}));
}

TEST_F(DiagnosticsExport, TheArchiveIsAsPrivateAsTheLogsInIt) {
  write_log("errors.log", "a private log");
  export_diagnostics_package(zip_path, "docs");
  EXPECT_EQ(fs::status(zip_path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Replacing an existing file that others could read makes it private as well.
  fs::permissions(zip_path, fs::perms(0644));
  export_diagnostics_package(zip_path, "docs");
  EXPECT_EQ(fs::status(zip_path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DiagnosticsExport, ReplacesAnExistingFile) {
  // The old content is no ZIP, so an export that tried to open it and add entries would fail. It
  // has to be replaced whole.
  std::ofstream(zip_path, std::ios::binary) << "not a zip at all";
  write_log("update.log", "u");
  export_diagnostics_package(zip_path, "docs");
  EXPECT_EQ(entry_names(read_zip(zip_path)),
            (std::vector<std::string>{"diagnostics-summary.txt", "generated-at.txt", "logs/update.log"}));
}

TEST_F(DiagnosticsExport, FailsLoudlyWhenTheDestinationCannotBeWritten) {
  // The parent folder is missing: the export must throw and not create the folder to make the path
  // work.
  const fs::path nowhere = out.path() / "missing-folder" / "d.zip";
  EXPECT_THROW(export_diagnostics_package(nowhere, "docs"), vt::Error);
  EXPECT_FALSE(fs::exists(nowhere));
  // A folder standing where the file should go is no archive either.
  fs::create_directories(zip_path);
  EXPECT_THROW(export_diagnostics_package(zip_path, "docs"), vt::Error);
  // The failed export must leave the folder standing, not remove it to make room for the archive.
  EXPECT_TRUE(fs::is_directory(zip_path));
}
