// The board's schema, its migrations and every statement it runs (see store.h). The SQL is
// written once for SQLite and PostgreSQL; where they differ (taking a write lock at the start
// of a transaction, skipping rows another instance has locked) it asks the dialect.
#include "store.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <stdexcept>
#include <thread>
#include <wctype.h>

namespace store {

namespace {

// Each migration is applied once, in order, in a transaction of its own; a released
// schema's entries never change, a new one is added at the end.
char const* const migrations[][16] = {
    {
        "CREATE TABLE players (id TEXT PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,"
        " secret_hash TEXT NOT NULL UNIQUE, at BIGINT NOT NULL)",
        // Kept apart from players, so that removing a player does not give its address a new try.
        "CREATE TABLE signups (address TEXT NOT NULL, at BIGINT NOT NULL)",
        "CREATE INDEX signups_by_address ON signups (address, at)",
        "CREATE TABLE claims (id TEXT PRIMARY KEY, player TEXT NOT NULL, digest TEXT NOT NULL, body TEXT NOT NULL,"
        " arrived BIGINT NOT NULL, status TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', won INTEGER NOT NULL DEFAULT 0,"
        " score BIGINT NOT NULL DEFAULT 0, steps BIGINT NOT NULL DEFAULT 0, form TEXT NOT NULL DEFAULT '',"
        " boards TEXT NOT NULL DEFAULT '[]', river TEXT, lease_owner TEXT, lease_until BIGINT NOT NULL DEFAULT 0,"
        " done BIGINT, UNIQUE (player, digest))",
        "CREATE INDEX claims_waiting ON claims (status, lease_until, arrived)",
        "CREATE INDEX claims_by_player ON claims (player, arrived)",
        "CREATE INDEX claims_by_river ON claims (river, status)",
        // A game is on the boards once: the first player whose claim of it was confirmed owns it.
        "CREATE TABLE runs (run TEXT PRIMARY KEY, claim TEXT NOT NULL, player TEXT NOT NULL)",
        "CREATE INDEX runs_by_player ON runs (player)",
        // Ranked by one ascending key (won before lost as lost 0 before 1; the score negated), so that
        // the rows before or after a row are one range of the index, read as row values.
        "CREATE TABLE best (board TEXT NOT NULL, player TEXT NOT NULL, claim TEXT NOT NULL, lost INTEGER NOT NULL,"
        " minus_score BIGINT NOT NULL, steps BIGINT NOT NULL, at BIGINT NOT NULL, PRIMARY KEY (board, player))",
        "CREATE INDEX best_ranked ON best (board, lost, minus_score, steps, at, claim)",
        "CREATE INDEX best_by_player ON best (player)",
        // A board's number of rows, so a read of a long board counts nothing.
        "CREATE TABLE boards (board TEXT PRIMARY KEY, players BIGINT NOT NULL)",
        "CREATE TABLE rivers (code TEXT PRIMARY KEY, name TEXT NOT NULL, author TEXT, at BIGINT NOT NULL)",
        "CREATE TABLE votes (code TEXT NOT NULL, player TEXT NOT NULL, PRIMARY KEY (code, player))",
        nullptr,
    },
};

// NULL reads as 0, which the aggregates rely on: MAX or MIN over no rows still returns one row,
// holding NULL. Text that does not start with a number makes std::stoll throw, and a transaction
// body is then rolled back and not retried.
std::int64_t integer(sql::Value const& v) {
  switch (v.kind) {
    case sql::Value::Kind::integer: return v.i;
    // The cast drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2.
    case sql::Value::Kind::real: return static_cast<std::int64_t>(v.r);
    case sql::Value::Kind::text: return v.s.empty() ? 0 : std::stoll(v.s);
    default: return 0;
  }
}

// NULL becomes the empty string; that is how a river whose author is gone ends up with an empty
// author name.
std::string text(sql::Value const& v) {
  switch (v.kind) {
    case sql::Value::Kind::text: return v.s;
    case sql::Value::Kind::integer: return std::to_string(v.i);
    default: return "";
  }
}

// The locale is named outright, so the rules for letters and case do not depend on the process's
// own locale settings. The static is made once and shared by later calls; if making it failed,
// each call throws.
locale_t utf8_ctype() {
  static locale_t const loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (!loc) throw std::runtime_error("the C.UTF-8 locale is missing");
  return loc;
}

// The code points of `s`, or false when it is not UTF-8.
bool decode(std::string_view s, std::u32string& out) {
  // Each step moves on by the length of the sequence just read. On failure `out` keeps the code
  // points decoded so far, so a caller must not use it after false.
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    auto const n = utf8_at(s.substr(i), c);
    if (n == 0) return false;
    out.push_back(c);
    i += n;
  }
  return true;
}

// The reverse of decode: the code point's size picks the number of bytes, six bits going into each
// byte after the first. U+00E9 takes the second branch: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
// Nothing is checked here, so the input must already be valid code points.
std::string encode(std::u32string_view cs) {
  std::string out;
  for (char32_t c : cs) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 63));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 63));
      out += static_cast<char>(0x80 | (c & 63));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 63));
      out += static_cast<char>(0x80 | (c >> 6 & 63));
      out += static_cast<char>(0x80 | (c & 63));
    }
  }
  return out;
}

