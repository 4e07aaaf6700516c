// SPDX-License-Identifier: MIT
// The user's own OAuth client, client_secret.json in the settings folder: when it is there a
// sign-in uses it and never asks the maker's server; when it cannot be used the sign-in says so
// and stops; and what the Settings page is told about the source in use.
#include "services/sign_in/oauth_client_source.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/private_folder.h"
#include "platform/registry_store.h"
#include "services/auth_test_support.h"
#include "support/root_rights.h"
#include "support/stranger.h"

using vt::services::ClientConfigSource;
using vt::test::AuthTest;
namespace fs = std::filesystem;

namespace {

// Adds the user's own client file to the sign-in fixture. The file goes where the program itself
// looks, under the default settings folder, so its path is never handed to the manager.
class ClientSourceTest : public AuthTest {
 protected:
  [[nodiscard]] static fs::path local_file() {
    return vt::platform::RegistryStore::default_folder() / vt::services::CLIENT_SECRET_FILE_NAME;
  }
  static void write_local(const std::string& body,
                          fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    // The folder may not exist yet, and a file stream would not create it.
    vt::platform::ensure_private_folder(local_file().parent_path());
    std::ofstream(local_file(), std::ios::binary) << body;
    // Set explicitly, because the rights of a newly created file depend on the umask of whoever
    // runs the tests.
    fs::permissions(local_file(), mode);
  }
  [[nodiscard]] std::size_t server_requests() const {
    // Without a configuration server there is nothing to ask, which counts as zero requests.
    return config_server_ ? config_server_->request_count() : 0;
  }
};

TEST_F(ClientSourceTest, TheLocalFileIsUsedInPlaceOfTheServer) {
  // The server offers a good configuration as well, so a successful sign-in alone would not show
  // which source was used; the request count below does.
  serve_config_body(good_config());
  // As a browser download leaves it: readable by others, which the program takes away.
  write_local(good_config(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
  make_manager();
  const auto status = manager_->client_config_status();
  EXPECT_EQ(status.source, ClientConfigSource::LocalFile);
  EXPECT_TRUE(status.usable);
  EXPECT_EQ(status.file, local_file());

  EXPECT_EQ(login_and_wait(), true);
  EXPECT_TRUE(manager_->is_logged_in());
  EXPECT_EQ(server_requests(), 0U) << "the maker's server was asked although the user's file is there";
  struct stat info {};
  ASSERT_EQ(::stat(local_file().c_str(), &info), 0);
  // The mask drops the file type bits. The file was written as 0644, so the read rights of group
  // and others have been taken away by now.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  expect_no_secret_in_log();
}

TEST_F(ClientSourceTest, AnUnusableLocalFileStopsTheSignInWithWhatToDo) {
  struct Case {
    const char* name;
    std::function<void(ClientSourceTest&)> arrange;
    bool another_user = false;
  };
  const Case cases[] = {
      {"not JSON", [](ClientSourceTest&) { write_local("{\"installed\": "); }},
      {"no installed section", [](ClientSourceTest&) { write_local(R"({"other": {}})"); }},
      {"an untrusted consent page",
       [](ClientSourceTest& t) {
         // Well-formed, and with the fake's real token address, so the consent address is the only
         // thing left to object to.
         write_local(vt::test::client_config_json("https://consent.example/auth", t.tokens_.token_url()));
       }},
      {"another user's file",
       [](ClientSourceTest& t) {
         write_local(t.good_config());
         ASSERT_EQ(::chown(local_file().c_str(), vt::test::stranger_uid(), ::getegid()), 0);
       },
       true},
      {"a link",
       [](ClientSourceTest& t) {
         // The link leads to a good configuration, so the refusal is about the link and not about
         // what it points to.
         const fs::path target = t.app_.root() / "downloaded.json";
         std::ofstream(target) << t.good_config();
         vt::platform::ensure_private_folder(local_file().parent_path());
         fs::create_symlink(target, local_file());
       }},
  };
  vt::test::CasesLeftOut left_out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Giving a file to another user takes rights that an ordinary account lacks. The case is then
    // noted and passed over while the others still run.
    if (c.another_user && !left_out.runs(c.name, vt::test::RootRight::GiveToAnotherUser)) continue;
    // Removes what the previous case left, and the link itself rather than its target. A leftover
    // file would make create_symlink() fail, and a leftover link would send the next write into
    // its target. In the first round there is nothing to remove, which is no error.
    fs::remove(local_file());
    // A working server stands ready in each case, so a sign-in that fell back to it would succeed
    // and be noticed.
    serve_config_body(good_config());
    c.arrange(*this);
    // The list belongs to the fixture and would otherwise still hold the messages of the previous
    // case.
    messages_.clear();
    make_manager();
    EXPECT_EQ(manager_->client_config_status().source, ClientConfigSource::LocalFile);
    EXPECT_FALSE(manager_->client_config_status().usable);
    EXPECT_EQ(login_and_wait(), false);
    // The threads end first, so that whatever they queued for the GUI is there when run_pending()
    // delivers it and the list compared below is complete.
    EXPECT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(30)));
    gui_->run_pending();
    EXPECT_EQ(messages_, both({"auth_connecting", "auth_local_config_invalid"}));
    EXPECT_EQ(server_requests(), 0U);
    EXPECT_FALSE(manager_->is_logged_in());
    // The next round builds a new manager, so this one is shut down, released and its shared
    // instance reset, in that order.
    manager_->shutdown();
    manager_.reset();
    vt::services::YouTubeAuthManager::reset_instance_for_testing();
  }
  // Placed after the loop, so the cases that can run have been checked before the test is marked
  // as skipped.
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

TEST_F(ClientSourceTest, TheServerCountsAsWorkingUntilASignInCouldNotGetItsConfiguration) {
  serve_config([](vt::test::HttpFake& fake) {
    fake.server().Get(vt::test::CLIENT_CONFIG_PATH,
                      [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  });
  make_manager();
  EXPECT_EQ(manager_->client_config_status().source, ClientConfigSource::Server);
  // Nothing has been fetched yet: the server counts as usable until a sign-in fails, and the 503
  // shows up in the status only after the attempt below.
  EXPECT_TRUE(manager_->client_config_status().usable);
  EXPECT_EQ(login_and_wait(), false);
  EXPECT_TRUE(vt::wait_for_spawned_threads(std::chrono::seconds(30)));
  EXPECT_FALSE(manager_->client_config_status().usable);
  // The user's own file then takes over, and works.
  write_local(good_config());
  EXPECT_EQ(manager_->client_config_status().source, ClientConfigSource::LocalFile);
  EXPECT_TRUE(manager_->client_config_status().usable);
  EXPECT_EQ(login_and_wait(), true);
}

}  // namespace
