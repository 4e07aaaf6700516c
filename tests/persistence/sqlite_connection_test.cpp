// SPDX-License-Identifier: MIT
#include "persistence/sqlite_connection.h"

#include <gtest/gtest.h>

#include "support/temp_env.h"

using namespace vt::persistence;

namespace {

// Tests the SQLite wrapper against a real file: when a write opens a transaction, how values and
// row counts come back, and how errors are classed. The fixture creates one table through a
// connection of its own, and the tests then open the same path again. A write stays pending until
// commit unless autocommit is on, so what survives is checked through a second connection.
std::int64_t count_rows(Connection& conn) {
  return std::get<std::int64_t>(conn.execute("SELECT COUNT(*) FROM t").rows.at(0).at(0));
}

struct SqliteConnectionTest : ::testing::Test {
  vt::test::TempDir dir;
  // Members are initialised in declaration order, so dir has to stand before path, which is built
  // from it.
  std::string path = (dir.path() / "db.sqlite").string();
  void SetUp() override {
    // The table outlives this connection without a commit, because schema statements run outside a
    // transaction.
    auto conn = Connection::open(path);
    conn.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE)");
  }
};

}  // namespace

TEST_F(SqliteConnectionTest, WritesOpenATransactionThatOnlyACommitKeeps) {
  {
    auto conn = Connection::open(path);
    EXPECT_FALSE(conn.in_transaction());
    conn.execute("INSERT INTO t (name) VALUES (?)", {std::string("kept")});
    EXPECT_TRUE(conn.in_transaction());
    conn.commit();
    // Leading blanks, an SQL comment and lower case must not hide that this is a write. REPLACE is
    // SQLite's short form of INSERT OR REPLACE.
    conn.execute("  -- a comment first\n replace INTO t (name) VALUES (?)", {std::string("dropped")});
    EXPECT_TRUE(conn.in_transaction());
  }  // closed without commit
  auto conn = Connection::open(path);
  EXPECT_EQ(count_rows(conn), 1);
  const auto rows = conn.execute("SELECT name FROM t").rows;
  EXPECT_EQ(std::get<std::string>(rows.at(0).at(0)), "kept");
}

TEST_F(SqliteConnectionTest, ReadsAndSchemaStatementsRunOutsideATransaction) {
  auto conn = Connection::open(path);
  conn.execute("SELECT * FROM t");
  conn.execute("CREATE TABLE u (x)");
  EXPECT_FALSE(conn.in_transaction());
  conn.set_autocommit(true);
  conn.execute("DELETE FROM t");
  EXPECT_FALSE(conn.in_transaction());
  // SQLite refuses VACUUM inside a transaction, so its success confirms that the DELETE left none
  // open.
  EXPECT_NO_THROW(conn.execute("VACUUM"));
}

TEST_F(SqliteConnectionTest, RowCountsAndValueTypesRoundTrip) {
  auto conn = Connection::open(path);
  // The text is bound as a value, so its quote and DROP TABLE are plain data and the table is
  // still there for the statements below.
  EXPECT_EQ(conn.execute("INSERT INTO t (id, name) VALUES (?, ?)",
                         {std::int64_t{7}, std::string("a'); DROP TABLE t; --")})
                .rowcount,
            1);
  conn.execute("INSERT INTO t (name) VALUES (?)", {nullptr});
  EXPECT_EQ(conn.execute("UPDATE t SET name = ? WHERE id = ?", {std::string("x"), std::int64_t{99}}).rowcount,
            0);
  // Two rows: the one with id 7 and the one with a NULL name. The UPDATE before matched no row
  // with id 99 and changed nothing.
  EXPECT_EQ(conn.execute("DELETE FROM t").rowcount, 2);
  auto prepared = conn.prepare("SELECT ?, ?, ?, ?");
  const auto row = prepared.run({nullptr, std::int64_t{-3}, 1.5, std::string("naïve")}).rows.at(0);
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(row[0]));
  EXPECT_EQ(std::get<std::int64_t>(row[1]), -3);
  EXPECT_DOUBLE_EQ(std::get<double>(row[2]), 1.5);
  EXPECT_EQ(std::get<std::string>(row[3]), "naïve");
}

TEST_F(SqliteConnectionTest, ErrorsSayWhetherTheyAreOperational) {
  auto conn = Connection::open(path);
  try {
    // NAME clashes with the existing name column because SQLite ignores letter case in column
    // names.
    conn.execute("ALTER TABLE t ADD COLUMN NAME TEXT");
    FAIL() << "duplicate column accepted";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.operational());
    EXPECT_NE(std::string(e.what()).find("duplicate column name"), std::string::npos);
  }
  conn.execute("INSERT INTO t (name) VALUES ('x')");
  try {
    // The first insert is not committed, but its own connection sees it, so the UNIQUE constraint
    // fails here. A broken constraint is not operational, unlike the duplicate column above.
    conn.execute("INSERT INTO t (name) VALUES ('x')");
    FAIL() << "unique constraint not enforced";
  } catch (const DatabaseError& e) {
    EXPECT_FALSE(e.operational());
    EXPECT_EQ(e.kind(), vt::ErrorKind::Database);
  }
  const auto garbage = dir.write_file("garbage.sqlite", std::string(4096, 'x'));
  // Opening succeeds even on garbage, since SQLite reads the file header only when a statement
  // needs it; the error comes from the SELECT.
  auto bad = Connection::open(garbage.string());
  try {
    bad.execute("SELECT * FROM sqlite_master");
    FAIL() << "garbage read as a database";
  } catch (const DatabaseError& e) {
    EXPECT_FALSE(e.operational());
    EXPECT_STREQ(e.what(), "file is not a database");
  }
}
