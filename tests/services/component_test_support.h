// SPDX-License-Identifier: MIT
// What the tool-download tests share: ZIP archives built in memory with libzip, and a download
// started on a machine with no thread left.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/threads.h"
#include "services/tools/component_installation.h"
#include "support/refused_threads.h"

namespace vt::test {

/// A ZIP archive in memory holding `members` (name to content).
inline std::string make_zip(const std::map<std::string, std::string>& members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, content] : members) {
    zip_source_t* data = zip_source_buffer(zip, content.data(), content.size(), 0);
    zip_file_add(zip, name.c_str(), data, ZIP_FL_ENC_UTF_8);
  }
  zip_close(zip);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

/// What a download reported, and the handle its start gave.
struct DownloadReports {
  std::shared_ptr<SpawnedThread> thread;
  std::vector<std::pair<long long, long long>> progress;
  std::vector<std::pair<bool, std::string>> completions;
  bool threw = false;
};

/// Starts a download through `start(progress, completion)` while every thread start is refused.
template <class Start>
DownloadReports download_with_threads_refused(Start start) {
  DownloadReports reports;
  const RefusedThreadStarts refused;
  try {
    reports.thread = start([&reports](long long downloaded,
                                      long long total) { reports.progress.emplace_back(downloaded, total); },
                           [&reports](bool success, const std::string& message) {
                             reports.completions.emplace_back(success, message);
                           });
  } catch (...) {
    reports.threw = true;
  }
  return reports;
}

/// The download ended at once as a failed one that says `failed`: nothing came, no thread was
/// handed back.
inline void expect_failed_at_once(const DownloadReports& run, const std::string& failed) {
  EXPECT_FALSE(run.threw);
  EXPECT_EQ(run.thread, nullptr);
  ASSERT_EQ(run.completions.size(), 1u);
  EXPECT_FALSE(run.completions[0].first);
  EXPECT_EQ(run.completions[0].second, failed);
  EXPECT_TRUE(run.progress.empty());
}

}  // namespace vt::test
