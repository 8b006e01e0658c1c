// The PostgreSQL side of the database door, over libpq: numbers the `?` placeholders,
// sends parameters as text, maps result columns by their type, marks the failures a
// transaction may be run again after, and reconnects after a lost connection. Owns the
// connection only; never looks at what a statement means.
#include <libpq-fe.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sql.h"

namespace sql {

// Exposed for the tests: the statement as libpq takes it, and how many placeholders it had.
std::string number_placeholders(std::string const& statement, std::size_t& count);

std::string number_placeholders(std::string const& statement, std::size_t& count) {
  std::string out;
  out.reserve(statement.size() + 8);
  count = 0;
  std::size_t i = 0;
  auto const n = statement.size();
  // Copies up to and including the closing quote; a doubled quote stays inside.
  auto const quoted = [&](char q, bool backslashes) {
    out += statement[i++];
    while (i < n) {
      char const c = statement[i];
      out += c;
      ++i;
      if (backslashes && c == '\\' && i < n) {
        out += statement[i++];
      } else if (c == q) {
        if (i < n && statement[i] == q) {
          out += statement[i++];
        } else {
          return;
        }
      }
    }
  };
  while (i < n) {
    char const c = statement[i];
    char const next = i + 1 < n ? statement[i + 1] : '\0';
    bool const word_before = i > 0 && (std::isalnum(static_cast<unsigned char>(statement[i - 1])) ||
                                       statement[i - 1] == '_');
    if (c == '\'') {
      quoted('\'', false);
    } else if ((c == 'E' || c == 'e') && next == '\'' && !word_before) {
      out += statement[i++];
      quoted('\'', true);
    } else if (c == '"') {
      quoted('"', false);
    } else if (c == '-' && next == '-') {
      auto const end = statement.find('\n', i);
      auto const stop = end == std::string::npos ? n : end;
      out.append(statement, i, stop - i);
      i = stop;
    } else if (c == '/' && next == '*') {
      // Block comments nest in PostgreSQL.
      int depth = 0;
      do {
        if (statement.compare(i, 2, "/*") == 0) {
          ++depth;
          out += "/*";
          i += 2;
        } else if (statement.compare(i, 2, "*/") == 0) {
          --depth;
          out += "*/";
          i += 2;
        } else {
          out += statement[i++];
        }
      } while (i < n && depth > 0);
    } else if (c == '$' && !word_before) {
      // A dollar quote: $$...$$ or $tag$...$tag$; anything else ($1, say) is copied as it is.
      auto j = i + 1;
      while (j < n && (std::isalnum(static_cast<unsigned char>(statement[j])) || statement[j] == '_')) ++j;
      bool const is_tag = j < n && statement[j] == '$' && !std::isdigit(static_cast<unsigned char>(next));
      if (is_tag) {
        auto const tag = statement.substr(i, j - i + 1);
        auto const end = statement.find(tag, j + 1);
        auto const stop = end == std::string::npos ? n : end + tag.size();
        out.append(statement, i, stop - i);
        i = stop;
      } else {
        out += statement[i++];
      }
    } else if (c == '?') {
      out += '$' + std::to_string(++count);
      ++i;
    } else {
      out += statement[i++];
    }
  }
  return out;
}

namespace {

// Type oids of the built-in types (pg_type.dat); they never change between servers.
constexpr Oid bool_oid = 16, int8_oid = 20, int2_oid = 21, int4_oid = 23, oid_oid = 26, float4_oid = 700,
              float8_oid = 701, numeric_oid = 1700;

// Applied unless the address sets them: a dead peer is noticed within seconds rather than
// TCP's hours, and a session cut off inside a transaction gives its locks back.
char const* const default_keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval",
                                        "keepalives_count", "tcp_user_timeout", "options"};
char const* const default_values[] = {"10", "5", "2", "3", "10000",
                                      "-c idle_in_transaction_session_timeout=30000"};

bool retry_state(char const* state) {
  if (!state) return false;
  std::string const s = state;
  // Serialization failure, deadlock, the connection's own failures, and a server shutting
  // down or not yet accepting.
  return s == "40001" || s == "40P01" || s.rfind("08", 0) == 0 || s == "57P01" || s == "57P02" || s == "57P03";
}

class Postgres final : public Connection {
 public:
  explicit Postgres(std::string url) : url_(std::move(url)) {
    connect();
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string const why = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw Error("cannot connect to PostgreSQL: " + trimmed(why), false);
    }
  }
  ~Postgres() override { PQfinish(conn_); }

  char const* dialect() const override { return "postgresql"; }