// The result is a view into `cs`, which must outlive it. Plain spaces (U+0020) are cut and no
// other white space; a string of nothing but spaces gives an empty view.
std::u32string_view trimmed(std::u32string const& cs) {
  std::u32string_view v(cs);
  while (!v.empty() && v.front() == U' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == U' ') v.remove_suffix(1);
  return v;
}

// One transaction's tries: a busy SQLite file or a PostgreSQL serialization failure
// usually clears at once.
constexpr int tries = 40;

}  // namespace

// `code` is written only on success. A byte that no row of the table covers as a lead (80..C1,
// F5..FF) runs off the end of the loop and gives 0.
std::size_t utf8_at(std::string_view s, char32_t& code) {
  // RFC 3629's table of well-formed sequences: for each range of lead bytes, the length and
  // the range its second byte must fall in (which shuts out overlong forms and surrogates);
  // any later byte is 80..BF.
  struct Lead {
    unsigned char first, last;
    std::size_t length;
    unsigned char low, high;
  };
  static Lead const leads[] = {
      {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
      {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
      {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  if (s.empty()) return 0;
  auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  for (auto const& lead : leads) {
    if (byte(0) < lead.first || byte(0) > lead.last) continue;
    // A sequence cut short by the end of the text is refused here, before the loop below would
    // read past it.
    if (s.size() < lead.length) return 0;
    // Keeps the lead byte's payload bits: the mask is 7F for one byte, 1F for two, 0F for three
    // and 07 for four.
    char32_t c = byte(0) & (0xFF >> (lead.length == 1 ? 1 : lead.length + 1));
    for (std::size_t k = 1; k < lead.length; ++k) {
      auto const low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
      if (byte(k) < low || byte(k) > high) return 0;
      // Each later byte adds six bits. E2 82 AC goes from 2 to 0x82 to 0x20AC, the euro sign.
      c = c << 6 | (byte(k) & 0x3F);
    }
    code = c;
    return lead.length;
  }
  return 0;
}

// Wall-clock time rather than a steady clock, because the values are stored and compared across
// restarts and between instances: arrivals, sign-up times and the ends of leases.
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string date_of(std::int64_t ms) { return time_of(ms).substr(0, 10); }

std::string time_of(std::int64_t ms) {
  // Division rounds toward zero, so a time before 1970 with a part second needs one second less.
  // For -1 ms this gives second -1, and the millisecond field below gives 999:
  // 1969-12-31T23:59:59.999Z.
  std::time_t const t = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[80];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(((ms % 1000) + 1000) % 1000));
  return out;
}

std::vector<std::string> daily_dates(std::int64_t ms) {
  constexpr std::int64_t day = 86400000, grace = 2 * 3600000;
  std::vector<std::string> dates{date_of(ms)};
  // The double modulo keeps the time of day between 0 and 86399999 even for a negative `ms`. At
  // 01:30 UTC it is 5400000, below the grace of 7200000, so yesterday's date follows today's; at
  // exactly 02:00 today's stands alone.
  if (((ms % day) + day) % day < grace) dates.push_back(date_of(ms - day));
  return dates;
}

// The string is twice as long as `bytes`: 16 gives the 32 digits of an id, 32 the 64 digits of a
// secret. When the source fails it throws, so no predictable id or secret is handed out.
std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("no random bytes to be had");
  static char const digits[] = "0123456789abcdef";
  std::string out;
  for (auto c : b) out += digits[c >> 4], out += digits[c & 15];
  return out;
}

// Gives 64 lower-case digits. Players' stored secret hashes are looked up by exact match on this
// text, so a change to its form would lock out the players already there.
std::string sha256_hex(std::string_view text) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<unsigned char const*>(text.data()), text.size(), d);
  static char const digits[] = "0123456789abcdef";
  std::string out;
  for (auto c : d) out += digits[c >> 4], out += digits[c & 15];
  return out;
}

