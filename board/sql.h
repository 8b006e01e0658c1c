// One door to the board's database, whichever it is: SQLite (the default, a file) or
// PostgreSQL (for several instances). A statement is written once with `?` placeholders,
// bound in order; the PostgreSQL side numbers them itself. What differs between the two
// (a lease on pending claims, say) asks dialect(). Nothing here knows the board's schema.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sql {

// A bound parameter or a column's value.
struct Value {
  enum class Kind { null, integer, real, text } kind = Kind::null;
  std::int64_t i = 0;
  double r = 0;
  std::string s;

  Value() = default;
  Value(std::int64_t v) : kind(Kind::integer), i(v) {}
  Value(int v) : kind(Kind::integer), i(v) {}
  Value(double v) : kind(Kind::real), r(v) {}
  Value(std::string v) : kind(Kind::text), s(std::move(v)) {}
  Value(char const* v) : kind(Kind::text), s(v) {}
  bool is_null() const { return kind == Kind::null; }
};
using Row = std::vector<Value>;

// A failed statement. `retry` is set where running the whole transaction again may
// succeed: a serialization failure, a deadlock, a busy SQLite file, a lost connection.
struct Error : std::runtime_error {
  bool retry;
  Error(std::string const& what, bool retry_) : std::runtime_error(what), retry(retry_) {}
};

// One connection; used by one thread at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  // Runs one statement and returns its rows (none for a statement that returns none).
  virtual std::vector<Row> exec(std::string const& statement, std::vector<Value> const& params = {}) = 0;
  // "sqlite" or "postgresql".
  virtual char const* dialect() const = 0;
};

// Opens "sqlite:PATH" or "postgresql://user@host:port/name" (any libpq connection URI).
// Throws Error when the address is of neither kind or the database cannot be reached.
std::unique_ptr<Connection> open(std::string const& url);

}  // namespace sql
