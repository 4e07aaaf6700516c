// SPDX-License-Identifier: MIT
// The real program keeps the account's channel subscriptions: started signed in from its
// stored token, it reads every page of the account's subscriptions from the Data API once the
// sign-in is prepared, and the database holds them as a complete snapshot, ready for the next
// start, before the program closes cleanly.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "e2e/main_road.h"
#include "support/atspi_session.h"
#include "support/fake_youtube_account.h"
#include "support/speechd_sandbox.h"

namespace {

using namespace std::chrono_literals;
using vt::test::MainRoad;

/// The first column of the first row of `sql` on the program's database, or -1.
long long query_number(const std::filesystem::path& database, const char* sql) {
  sqlite3* db = nullptr;
  long long value = -1;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 200);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

TEST(LibrarySync, StartUpStoresTheAccountsSubscriptions) {
  MainRoad road;
  ASSERT_TRUE(road.ok()) << road.error();
  vt::test::SpeechdSandbox speech;
  vt::test::ScreenReaderStandIn screen_reader;
  ASSERT_TRUE(screen_reader.ok());
  road.api().serve_account().add_subscriptions(60);  // two pages of fifty

  vt::test::WindowProgram program(MainRoad::program_path());
  vt::test::AtspiSession session(program);
  ASSERT_TRUE(session.ok()) << session.error();
  const std::string title = MainRoad::main_title();
  ASSERT_TRUE(session.wait_for_window(title)) << session.error() << "\n" << road.error_log();

  const auto database = road.app().app_data_dir() / "vellumtide_data.sqlite";
  long long stored = -1;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (stored != 60 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    stored = query_number(database, "SELECT COUNT(*) FROM channel_subscriptions");
  }
  EXPECT_EQ(stored, 60) << road.error_log();
  const auto listings = road.api().requests_to("GET", "subscriptions");
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[0].param("mine"), "true");
  EXPECT_EQ(listings[0].param("maxResults"), "50");
  EXPECT_FALSE(listings[1].param("pageToken").empty());
  EXPECT_EQ(listings[0].header("Authorization"), "Bearer ya29.road-access")
      << "signed in from the stored token";
  EXPECT_EQ(query_number(database, "SELECT COUNT(*) FROM app_metadata WHERE key LIKE '%subscri%'"), 2)
      << "stored as a complete snapshot";

  ASSERT_TRUE(session.press(title, {"alt+F4"})) << session.error();
  const auto status = program.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << road.error_log();
  EXPECT_EQ(*status, 0) << road.error_log();
}

}  // namespace