// The checks run from the whole text to its single characters, and the first that fails names the
// fault. `out` is filled only when all of them pass.
std::string name_fault(std::string_view raw, Name& out) {
  std::u32string cs;
  if (!decode(raw, cs)) return "name: not UTF-8 text";
  auto const v = trimmed(cs);
  if (v.empty()) return "name: empty";
  // Counted in code points, not bytes: 24 Cyrillic letters fit although they take 48 bytes, while
  // a combining mark written apart counts as one of the 24.
  if (v.size() > 24) return "name: longer than 24 characters";
  auto const loc = utf8_ctype();
  // Looked up once. Where the locale has no such class it is 0, and the test of marks below is
  // then false for each character.
  static wctype_t const combining = wctype_l("combining", loc);
  std::u32string key;
  bool after_letter = false;
  for (char32_t c : v) {
    auto const w = static_cast<wint_t>(c);
    // A mark belongs to the letter before it: a tone over a Vietnamese vowel written
    // apart, a Devanagari vowel sign or virama.
    bool const mark = after_letter && combining && iswctype_l(w, combining, loc);
    // A mark counts as a letter itself, so several may follow one another on the same base. After
    // a space or a digit, a mark passes only if the locale calls it alphabetic on its own.
    bool const letter = iswalpha_l(w, loc) || mark;
    bool const ok = letter || c == U' ' || c == U'-' || c == U'_' || c == U'.' || iswdigit_l(w, loc);
    if (!ok) return "name: only letters, digits, spaces, '-', '_' and '.'";
    after_letter = letter;
    // Lower-cased one code point at a time, so the key has as many characters as the name. "Anna"
    // and "ANNA" share the key "anna", and the unique name_key column lets in one of them.
    key += static_cast<char32_t>(towlower_l(w, loc));
  }
  out.shown = encode(v);
  out.key = encode(key);
  return "";
}

// Looser than a player's name: punctuation and symbols pass. No key is made, since river names
// need not be unique; a river is identified by its code.
std::string river_name_fault(std::string_view raw, std::string& shown) {
  std::u32string cs;
  if (!decode(raw, cs)) return "name: not UTF-8 text";
  auto const v = trimmed(cs);
  if (v.empty()) return "name: empty";
  if (v.size() > 40) return "name: longer than 40 characters";
  for (char32_t c : v)
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029) return "name: holds a control character";
  shown = encode(v);
  return "";
}

// The same order as the best_ranked index and the board queries' ORDER BY, which hold it as lost,
// minus_score, steps, at, claim. Change one and the others must follow, or a player's kept row
// would be picked by a different rule than the board is sorted by. Equal standings give false.
bool better(Standing const& a, Standing const& b) {
  if (a.won != b.won) return a.won;
  if (a.score != b.score) return a.score > b.score;
  if (a.steps != b.steps) return a.steps < b.steps;
  if (a.at != b.at) return a.at < b.at;
  return a.claim < b.claim;
}

// ---------------------------------------------------------------------------------------

Store::Store(std::unique_ptr<sql::Connection> db) : db_(std::move(db)) {}

bool Store::postgres() const { return std::string_view(db_->dialect()) == "postgresql"; }

std::vector<sql::Row> Store::exec(std::string const& statement, std::vector<sql::Value> const& params) {
  return db_->exec(statement, params);
}

// `body` may run up to `tries` times, so anything it changes outside the database must come out
// right when it starts again from the top. A plain return from `body`, early or not, commits; only
// an exception rolls back. Its statements join the transaction by using the same connection, so it
// must not call transaction() itself: the inner COMMIT would end the outer one.
template <class F>
auto Store::transaction(F&& body) -> decltype(body()) {
  for (int attempt = 1;; ++attempt) {
    try {
      // SQLite takes its write lock at once, so two writers never deadlock upgrading a read.
      exec(postgres() ? "BEGIN" : "BEGIN IMMEDIATE");
      // A void result cannot be kept in a variable across the COMMIT, hence the two branches.
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        exec("COMMIT");
        return;
      } else {
        // Held back until COMMIT succeeds. If COMMIT itself fails with an error worth retrying,
        // this result is dropped and the body runs again.
        auto result = body();
        exec("COMMIT");
        return result;
      }
    } catch (sql::Error const& e) {
      try {
        exec("ROLLBACK");
      } catch (sql::Error const&) {
        // No transaction left to roll back (it failed at BEGIN, or the connection is gone).
      }
      // Rethrows the error that stopped the body, not one from the ROLLBACK, which was caught
      // above.
      if (!e.retry || attempt == tries) throw;
      // The wait grows by 5 ms a try and stays at 100 ms from the 20th on. The 39 waits between 40
      // tries come to 1050 + 1900 ms, so a caller may be blocked for about three seconds before
      // the error reaches it, besides the time the statements take.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5 * attempt, 100)));
    } catch (...) {
      // Any other exception, such as random_hex finding no bytes, is undone too but not tried
      // again.
      try {
        exec("ROLLBACK");
      } catch (sql::Error const&) {
      }
      throw;
    }
  }
}

