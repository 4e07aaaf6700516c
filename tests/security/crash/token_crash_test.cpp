// SPDX-License-Identifier: MIT
// A save killed with SIGKILL at any point leaves a token file that loads: the old one before
// the rename, the new one after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "security/token_store.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;

namespace {

/// Runs the saver; returns its wait status.
int run_saver(const fs::path& token_file, const fs::path& key_file, const std::string& token,
              const std::string& die_at) {
  // The child process is replaced by the saver, so a SIGKILL raised there ends only the child, and
  // the test reads its fate from the wait status.
  const pid_t pid = fork();
  if (pid == 0) {
    // An empty `die_at` puts a null pointer in fourth place, which ends the argument list early:
    // the saver then sees argc 4 and saves without dying.
    execl(VT_TOKEN_SAVER, VT_TOKEN_SAVER, token_file.c_str(), key_file.c_str(), token.c_str(),
          die_at.empty() ? nullptr : die_at.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and 127 fails the caller's check for exit code 0.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(TokenStoreCrash, KilledSaveLeavesALoadableTokenFile) {
  // Dying before the rename leaves "first" in place. The folder sync comes after the rename, so
  // dying there already shows "second".
  const struct {
    const char* die_at;
    const char* expected;
  } cases[] = {{"rename", "first"}, {"sync-folder", "second"}};
  for (const auto& c : cases) {
    vt::test::TempAppData app;
    const fs::path token_file = app.root() / "data" / "youtube_token.dat";
    const fs::path key_file = app.root() / "key" / "data_protection.key";
    const int saved = run_saver(token_file, key_file, "first", "");
    ASSERT_TRUE(WIFEXITED(saved) && WEXITSTATUS(saved) == 0) << saved;
    const int killed = run_saver(token_file, key_file, "second", c.die_at);
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << c.die_at;

    vt::security::EncryptedCredentialStore::Options options;
    // The key file and these facts must match what the saver used, or the token would not open
    // here.
    options.sealer = std::make_shared<vt::security::TokenSealer>(vt::platform::DataProtection(key_file), [] {
      return vt::security::MachineFacts{"crash-test", "", "x86_64", "1"};
    });
    vt::security::EncryptedCredentialStore store(token_file.string(), (app.root() / "legacy").string(),
                                                 {"scope"}, options);
    const auto [loaded, path] = store.load_encrypted();
    ASSERT_TRUE(loaded) << c.die_at;
    EXPECT_EQ(path, token_file.string());
    EXPECT_EQ(loaded->access_token(), c.expected) << c.die_at;
    ASSERT_TRUE(store.save(loaded)) << "the next save works over what the crash left";
    EXPECT_EQ(store.load_encrypted().first->access_token(), c.expected);
  }
}

}  // namespace
