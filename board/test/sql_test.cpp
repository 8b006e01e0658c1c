// The database door's cases, run alike on SQLite and on the PostgreSQL named by
// SOLVANE_TEST_DB (skipped without one): values round-trip with their kinds, placeholders
// are bound in order and never inside literals, transactions commit and roll back, and
// failures carry the right retry flag. Never touches the board's schema.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include "sql.h"
#include "test_db.h"

namespace sql {
// Runs each Door case once per dialect on a database made for that case, with a_ as its main
// connection and another() giving a second session where two must meet. Statements go through
// exec, and expected failures go through error_of, which hands back the error so that its retry
// flag can be checked. The Open cases check addresses and the state of a new SQLite file without
// that fixture. The Placeholders cases call number_placeholders directly, so its declaration here
// must match the definition it links to.
std::string number_placeholders(std::string const& statement, std::size_t& count);
}

namespace {

using sql::Value;
using Kind = sql::Value::Kind;

// The test parameter is the dialect's name: it picks the database to create, and it is what
// dialect() must answer.
class Door : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // A skip in SetUp returns at once and keeps the test body from running, so no case meets the
    // null db_ and a_.
    if (GetParam() == "postgresql" && test_db::postgres_server().empty())
      GTEST_SKIP() << "no PostgreSQL named by SOLVANE_TEST_DB (make test-board-pg starts one)";
    db_ = std::make_unique<test_db::Database>(GetParam());
    a_ = sql::open(db_->url());
  }
  bool postgres() const { return GetParam() == "postgresql"; }
  std::unique_ptr<sql::Connection> another() const { return sql::open(db_->url()); }
  // The error a statement fails with; fails the test if it succeeds.
  static sql::Error error_of(std::function<void()> const& run) {
    // Only sql::Error is caught; another exception passes through and fails the test. If nothing
    // is thrown, the failure is recorded and a placeholder error with retry false lets the caller
    // go on.
    try {
      run();
    } catch (sql::Error const& e) {
      return e;
    }
    ADD_FAILURE() << "the statement succeeded";
    return sql::Error("", false);
  }

  // Declared before a_ so that it is destroyed after it: the connection closes first, then its
  // database goes.
  std::unique_ptr<test_db::Database> db_;
  std::unique_ptr<sql::Connection> a_;
};

// The dialect becomes the end of the test's name, as in Dialects/Door.names_its_dialect/sqlite, so
// one dialect can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Dialects, Door, testing::Values("sqlite", "postgresql"),
                         [](auto const& info) { return info.param; });

TEST_P(Door, names_its_dialect) { EXPECT_STREQ(a_->dialect(), GetParam().c_str()); }

TEST_P(Door, values_come_back_with_the_kind_and_value_they_were_stored_with) {
  a_->exec("CREATE TABLE t (k INTEGER PRIMARY KEY, i BIGINT, r DOUBLE PRECISION, s TEXT)");
  struct Case {
    Value i, r, s;
  };
  // Both ends of the 64-bit range: max would lose its last digits if it passed through a double.
  auto const max = std::numeric_limits<std::int64_t>::max(), min = std::numeric_limits<std::int64_t>::min();
  // The rows pair the hard values of each column: quotes and a ? inside text, letters beyond
  // ASCII, 5e-324 as the smallest double above zero, and a row of nulls.
  std::vector<Case> const cases{
      {Value(0), Value(0.0), Value("")},
      {Value(max), Value(0.1), Value("it's \"quoted\" ? and ; and --")},
      {Value(min), Value(-1e300), Value("Đồng bằng sông Cửu Long 川")},
      {Value(-1), Value(5e-324), Value("12345")},  // text that reads as a number stays text
      {Value(), Value(), Value()},
  };
  // k is the case's index, so ORDER BY k lines the rows up with cases again.
  for (std::size_t k = 0; k < cases.size(); ++k)
    a_->exec("INSERT INTO t (k, i, r, s) VALUES (?, ?, ?, ?)",
             {Value(static_cast<int>(k)), cases[k].i, cases[k].r, cases[k].s});
  auto const rows = a_->exec("SELECT i, r, s FROM t ORDER BY k");
  ASSERT_EQ(rows.size(), cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(k));
    auto const& c = cases[k];
    ASSERT_EQ(rows[k].size(), 3u);
    // Kind and value are checked apart, since an empty string and a null could hold the same s.
    // Doubles are compared exactly, so a single lost bit fails.
    EXPECT_EQ(rows[k][0].kind, c.i.kind);
    EXPECT_EQ(rows[k][0].i, c.i.i);
    EXPECT_EQ(rows[k][1].kind, c.r.kind);
    EXPECT_EQ(rows[k][1].r, c.r.r);
    EXPECT_EQ(rows[k][2].kind, c.s.kind);
    EXPECT_EQ(rows[k][2].s, c.s.s);
  }
}

