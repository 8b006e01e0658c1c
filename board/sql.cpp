// sql::open: picks the database door by the address's scheme. Owns only that choice; each
// dialect's connection lives in its own file (sql_sqlite.cpp, sql_postgres.cpp).
#include "sql.h"

namespace sql {

// Defined by the dialects' files.
std::unique_ptr<Connection> open_sqlite(std::string const& path);
std::unique_ptr<Connection> open_postgres(std::string const& url);

std::unique_ptr<Connection> open(std::string const& url) {
  auto const starts = [&](char const* prefix) { return url.rfind(prefix, 0) == 0; };
  if (starts("sqlite:")) {
    auto const path = url.substr(7);
    if (path.empty()) throw Error("sqlite: needs a file's path (sqlite:PATH)", false);
    return open_sqlite(path);
  }
  if (starts("postgresql://") || starts("postgres://")) return open_postgres(url);
  throw Error("a database address starts with sqlite: or postgresql:// (got \"" + url + "\")", false);
}

}  // namespace sql