// On a new database MAX gives a single NULL row, read as 0, so the first migration is number 1.
int Store::version() {
  auto const rows = exec("SELECT MAX(version) FROM migrations");
  return rows.empty() ? 0 : static_cast<int>(integer(rows[0][0]));
}

int Store::migrate() {
  // Two instances starting together may both create it: PostgreSQL then fails the second
  // CREATE on its catalogue's unique key, after which the table is there all the same.
  try {
    exec("CREATE TABLE IF NOT EXISTS migrations (version INTEGER PRIMARY KEY, at BIGINT NOT NULL)");
  } catch (sql::Error const&) {
    // Tells the lost race from a real failure: if the table is still not there, this throws as
    // well and startup stops.
    exec("SELECT COUNT(*) FROM migrations");
  }
  // A migration's version is its place in the array plus one, so reordering or removing an entry
  // would renumber those after it.
  int const count = static_cast<int>(sizeof migrations / sizeof migrations[0]);
  // A later board's schema may mean what this one would misread: it is never written to.
  if (auto const found = version(); found > count)
    throw std::runtime_error("the database's schema is version " + std::to_string(found) + ", newer than this board's " +
                             std::to_string(count));
  for (int v = 1; v <= count; ++v) {
    transaction([&] {
      // A second instance waits here until the first commits, then finds the version recorded and
      // skips it. SQLite needs no such lock, as BEGIN IMMEDIATE already makes writers take turns.
      if (postgres()) exec("LOCK TABLE migrations IN EXCLUSIVE MODE");
      // This leaves the lambda, not migrate(): an empty transaction commits and the loop goes on
      // to the next version.
      if (!exec("SELECT version FROM migrations WHERE version = ?", {v}).empty()) return;
      // Stops at the null pointer, so an entry may hold at most 15 statements in its 16 slots. The
      // first entry uses all 15; a longer one needs a wider array.
      for (auto s = migrations[v - 1]; *s; ++s) exec(*s);
      // Recorded in the same transaction as the schema change, so a failure part way leaves
      // neither and the next start runs the whole migration again.
      exec("INSERT INTO migrations (version, at) VALUES (?, ?)", {v, now_ms()});
    });
  }
  return version();
}

// ---------------------------------------------------------------------------------------
// Players

Store::Made Store::add_player(Name const& name, std::string const& address, Limits const& limits, Player& player,
                              std::string& secret, Limited& limited) {
  return transaction([&] {
    auto const now = now_ms(), since = now - 3600000;
    // This mode conflicts with itself and with other writers but not with plain reads. Without it
    // two instances could both count one sign-up below the limit and both insert.
    if (postgres()) exec("LOCK TABLE signups IN SHARE ROW EXCLUSIVE MODE");
    // Dropping the address's sign-ups of an hour ago or more keeps the table small and lets the
    // count below do without a time condition.
    exec("DELETE FROM signups WHERE address = ? AND at <= ?", {address, since});
    auto const seen = exec("SELECT COUNT(*), MIN(at) FROM signups WHERE address = ?", {address});
    if (integer(seen[0][0]) >= limits.players_per_hour) {
      // The wait lasts until the oldest counted sign-up is an hour old, rounded up to whole
      // seconds so that a retry is not too early. With 9500 ms left, (9500 + 999) / 1000 gives 10.
      // The floor of 1 matters when the limit is 0 and MIN finds no row.
      limited.retry_after = std::max<std::int64_t>(1, (integer(seen[0][1]) + 3600000 - now + 999) / 1000);
      return Made::limited;
    }
    // A refused name returns before the sign-up is recorded, so trying another name does not use
    // up the address's allowance.
    if (!exec("SELECT id FROM players WHERE name_key = ?", {name.key}).empty()) return Made::taken_name;
    player = {random_hex(16), name.shown, now};
    // The plain secret leaves through this parameter alone; the table gets its hash, so it cannot
    // be read back later. A retried transaction makes a new id and secret, and the caller is left
    // with the pair that was committed.
    secret = random_hex(32);
    exec("INSERT INTO players (id, name, name_key, secret_hash, at) VALUES (?, ?, ?, ?, ?)",
         {player.id, player.name, name.key, sha256_hex(secret), now});
    exec("INSERT INTO signups (address, at) VALUES (?, ?)", {address, now});
    return Made::made;
  });
}