TEST_P(Door, counts_sums_and_truths_come_back_as_integers) {
  a_->exec("CREATE TABLE t (n BIGINT)");
  // 5000000000 does not fit in 32 bits, so a sum or a parameter cut to that width would show.
  a_->exec("INSERT INTO t (n) VALUES (?), (?)", {Value(std::int64_t{5000000000}), Value(7)});
  // PostgreSQL gives a SUM of BIGINT as numeric and a comparison as boolean, while SQLite gives
  // integers for both. The whole sum must still come back as an integer and the half, 5000000007 /
  // 2.0 = 2500000003.5, as a real.
  auto const row = a_->exec("SELECT COUNT(*), SUM(n), MAX(n) > ?, SUM(n) / 2.0 FROM t", {Value(1)})[0];
  EXPECT_EQ(row[0].kind, Kind::integer);
  EXPECT_EQ(row[0].i, 2);
  EXPECT_EQ(row[1].kind, Kind::integer);
  EXPECT_EQ(row[1].i, 5000000007);
  EXPECT_EQ(row[2].kind, Kind::integer);
  EXPECT_EQ(row[2].i, 1);
  EXPECT_EQ(row[3].kind, Kind::real);
  EXPECT_DOUBLE_EQ(row[3].r, 2500000003.5);
}

TEST_P(Door, parameters_take_the_type_their_place_asks_for) {
  // Beside the literal 1, PostgreSQL would take an untyped parameter for a 32-bit integer, which
  // cannot hold 2^40. The value's own width has to count.
  auto const wide = a_->exec("SELECT ? + 1", {Value(std::int64_t{1} << 40)})[0];
  EXPECT_EQ(wide[0].kind, Kind::integer);
  EXPECT_EQ(wide[0].i, (std::int64_t{1} << 40) + 1);
  // The same holds for a fraction beside the integer 2: read as an integer, 0.25 could not give
  // 0.5.
  auto const half = a_->exec("SELECT ? * 2", {Value(0.25)})[0];
  EXPECT_EQ(half[0].kind, Kind::real);
  EXPECT_EQ(half[0].r, 0.5);
  // A function taking 32-bit integers, and a text column compared with text.
  a_->exec("CREATE TABLE t (s TEXT)");
  a_->exec("INSERT INTO t (s) VALUES (?)", {Value("abcdef")});
  // PostgreSQL's substr takes 32-bit positions and has no 64-bit form, so small integers must not
  // be sent as BIGINT. Three characters from position 2 of abcdef are bcd.
  auto const part = a_->exec("SELECT substr(s, ?, ?) FROM t WHERE s = ?", {Value(2), Value(3), Value("abcdef")});
  ASSERT_EQ(part.size(), 1u);
  EXPECT_EQ(part[0][0].s, "bcd");
}

TEST_P(Door, placeholders_are_bound_in_order_and_never_inside_literals_or_comments) {
  // Of the eight question marks only the second and the fourth are placeholders. The others stand
  // in literals, quoted names and comments, and counting one of them would ask for more than the
  // two values given. The newline ends the -- comment, so FROM is still read.
  auto const rows = a_->exec(
      "SELECT 'a?b', ?, \"q?\".x, CAST(? AS INTEGER) /* ? */ -- ?\n FROM (SELECT 'it''s ?' AS x) AS \"q?\"",
      {Value("first"), Value(2)});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].s, "a?b");
  EXPECT_EQ(rows[0][1].s, "first");
  EXPECT_EQ(rows[0][2].s, "it's ?");
  EXPECT_EQ(rows[0][3].i, 2);
}

TEST_P(Door, a_statement_may_end_in_a_semicolon_and_a_comment) {
  // What follows the semicolon is only a comment and so no second statement, unlike SELECT 1;
  // nonsense, which is refused below.
  EXPECT_EQ(a_->exec("SELECT 1; -- the one statement\n")[0][0].i, 1);
}