  std::vector<Row> exec(std::string const& statement, std::vector<Value> const& params) override {
    if (PQstatus(conn_) != CONNECTION_OK) {
      // The caller was told to run its transaction again; it starts on a new session. A
      // server that cannot be reached again is not retried: each try could cost a whole
      // connect timeout.
      PQreset(conn_);
      if (PQstatus(conn_) != CONNECTION_OK)
        throw Error("cannot reconnect to PostgreSQL: " + trimmed(PQerrorMessage(conn_)), false);
    }
    if (lost_transaction_) {
      // The rest of a transaction that died with its session must not run on the new one,
      // outside any transaction: only its end, or a new beginning, is taken.
      auto const word = first_word(statement);
      if (word == "ROLLBACK" || word == "ABORT") {
        lost_transaction_ = false;
        return {};
      }
      if (word != "BEGIN" && word != "START")
        throw Error("the transaction was lost with the connection to PostgreSQL; roll it back and run it again", true);
      lost_transaction_ = false;
    }
    std::size_t count = 0;
    auto const text = number_placeholders(statement, count);
    if (count != params.size())
      throw Error("the statement takes " + std::to_string(count) + " parameters, " + std::to_string(params.size()) +
                      " given: " + statement,
                  false);

    std::vector<std::string> texts(params.size());
    std::vector<char const*> values(params.size());
    std::vector<Oid> types(params.size());
    for (std::size_t k = 0; k < params.size(); ++k) {
      auto const& p = params[k];
      switch (p.kind) {
        case Value::Kind::null: values[k] = nullptr; break;
        // Left untyped, a parameter takes the type its place asks for, as a quoted literal
        // would (a column, a function's argument). An integer wider than 32 bits is typed
        // BIGINT, so that `? + 1` is not worked out in 32 bits; a real is typed DOUBLE
        // PRECISION, so that `? * 2` is not read as an integer.
        case Value::Kind::integer:
          texts[k] = std::to_string(p.i);
          if (p.i != static_cast<std::int32_t>(p.i)) types[k] = int8_oid;
          break;
        case Value::Kind::real: {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.17g", p.r);
          texts[k] = buf;
          types[k] = float8_oid;
          break;
        }
        case Value::Kind::text: texts[k] = p.s; break;
      }
      if (!p.is_null()) values[k] = texts[k].c_str();
    }

    bool const in_transaction = PQtransactionStatus(conn_) != PQTRANS_IDLE;
    PGresult* res = PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), types.data(), values.data(),
                                 nullptr, nullptr, 0);
    struct Clear {
      PGresult* r;
      ~Clear() { PQclear(r); }
    } const clear{res};
    auto const status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      char const* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
      bool const lost = PQstatus(conn_) != CONNECTION_OK;
      if (lost && in_transaction) lost_transaction_ = true;
      std::string const why = res && *PQresultErrorMessage(res) ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
      throw Error((lost ? "lost the connection to PostgreSQL: " : "") + trimmed(why) + " in: " + statement,
                  lost || retry_state(state));
    }

    int const rows_n = PQntuples(res), cols_n = PQnfields(res);
    std::vector<Row> rows(rows_n, Row(cols_n));
    for (int c = 0; c < cols_n; ++c) {
      Oid const type = PQftype(res, c);
      for (int r = 0; r < rows_n; ++r) {
        if (PQgetisnull(res, r, c)) continue;
        char const* v = PQgetvalue(res, r, c);
        rows[r][c] = column(type, v, PQgetlength(res, r, c));
      }
    }
    return rows;
  }

 private:
  static Value column(Oid type, char const* v, int length) {
    switch (type) {
      case bool_oid: return Value(std::int64_t{v[0] == 't'});
      case int2_oid:
      case int4_oid:
      case int8_oid:
      case oid_oid: return Value(static_cast<std::int64_t>(std::strtoll(v, nullptr, 10)));
      case float4_oid:
      case float8_oid: return Value(std::strtod(v, nullptr));
      case numeric_oid: {
        // SUM over a BIGINT column is numeric: a whole number in range stays an integer.
        errno = 0;
        char* end = nullptr;
        long long const whole = std::strtoll(v, &end, 10);
        if (errno == 0 && end != v && *end == '\0') return Value(static_cast<std::int64_t>(whole));
        return Value(std::strtod(v, nullptr));
      }
      default: return Value(std::string(v, length));
    }
  }

  void connect() {
    std::vector<char const*> keys(std::begin(default_keywords), std::end(default_keywords));
    std::vector<char const*> vals(std::begin(default_values), std::end(default_values));
    // The address comes after the defaults, so whatever it sets wins.
    keys.push_back("dbname");
    vals.push_back(url_.c_str());
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), vals.data(), 1);
    if (!conn_) throw Error("cannot connect to PostgreSQL: out of memory", false);
  }

  static std::string first_word(std::string const& statement) {
    std::string word;
    auto i = statement.find_first_not_of(" \t\r\n");
    for (; i < statement.size() && std::isalpha(static_cast<unsigned char>(statement[i])); ++i)
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(statement[i])));
    return word;
  }

  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  std::string url_;
  PGconn* conn_ = nullptr;
  bool lost_transaction_ = false;  // the session died inside a transaction not yet ended
};

}  // namespace

std::unique_ptr<Connection> open_postgres(std::string const& url) { return std::make_unique<Postgres>(url); }

}  // namespace sql