// Hashes the secret as add_player did and looks it up by the unique secret_hash. An unknown secret
// and a removed player look the same: nullopt.
std::optional<Player> Store::player_by_secret(std::string const& secret) {
  auto const rows = exec("SELECT id, name, at FROM players WHERE secret_hash = ?", {sha256_hex(secret)});
  if (rows.empty()) return std::nullopt;
  return Player{text(rows[0][0]), text(rows[0][1]), integer(rows[0][2])};
}

std::int64_t Store::claims_of(std::string const& player) {
  return integer(exec("SELECT COUNT(*) FROM claims WHERE player = ?", {player})[0][0]);
}

void Store::remove_player(std::string const& player) {
  transaction([&] {
    // The player and their claims go first: a new claim or a verdict being written waits on
    // those rows, and once they are gone neither adds a row the statements below miss.
    exec("DELETE FROM players WHERE id = ?", {player});
    exec("DELETE FROM claims WHERE player = ?", {player});
    // Must run before the rows of `best` are deleted, since it finds the player's boards through
    // them. A player has one row on a board, so taking away 1 keeps the count equal to the rows
    // left.
    exec("UPDATE boards SET players = players - 1 WHERE board IN (SELECT board FROM best WHERE player = ?)", {player});
    exec("DELETE FROM best WHERE player = ?", {player});
    // Frees the games the player owned: with the runs row gone, a later claim of the same game can
    // be accepted.
    exec("DELETE FROM runs WHERE player = ?", {player});
    exec("DELETE FROM votes WHERE player = ?", {player});
    // The river stays, with its code and its plays and votes by others; just its author is
    // cleared.
    exec("UPDATE rivers SET author = NULL WHERE author = ?", {player});
  });
}

// ---------------------------------------------------------------------------------------
// Claims

namespace {

// claim_of reads these columns by position, so the two must change together. The query has to name
// claims `c` and players `p`.
char const* const claim_columns =
    "c.id, c.player, p.name, c.body, c.status, c.reason, c.form, c.boards, c.arrived, c.score, c.steps, c.won";

Claim claim_of(sql::Row const& r) {
  Claim c;
  c.id = text(r[0]);
  c.player = text(r[1]);
  c.player_name = text(r[2]);
  c.body = text(r[3]);
  c.status = text(r[4]);
  c.reason = text(r[5]);
  c.form = text(r[6]);
  c.boards = text(r[7]);
  c.arrived = integer(r[8]);
  c.score = integer(r[9]);
  c.steps = integer(r[10]);
  c.won = integer(r[11]) != 0;
  return c;
}

}  // namespace

std::optional<Claim> Store::add_claim(std::string const& player, std::string const& body, std::string const& digest,
                                      Limits const& limits, Added& how, Limited& limited) {
  return transaction([&]() -> std::optional<Claim> {
    // The player's row is the lock two instances counting the same player's claims queue on;
    // a player removed since the request was signed in takes no claim.
    if (exec(std::string("SELECT id FROM players WHERE id = ?") + (postgres() ? " FOR UPDATE" : ""), {player}).empty()) {
      how = Added::gone;
      return std::nullopt;
    }
    // Looked for before the limit is counted, so sending a claim again returns the stored one,
    // whatever its status, even when the player is over the limit.
    auto const same = exec(std::string("SELECT ") + claim_columns +
                               " FROM claims c JOIN players p ON p.id = c.player WHERE c.player = ? AND c.digest = ?",
                           {player, digest});
    if (!same.empty()) {
      how = Added::same;
      return claim_of(same[0]);
    }
    auto const now = now_ms();
    auto const recent =
        exec("SELECT COUNT(*), MIN(arrived) FROM claims WHERE player = ? AND arrived > ?", {player, now - 60000});
    if (integer(recent[0][0]) >= limits.claims_per_minute) {
      // Seconds until the oldest claim in the window is a minute old, rounded up: if it arrived
      // 45200 ms ago, 14800 ms remain and the answer is 15.
      limited.retry_after = std::max<std::int64_t>(1, (integer(recent[0][1]) + 60000 - now + 999) / 1000);
      how = Added::limited;
      return std::nullopt;
    }
    auto const id = random_hex(16);
    // The other columns take the schema's defaults. A lease_until of 0 is in the past, so a worker
    // can take the claim as soon as this commits.
    exec("INSERT INTO claims (id, player, digest, body, arrived, status) VALUES (?, ?, ?, ?, ?, 'pending')",
         {id, player, digest, body, now});
    how = Added::fresh;
    // Read back through the same columns as an earlier claim, so the caller gets the player's name
    // and the defaults in the same shape either way.
    return claim_of(exec(std::string("SELECT ") + claim_columns +
                             " FROM claims c JOIN players p ON p.id = c.player WHERE c.id = ?",
                         {id})[0]);
  });
}