TEST_P(Door, a_transaction_commits_for_everyone_or_rolls_back_to_nothing) {
  a_->exec("CREATE TABLE t (n INTEGER)");
  auto const b = another();
  a_->exec("BEGIN");
  a_->exec("INSERT INTO t (n) VALUES (?)", {Value(1)});
  // b reads while a_ holds an open write: it must neither wait for it nor see the row.
  EXPECT_EQ(b->exec("SELECT COUNT(*) FROM t")[0][0].i, 0) << "seen before its commit";
  a_->exec("ROLLBACK");
  EXPECT_EQ(a_->exec("SELECT COUNT(*) FROM t")[0][0].i, 0);
  a_->exec("BEGIN");
  a_->exec("INSERT INTO t (n) VALUES (?)", {Value(2)});
  a_->exec("COMMIT");
  EXPECT_EQ(b->exec("SELECT n FROM t")[0][0].i, 2);
}

TEST_P(Door, faults_in_the_statement_are_not_marked_for_retry) {
  a_->exec("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
  // SQLite enforces foreign keys only on connections that switch them on, so the missing-parent
  // case also checks that open does this.
  a_->exec("CREATE TABLE child (parent INTEGER NOT NULL REFERENCES parent (id))");
  a_->exec("INSERT INTO parent (id) VALUES (1)");
  struct Case {
    char const* what;
    std::string statement;
    std::vector<Value> params;
  };
  // Each of these would fail the same way if it were run again, so a retry would gain nothing.
  std::vector<Case> const cases{
      {"a syntax error", "SELEC 1", {}},
      {"an unknown table", "SELECT * FROM nowhere", {}},
      {"a duplicate key", "INSERT INTO parent (id) VALUES (?)", {Value(1)}},
      {"a missing parent (foreign keys are enforced)", "INSERT INTO child (parent) VALUES (?)", {Value(2)}},
      {"too few parameters", "SELECT ?, ?", {Value(1)}},
      {"too many parameters", "SELECT ?", {Value(1), Value(2)}},
      {"two statements at once", "SELECT 1; SELECT 2", {}},
      {"a statement followed by text that is none", "SELECT 1; nonsense", {}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    auto const e = error_of([&] { a_->exec(c.statement, c.params); });
    EXPECT_FALSE(e.retry) << e.what();
    EXPECT_NE(std::string(e.what()), "");
  }
  // The connection is still good after each of them.
  EXPECT_EQ(a_->exec("SELECT COUNT(*) FROM parent")[0][0].i, 1);
}

TEST_P(Door, a_write_from_a_stale_snapshot_fails_marked_for_retry) {
  a_->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER)");
  a_->exec("INSERT INTO t (id, n) VALUES (1, 0)");
  auto const b = another();
  // PostgreSQL's default level would let the later UPDATE work on the newest row and succeed;
  // REPEATABLE READ keeps one snapshot for the whole transaction. In SQLite a plain BEGIN is
  // enough.
  a_->exec(postgres() ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN");
  // This read, not BEGIN, fixes the snapshot. Without it a_ would start from b's committed row and
  // nothing would be stale.
  a_->exec("SELECT n FROM t WHERE id = 1");
  // b has no open transaction, so this commits at once and n becomes 1 behind a_'s back.
  b->exec("UPDATE t SET n = n + 1 WHERE id = 1");
  auto const e = error_of([&] { a_->exec("UPDATE t SET n = n + 10 WHERE id = 1"); });
  EXPECT_TRUE(e.retry) << e.what();
  // The failed UPDATE leaves the transaction open, and it must be ended before the next BEGIN.
  a_->exec("ROLLBACK");
  // Run again, the transaction succeeds.
  a_->exec("BEGIN");
  a_->exec("UPDATE t SET n = n + 10 WHERE id = 1");
  a_->exec("COMMIT");
  // 1 from b and 10 from the second try: neither update was lost.
  EXPECT_EQ(b->exec("SELECT n FROM t")[0][0].i, 11);
}

TEST_P(Door, a_deadlock_fails_one_side_marked_for_retry) {
  if (!postgres()) GTEST_SKIP() << "SQLite has one writer at a time; it cannot deadlock";
  a_->exec("CREATE TABLE t (id INTEGER PRIMARY KEY)");
  a_->exec("INSERT INTO t (id) VALUES (1), (2)");
  auto const b = another();
  a_->exec("BEGIN");
  b->exec("BEGIN");
  // Each side locks its own row first and then asks for the other's, which closes the circle. Both
  // first locks must be held before either second one is asked for.
  a_->exec("SELECT id FROM t WHERE id = 1 FOR UPDATE");
  b->exec("SELECT id FROM t WHERE id = 2 FOR UPDATE");
  // The statement blocks on a_'s lock, so it needs a thread of its own. Until other.get() returns,
  // b belongs to that thread. The error comes back as a value, to be compared with this side's.
  auto other = std::async(std::launch::async, [&]() -> std::optional<sql::Error> {
    try {
      b->exec("SELECT id FROM t WHERE id = 1 FOR UPDATE");
      return std::nullopt;
    } catch (sql::Error const& e) {
      return e;
    }
  });
  std::optional<sql::Error> mine;
  try {
    a_->exec("SELECT id FROM t WHERE id = 2 FOR UPDATE");
  } catch (sql::Error const& e) {
    mine = e;
  }
  // The loser is rolled back at once; the winner goes on and ends its transaction.
  if (mine) a_->exec("ROLLBACK");
  // Waits for b's statement to end. If a_ lost, its locks are gone by now and b gets its row.
  auto const theirs = other.get();
  if (theirs) b->exec("ROLLBACK");
  // On two booleans, unequal means that exactly one side failed; both failing or both passing is
  // wrong.
  ASSERT_NE(mine.has_value(), theirs.has_value());
  auto const& e = mine ? *mine : *theirs;
  EXPECT_TRUE(e.retry) << e.what();
  (mine ? b : a_)->exec("COMMIT");
}

TEST_P(Door, a_lost_connection_fails_marked_for_retry_and_the_next_statement_reconnects) {
  if (!postgres()) GTEST_SKIP() << "a SQLite file has no connection to lose";
  // The server process id names the session, so a different one later proves that a new session
  // was opened.
  auto const pid = a_->exec("SELECT pg_backend_pid()")[0][0].i;
  another()->exec("SELECT pg_terminate_backend(?)", {Value(pid)});
  // The statement that finds the session gone reports it to the caller instead of quietly running
  // again; the next one gets the new session.
  auto const e = error_of([&] { a_->exec("SELECT 1"); });
  EXPECT_TRUE(e.retry) << e.what();
  auto const again = a_->exec("SELECT pg_backend_pid()");
  EXPECT_NE(again[0][0].i, pid);
}

TEST_P(Door, a_database_that_cannot_be_reached_again_is_not_marked_for_retry) {
  if (!postgres()) GTEST_SKIP() << "a SQLite file has no connection to lose";
  a_->exec("SELECT 1");
  auto const url = db_->url();
  auto const name = url.substr(url.rfind('/') + 1, url.find('?') == std::string::npos ? std::string::npos
                                                                                       : url.find('?') - url.rfind('/') - 1);
  // PostgreSQL drops no database from a session inside it, so this goes through the server's own
  // address. FORCE ends a_'s session, which would otherwise block the drop.
  sql::open(test_db::postgres_server())->exec("DROP DATABASE " + name + " WITH (FORCE)");
  EXPECT_TRUE(error_of([&] { a_->exec("SELECT 1"); }).retry) << "the statement that met the lost session";
  // This one has to connect anew, and the database no longer exists, so trying again cannot help.
  auto const e = error_of([&] { a_->exec("SELECT 1"); });
  EXPECT_FALSE(e.retry) << e.what();
}

TEST_P(Door, a_transaction_lost_with_its_connection_runs_no_further_until_rolled_back) {
  if (!postgres()) GTEST_SKIP() << "a SQLite file has no connection to lose";
  a_->exec("CREATE TABLE t (n INTEGER)");
  a_->exec("BEGIN");
  a_->exec("INSERT INTO t (n) VALUES (1)");
  // a_ reads its own process id inside the transaction, and the value goes straight on as the
  // other session's parameter. The server then drops the uncommitted row 1.
  another()->exec("SELECT pg_terminate_backend(?)", {a_->exec("SELECT pg_backend_pid()")[0][0]});
  // Neither the statement that meets the dead session nor the next one runs outside the
  // transaction on a new session.
  for (int n : {2, 3}) {
    // If the 3 ran on a fresh session, it would commit by itself and the count after ROLLBACK
    // would be 1 instead of 0.
    auto const e = error_of([&] { a_->exec("INSERT INTO t (n) VALUES (?)", {Value(n)}); });
    EXPECT_TRUE(e.retry) << e.what();
  }
  // ROLLBACK must succeed although the session that held the transaction is dead; it makes a_
  // usable again.
  a_->exec("ROLLBACK");
  EXPECT_EQ(a_->exec("SELECT COUNT(*) FROM t")[0][0].i, 0);
  a_->exec("BEGIN");
  a_->exec("INSERT INTO t (n) VALUES (4)");
  a_->exec("COMMIT");
  EXPECT_EQ(another()->exec("SELECT n FROM t")[0][0].i, 4);
}

TEST_P(Door, an_address_of_several_hosts_reaches_the_one_that_answers) {
  if (!postgres()) GTEST_SKIP() << "several hosts are a PostgreSQL address's";
  // The first host takes no connections, as a failed primary would not; libpq goes on to the next.
  auto const url = db_->url();
  auto const hosts = url.find('@') + 1;
  auto const c = sql::open(url.substr(0, hosts) + "127.0.0.1:1," + url.substr(hosts) +
                           (url.find('?') == std::string::npos ? "?" : "&") + "target_session_attrs=read-write");
  EXPECT_EQ(c->exec("SELECT ? + 1", {Value(1)})[0][0].i, 2);
}

TEST(Open, refuses_addresses_it_cannot_use_without_retry) {
  struct Case {
    char const* what;
    std::string url;
  };
  std::vector<Case> const cases{
      {"an unknown scheme", "mysql://u@127.0.0.1/x"},
      {"a bare path", "/tmp/board.db"},
      {"sqlite: without a path", "sqlite:"},
      {"a SQLite file in a missing folder", "sqlite:/nonexistent-folder/x/board.db"},
      {"a PostgreSQL nobody listens on", "postgresql://u@127.0.0.1:1/x"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The result is dropped, so the error has to come from open itself, not from a first
      // statement. SQLite creates a missing file but not a missing folder.
      sql::open(c.url);
      ADD_FAILURE() << "opened";
    } catch (sql::Error const& e) {
      EXPECT_FALSE(e.retry) << e.what();
    }
  }
}

TEST(Open, a_sqlite_file_is_written_ahead) {
  test_db::Database db("sqlite");
  auto const c = sql::open(db.url());
  // A new SQLite file would answer delete by default. Write-ahead logging is what lets one
  // connection read while another has an open write, as the transaction case above needs.
  EXPECT_EQ(c->exec("PRAGMA journal_mode")[0][0].s, "wal");
}

TEST(Placeholders, are_numbered_outside_every_kind_of_literal_and_comment) {
  struct Case {
    char const* statement;
    char const* numbered;
    std::size_t count;
  };
  // The rules are PostgreSQL's: a doubled quote stays inside its literal, a backslash escapes in
  // E'...', comments nest, and $$ does not close $q$. A literal left open runs to the end of the
  // text, which is kept as it is.
  std::vector<Case> const cases{
      {"SELECT ?, ?", "SELECT $1, $2", 2},
      {"SELECT '?', ?", "SELECT '?', $1", 1},
      {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
      {"SELECT E'it\\'s ?', ?", "SELECT E'it\\'s ?', $1", 1},
      {"SELECT \"a?\"\"b\" FROM t WHERE x = ?", "SELECT \"a?\"\"b\" FROM t WHERE x = $1", 1},
      {"SELECT $$?$$, ?", "SELECT $$?$$, $1", 1},
      {"SELECT $q$ ? $$ ? $q$, ?", "SELECT $q$ ? $$ ? $q$, $1", 1},
      {"SELECT 1 -- ?\n, ?", "SELECT 1 -- ?\n, $1", 1},
      {"SELECT /* a /* ? */ ? */ ?", "SELECT /* a /* ? */ ? */ $1", 1},
      {"SELECT some'?'", "SELECT some'?'", 0},
      {"SELECT ? FROM t WHERE name = 'open", "SELECT $1 FROM t WHERE name = 'open", 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.statement);
    // Starts at a value no case expects, so a count that is never written fails too, even where 0
    // is expected.
    std::size_t count = 99;
    EXPECT_EQ(sql::number_placeholders(c.statement, count), c.numbered);
    EXPECT_EQ(count, c.count);
  }
}

}  // namespace
