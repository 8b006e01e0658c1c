// The SQLite side of the database door: one file, written ahead (WAL), waiting a while for
// another writer, foreign keys enforced. Owns the connection and its prepared statements;
// never parses or rewrites SQL.
#include <sqlite3.h>

#include <unordered_map>

#include "sql.h"

namespace sql {

namespace {

// How long a statement waits for another connection's write lock before failing with retry.
constexpr int busy_timeout_ms = 5000;
// Prepared statements kept per connection; the board's statements are a fixed set far below it.
constexpr std::size_t statement_cache_size = 256;

class Sqlite final : public Connection {
 public:
  explicit Sqlite(std::string const& path) {
    int const rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string const why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw Error("cannot open the SQLite file " + path + ": " + why, false);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busy_timeout_ms);
    try {
      // FULL: a committed claim is acknowledged, so its commit must reach the disk.
      for (auto const* s : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"})
        exec(s, {});
    } catch (...) {
      close();
      throw;
    }
  }
  ~Sqlite() override { close(); }

  char const* dialect() const override { return "sqlite"; }

  std::vector<Row> exec(std::string const& statement, std::vector<Value> const& params) override {
    sqlite3_stmt* st = prepared(statement);
    // Leaves the statement reusable whatever happens below.
    struct Reset {
      sqlite3_stmt* st;
      ~Reset() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
      }
    } const reset{st};

    int const wanted = sqlite3_bind_parameter_count(st);
    if (wanted != static_cast<int>(params.size()))
      throw Error("the statement takes " + std::to_string(wanted) + " parameters, " + std::to_string(params.size()) +
                      " given: " + statement,
                  false);
    for (int i = 0; i < wanted; ++i) {
      auto const& p = params[i];
      int rc = SQLITE_OK;
      switch (p.kind) {
        case Value::Kind::null: rc = sqlite3_bind_null(st, i + 1); break;
        case Value::Kind::integer: rc = sqlite3_bind_int64(st, i + 1, p.i); break;
        case Value::Kind::real: rc = sqlite3_bind_double(st, i + 1, p.r); break;
        case Value::Kind::text:
          rc = sqlite3_bind_text64(st, i + 1, p.s.data(), p.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          break;
      }
      if (rc != SQLITE_OK) fail(rc, statement);
    }

    std::vector<Row> rows;
    for (;;) {
      int const rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc, statement);
      int const n = sqlite3_column_count(st);
      Row row(n);
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_NULL: break;
          case SQLITE_INTEGER: row[c] = Value(static_cast<std::int64_t>(sqlite3_column_int64(st, c))); break;
          case SQLITE_FLOAT: row[c] = Value(sqlite3_column_double(st, c)); break;
          default: {  // text, and a blob read as its bytes
            auto const* p = static_cast<char const*>(sqlite3_column_blob(st, c));
            row[c] = Value(std::string(p ? p : "", sqlite3_column_bytes(st, c)));
          }
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  sqlite3_stmt* prepared(std::string const& statement) {
    if (auto const it = cache_.find(statement); it != cache_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    char const* tail = nullptr;
    int const rc = sqlite3_prepare_v3(db_, statement.c_str(), static_cast<int>(statement.size()),
                                      SQLITE_PREPARE_PERSISTENT, &st, &tail);
    if (rc != SQLITE_OK) fail(rc, statement);
    if (!st) throw Error("an empty statement", false);
    // A second statement would be ignored silently: refuse it instead. What is left may be
    // only spaces, semicolons and comments, which compile to no statement.
    if (tail && *tail) {
      sqlite3_stmt* rest = nullptr;
      int const rest_rc = sqlite3_prepare_v2(db_, tail, -1, &rest, nullptr);
      if (rest_rc != SQLITE_OK || rest) {
        sqlite3_finalize(rest);
        sqlite3_finalize(st);
        throw Error("one statement at a time: " + statement, false);
      }
    }
    if (cache_.size() >= statement_cache_size) clear_cache();
    cache_.emplace(statement, st);
    return st;
  }

  [[noreturn]] void fail(int rc, std::string const& statement) {
    int const primary = rc & 0xff;
    // Another connection holds the write lock past the busy timeout, or a read snapshot went
    // stale under WAL: running the whole transaction again can succeed.
    bool const retry = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    throw Error(std::string(sqlite3_errmsg(db_)) + " (" + sqlite3_errstr(rc) + ") in: " + statement, retry);
  }

  void clear_cache() {
    for (auto& [_, st] : cache_) sqlite3_finalize(st);
    cache_.clear();
  }

  void close() {
    clear_cache();
    sqlite3_close(db_);
    db_ = nullptr;
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace

std::unique_ptr<Connection> open_sqlite(std::string const& path) { return std::make_unique<Sqlite>(path); }

}  // namespace sql