std::optional<Claim> Store::claim(std::string const& id) {
  auto const rows =
      exec(std::string("SELECT ") + claim_columns + " FROM claims c JOIN players p ON p.id = c.player WHERE c.id = ?",
           {id});
  if (rows.empty()) return std::nullopt;
  return claim_of(rows[0]);
}

std::optional<Claim> Store::lease(std::string const& id, std::string const& owner, std::int64_t until) {
  // An idle worker's look, mostly finding nothing, takes no write lock.
  if (id.empty() && exec("SELECT id FROM claims WHERE status = 'pending' AND lease_until < ? LIMIT 1", {now_ms()}).empty())
    return std::nullopt;
  // The search is made again under the lock, because another worker may have taken the claim since
  // the look above.
  return transaction([&]() -> std::optional<Claim> {
    auto const now = now_ms();
    std::vector<sql::Row> found;
    // PostgreSQL: rows another instance is taking this moment are passed over, not waited for.
    std::string const lock = postgres() ? " FOR UPDATE SKIP LOCKED" : "";
    if (id.empty())
      found = exec("SELECT id, body, arrived FROM claims WHERE status = 'pending' AND lease_until < ?"
                   " ORDER BY arrived LIMIT 1" + lock,
                   {now});
    else
      found = exec("SELECT id, body, arrived FROM claims WHERE id = ? AND status = 'pending' AND lease_until < ?" + lock,
                   {id, now});
    if (found.empty()) return std::nullopt;
    // Only the id, the body and the arrival are filled in; the other fields, the status among
    // them, keep their empty defaults.
    Claim c;
    c.id = text(found[0][0]);
    c.body = text(found[0][1]);
    c.arrived = integer(found[0][2]);
    // A lease that has run out is simply overwritten, which is how a claim left by a stopped
    // worker gets picked up again. The new owner's name then makes finish() turn the earlier
    // worker away.
    exec("UPDATE claims SET lease_owner = ?, lease_until = ? WHERE id = ?", {owner, until, c.id});
    return c;
  });
}

bool Store::finish(std::string const& id, std::string const& owner, Outcome& outcome, std::int64_t at) {
  auto const given = outcome;
  return transaction([&] {
    // Each try starts from the verdict as given, and says what it wrote only if it commits.
    Outcome o = given;
    std::string const lock = postgres() ? " FOR UPDATE" : "";
    // The test is on the owner, not on lease_until: a worker that ran past its time may still
    // write its verdict as long as nobody else has taken the claim. No row also means that the
    // verdict was already written or that the player was removed.
    auto const held =
        exec("SELECT player, arrived FROM claims WHERE id = ? AND status = 'pending' AND lease_owner = ?" + lock,
             {id, owner});
    if (held.empty()) return false;
    auto const player = text(held[0][0]);
    auto const arrived = integer(held[0][1]);
    if (o.status == "accepted") {
      // The first confirmed claim of a game owns it; another player's copy is refused.
      auto const owned = exec("INSERT INTO runs (run, claim, player) VALUES (?, ?, ?) ON CONFLICT (run) DO NOTHING"
                              " RETURNING claim",
                              {o.run, id, player});
      if (owned.empty()) {
        // Reads who owns the game to choose the reason: the player's own earlier claim is named to
        // them, anything else counts as another player's.
        auto const first = exec("SELECT claim, player FROM runs WHERE run = ?", {o.run});
        o.status = "refused";
        if (!first.empty() && text(first[0][1]) == player) {
          o.reason_key = "same_run";
          o.reason = "the same game as your claim " + text(first[0][0]);
        } else {
          o.reason_key = "taken";
          o.reason = "this game was already claimed by another player";
        }
      }
    }
    // Builds the JSON list by hand, giving ["a","b"] for two boards and [] for a verdict that is
    // not accepted. Board names go in unescaped, so they must hold no quote or backslash.
    std::string boards = "[";
    if (o.status == "accepted")
      for (auto const& b : o.boards) boards += (boards.size() > 1 ? ",\"" : "\"") + b + "\"";
    boards += "]";
    // Leaving 'pending' is what closes the claim: lease() no longer finds it and a second finish()
    // returns false. The river is stored for an accepted claim only, and is NULL otherwise.
    exec("UPDATE claims SET status = ?, reason = ?, won = ?, score = ?, steps = ?, form = ?, boards = ?, river = ?,"
         " lease_owner = NULL, lease_until = 0, done = ? WHERE id = ?",
         {o.status, o.reason, o.won ? 1 : 0, o.score, o.steps, o.form, boards,
          o.river.empty() || o.status != "accepted" ? sql::Value() : sql::Value(o.river), at, id});
    outcome = o;
    if (o.status != "accepted") return true;
    for (auto const& board : o.boards) {
      // The last value is when the claim arrived, not `at`, the time of the verdict, so a slow
      // worker does not cost a player a tie.
      std::vector<sql::Value> const row{board, player, id, o.won ? 0 : 1, -o.score, o.steps, arrived};
      auto const added = exec("INSERT INTO best (board, player, claim, lost, minus_score, steps, at)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (board, player) DO NOTHING RETURNING player",
                              row);
      if (!added.empty()) {
        // Counted only when the player is new to the board, which keeps boards.players equal to
        // the board's rows in `best`. The first row on a board also creates its entry here.
        exec("INSERT INTO boards (board, players) VALUES (?, 1) ON CONFLICT (board) DO UPDATE SET players = boards.players + 1",
             {board});
        continue;
      }
      auto const held_row =
          exec("SELECT claim, lost, minus_score, steps, at FROM best WHERE board = ? AND player = ?" + lock, {board, player});
      // Turns the stored ascending key back into a Standing: lost 0 is a win, and minus_score is
      // negated again.
      Standing const was{integer(held_row[0][1]) == 0, -integer(held_row[0][2]), integer(held_row[0][3]),
                         integer(held_row[0][4]), text(held_row[0][0])};
      // A player keeps one row a board, replaced only by a better one. A win with 100 points
      // replaces a loss with 900, since winning is compared before the score. The board's count
      // stays as it is.
      if (better({o.won, o.score, o.steps, arrived, id}, was))
        exec("UPDATE best SET claim = ?, lost = ?, minus_score = ?, steps = ?, at = ? WHERE board = ? AND player = ?",
             {id, o.won ? 0 : 1, -o.score, o.steps, arrived, board, player});
    }
    return true;
  });
}

