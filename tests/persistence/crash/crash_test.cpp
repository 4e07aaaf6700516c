// SPDX-License-Identifier: MIT
// A writer killed at random points must leave a sound file that holds every write whose commit
// had returned.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "persistence/sqlite_connection.h"
#include "support/temp_env.h"

using namespace vt::persistence;

namespace {

/// Starts the writer, reads `lines` lines of its output (bounded in time), then kills it with
/// SIGKILL after a further random pause. Returns the numbers it reported as committed.
std::vector<long long> run_and_kill(long long first, int lines, int pause_us) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const std::string start = std::to_string(first);
    execl(VT_HISTORY_WRITER, VT_HISTORY_WRITER, start.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::vector<long long> committed;
  std::string buffer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto read_some = [&](int timeout_ms) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
      const std::string line = buffer.substr(0, nl);
      if (line.rfind("committed ", 0) == 0) {
        committed.push_back(std::stoll(line.substr(10)));
      } else {
        ADD_FAILURE() << "writer said: " << line;
      }
    }
    return true;
  };
  while (static_cast<int>(committed.size()) < lines && std::chrono::steady_clock::now() < deadline) {
    if (!read_some(10000)) break;  // a loaded machine can take seconds to start the writer
  }
  usleep(static_cast<useconds_t>(pause_us));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  while (read_some(0)) {
  }
  close(out[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended on its own: " << status;
  return committed;
}

std::set<std::string> column(Connection& conn, const std::string& sql) {
  std::set<std::string> values;
  for (const auto& row : conn.execute(sql).rows) values.insert(std::get<std::string>(row.at(0)));
  return values;
}

}  // namespace

TEST(DatabaseCrash, KilledWriterLeavesASoundFileWithEveryCommittedRow) {
  vt::test::TempAppData app;
  std::mt19937 random(std::random_device{}());
  std::vector<long long> committed;
  std::vector<long long> skipped;
  long long next = 1;
  for (int round = 0; round < 6; ++round) {
    const int lines = std::uniform_int_distribution<int>(1, 35)(random);
    const int pause_us = std::uniform_int_distribution<int>(0, 3000)(random);
    const auto got = run_and_kill(next, lines, pause_us);
    committed.insert(committed.end(), got.begin(), got.end());
    // The write after the last reported one may have committed without its line: skip its number.
    const long long unreported = got.empty() ? next : got.back() + 1;
    skipped.push_back(unreported);
    next = unreported + 1;
  }
  ASSERT_GT(committed.size(), 6u);

  auto conn = Connection::open((app.app_data_dir() / "vellumtide_data.sqlite").string());
  EXPECT_EQ(std::get<std::string>(conn.execute("PRAGMA integrity_check").rows.at(0).at(0)), "ok");
  const auto videos = column(conn, "SELECT video_id FROM playback_history");
  const auto queries = column(conn, "SELECT query FROM search_history");
  // The history keeps the newest 200 plays and 100 searches. Every reported write among the
  // newest kept ones must be there; unreported writes that did commit take places too.
  auto check = [&](const std::set<std::string>& stored, const std::string& prefix, std::size_t bound) {
    std::vector<long long> numbers = committed;
    for (long long s : skipped) {
      if (stored.count(prefix + std::to_string(s))) numbers.push_back(s);
    }
    std::sort(numbers.rbegin(), numbers.rend());
    if (numbers.size() > bound) numbers.resize(bound);
    const std::set<long long> unreported(skipped.begin(), skipped.end());
    for (long long n : numbers) {
      if (!unreported.count(n)) {
        EXPECT_TRUE(stored.count(prefix + std::to_string(n))) << "lost " << prefix << n;
      }
    }
    EXPECT_EQ(stored.size(), numbers.size());
  };
  check(videos, "v", 200);
  check(queries, "query ", 100);
}