// Counts claims under a lease too, as they stay 'pending' until their verdict is written.
std::int64_t Store::pending() {
  return integer(exec("SELECT COUNT(*) FROM claims WHERE status = 'pending'")[0][0]);
}

// ---------------------------------------------------------------------------------------
// Boards

bool Store::board_known(std::string const& board) {
  // A board is known from its first accepted claim on. Removing players lowers its count but
  // leaves its entry, so a known board may have a total of 0.
  return !exec("SELECT board FROM boards WHERE board = ?", {board}).empty();
}

std::int64_t Store::board_total(std::string const& board) {
  auto const rows = exec("SELECT players FROM boards WHERE board = ?", {board});
  return rows.empty() ? 0 : integer(rows[0][0]);
}

namespace {

// row_of reads these columns by position. The queries built on this must add their conditions on
// the alias `b`.
char const* const row_columns =
    "SELECT b.player, p.name, b.claim, b.lost, b.minus_score, b.at FROM best b JOIN players p ON p.id = b.player";
// Compared as a whole, left to right, so "less than" means a better place on the board. The
// columns stand in the order of the best_ranked index, which lets such a comparison be one range
// of it.
char const* const key = "(b.lost, b.minus_score, b.steps, b.at, b.claim)";
// Ends with the LIMIT placeholder, so the limit must be the last parameter of a query that uses
// it.
char const* const order = " ORDER BY b.lost, b.minus_score, b.steps, b.at, b.claim LIMIT ?";

Row row_of(sql::Row const& r, std::int64_t rank) {
  return {rank, text(r[0]), text(r[1]), text(r[2]), integer(r[3]) == 0, -integer(r[4]), integer(r[5])};
}

}  // namespace

std::vector<Row> Store::board_rows(std::string const& board, std::int64_t limit) {
  auto const rows = exec(std::string(row_columns) + " WHERE b.board = ?" + order, {board, limit});
  std::vector<Row> out;
  // The rows start at the top of the board, so a row's rank is its place in the result, from 1.
  for (auto const& r : rows) out.push_back(row_of(r, static_cast<std::int64_t>(out.size()) + 1));
  return out;
}

std::optional<std::vector<Row>> Store::board_around(std::string const& board, std::string const& player,
                                                    std::int64_t limit) {
  auto const mine =
      exec("SELECT lost, minus_score, steps, at, claim FROM best WHERE board = ? AND player = ?", {board, player});
  if (mine.empty()) return std::nullopt;
  auto const& m = mine[0];
  // The board and then the five key values, in the order of `key`; the same list serves the count
  // and both range queries.
  std::vector<sql::Value> const at{board, m[0], m[1], m[2], m[3], m[4]};
  // The number of rows strictly ahead of the player's, so the player's rank is this plus 1.
  auto const place = integer(exec(std::string("SELECT COUNT(*) FROM best b WHERE b.board = ? AND ") + key +
                                      " < (?, ?, ?, ?, ?)",
                                  at)[0][0]);
  auto params = at;
  params.emplace_back(limit);
  // Sorted backwards so that LIMIT keeps the rows nearest to the player's rather than the top of
  // the board; they are put in board order again below.
  auto const before = exec(std::string(row_columns) + " WHERE b.board = ? AND " + key + " < (?, ?, ?, ?, ?) ORDER BY"
                               " b.lost DESC, b.minus_score DESC, b.steps DESC, b.at DESC, b.claim DESC LIMIT ?",
                           params);
  // The comparison includes equality, so the first row here is the player's own.
  auto const after =
      exec(std::string(row_columns) + " WHERE b.board = ? AND " + key + " >= (?, ?, ?, ?, ?)" + order,
           params);
  // Half before the player's row, or more where the board ends soon after it.
  auto const n_after = static_cast<std::int64_t>(after.size()), n_before_all = static_cast<std::int64_t>(before.size());
  // With a limit of 10 and only 2 rows from the player's on, max(5, 8) allows 8 before. With a
  // single row before and 10 after, 1 and 9 are shown.
  auto const n_before = std::min(n_before_all, std::max(limit / 2, limit - n_after));
  auto const n_shown_after = std::min(n_after, limit - n_before);
  std::vector<Row> out;
  // The rank of the first row shown: with 20 rows ahead and 5 of them shown, it is 16, and the
  // player's own row comes out as 21.
  auto rank = place - n_before + 1;
  for (auto i = n_before - 1; i >= 0; --i) out.push_back(row_of(before[static_cast<std::size_t>(i)], rank++));
  for (std::int64_t i = 0; i < n_shown_after; ++i) out.push_back(row_of(after[static_cast<std::size_t>(i)], rank++));
  return out;
}

// ---------------------------------------------------------------------------------------
// Rivers

namespace {

// The LEFT JOIN keeps rivers whose author is NULL. Plays and votes are counted at each read, so
// there is no stored total to keep in step, and their aliases are what rivers() sorts by.
char const* const river_columns =
    "r.code, r.name, p.name, r.at,"
    " (SELECT COUNT(*) FROM claims c WHERE c.river = r.code AND c.status = 'accepted') AS plays,"
    " (SELECT COUNT(*) FROM votes v WHERE v.code = r.code) AS votes"
    " FROM rivers r LEFT JOIN players p ON p.id = r.author";

// The columns are not in the order of River's fields: the time is read from position 3 but goes
// last.
River river_of(sql::Row const& r) {
  return {text(r[0]), text(r[1]), text(r[2]), integer(r[4]), integer(r[5]), integer(r[3])};
}

}  // namespace

bool Store::publish(std::string const& code, std::string const& name, std::string const& author, River& river) {
  bool const fresh = transaction([&] {
    return !exec("INSERT INTO rivers (code, name, author, at) VALUES (?, ?, ?, ?) ON CONFLICT (code) DO NOTHING"
                 " RETURNING code",
                 {code, name, author, now_ms()})
                .empty();
  });
  // Reads the stored river, which for a code published before keeps its first name and author
  // rather than those passed in. The row exists in both cases, so the optional holds a value;
  // `this->` is needed because the parameter hides the method.
  river = *this->river(code);
  return fresh;
}

std::optional<River> Store::river(std::string const& code) {
  auto const rows = exec(std::string("SELECT ") + river_columns + " WHERE r.code = ?", {code});
  if (rows.empty()) return std::nullopt;
  return river_of(rows[0]);
}

std::vector<River> Store::rivers(bool top, std::int64_t limit) {
  auto const rows = exec(std::string("SELECT ") + river_columns +
                             (top ? " ORDER BY votes DESC, plays DESC, r.at DESC, r.code" : " ORDER BY r.at DESC, r.code") +
                             " LIMIT ?",
                         {limit});
  std::vector<River> out;
  for (auto const& r : rows) out.push_back(river_of(r));
  return out;
}

bool Store::vote(std::string const& code, std::string const& player) {
  return transaction([&] {
    // The votes table has no foreign key, so without this check a vote for an unknown code would
    // be stored.
    if (exec("SELECT code FROM rivers WHERE code = ?", {code}).empty()) return false;
    // A second vote by the same player changes nothing and still returns true, so a repeated
    // request is harmless.
    exec("INSERT INTO votes (code, player) VALUES (?, ?) ON CONFLICT (code, player) DO NOTHING", {code, player});
    return true;
  });
}

}  // namespace store
