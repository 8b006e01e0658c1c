// The board's schema and every statement it runs: players, claims (with the lease a
// worker holds while it replays one), the runs they own, each player's best row on each
// board, rivers and their votes, and the limits counted from what is stored, so that
// several instances on one database share them. The names' rules and the ranking live
// here too, since the schema's unique keys and orderings are built on them. Nothing here
// knows HTTP or the rules engine.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql.h"

namespace store {

std::int64_t now_ms();
// "YYYY-MM-DD" of a UTC time, and "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string date_of(std::int64_t ms);
std::string time_of(std::int64_t ms);
// The dates whose daily a claim arriving at `ms` may be: its UTC date and, within two
// hours after midnight, the day before.
std::vector<std::string> daily_dates(std::int64_t ms);

// The length of the well-formed UTF-8 sequence at the start of `s` (its code point in
// `code`), or 0 when there is none.
std::size_t utf8_at(std::string_view s, char32_t& code);

// `bytes` random bytes from the system's source, as hex.
std::string random_hex(std::size_t bytes);
std::string sha256_hex(std::string_view text);

// A player's name: 1 to 24 characters once trimmed of spaces, each a letter of any
// script, a digit, a space, '-', '_' or '.'. Empty when `raw` is one; else what is wrong.
struct Name {
  std::string shown;  // trimmed, as the player wrote it
  std::string key;    // without regard to case: what must be unique
};
std::string name_fault(std::string_view raw, Name& out);
// A river's name: 1 to 40 characters once trimmed, none of them a control character.
std::string river_name_fault(std::string_view raw, std::string& shown);

// A row's place on a board: won before lost, then the higher score, then fewer steps,
// then the earlier arrival (then the claim's id, so that no two rows tie).
struct Standing {
  bool won = false;
  std::int64_t score = 0;
  std::int64_t steps = 0;
  std::int64_t at = 0;
  std::string claim;
};
bool better(Standing const& a, Standing const& b);

struct Player {
  std::string id, name;
  std::int64_t at = 0;
};

// A claim as stored. `status` is "pending", "accepted", "refused" or "malformed" (not a
// claim at all: answered 400 when the answer waited for it, shown as refused after).
struct Claim {
  std::string id, player, player_name, body, status, reason, form, boards;  // boards: a JSON list
  std::int64_t arrived = 0, score = 0, steps = 0;
  bool won = false;
};

// What a worker found, to be written back.
struct Outcome {
  std::string status, reason;  // reason: what a player reads, for a refusal
  std::string reason_key;      // the refusal's kind, for the metrics ("impossible", "taken", ...)
  bool won = false;
  std::int64_t score = 0, steps = 0;
  std::string form, run, river;    // run: what names the game (level or river, seed, sky, log)
  std::vector<std::string> boards;  // joined only if accepted
};

struct Row {
  std::int64_t rank = 0;
  std::string player, name, claim;
  bool won = false;
  std::int64_t score = 0, at = 0;
};

struct River {
  std::string code, name, author;  // author: empty once the author is gone
  std::int64_t plays = 0, votes = 0, at = 0;
};

// A limit reached: try again after this many seconds.
struct Limited {
  std::int64_t retry_after = 1;
};

// The limits, each a count within a window, counted from the database.
struct Limits {
  int claims_per_minute = 60;
  int players_per_hour = 30;
};

class Store {
 public:
  explicit Store(std::unique_ptr<sql::Connection> db);
  char const* dialect() const { return db_->dialect(); }

  // Applies the numbered migrations not yet applied, each in its own transaction, and
  // returns the schema's version.
  int migrate();
  int version();

  // Players.
  enum class Made { made, taken_name, limited };
  Made add_player(Name const& name, std::string const& address, Limits const& limits, Player& player,
                  std::string& secret, Limited& limited);
  std::optional<Player> player_by_secret(std::string const& secret);
  std::int64_t claims_of(std::string const& player);
  void remove_player(std::string const& player);

  // Claims. `add_claim` returns the stored claim, `how` saying whether it is new or the
  // player's earlier one (the same claim sent again); nullopt when a limit was reached or
  // the player is gone.
  enum class Added { fresh, same, limited, gone };
  std::optional<Claim> add_claim(std::string const& player, std::string const& body, std::string const& digest,
                                 Limits const& limits, Added& how, Limited& limited);
  std::optional<Claim> claim(std::string const& id);
  // Takes the lease on a pending claim (this one, or the oldest whose lease is free when
  // `id` is empty) for `owner` until `until`; the claim's id and body, or nullopt.
  std::optional<Claim> lease(std::string const& id, std::string const& owner, std::int64_t until);
  // Writes a verdict if `owner` still holds the lease; false when it no longer does. A game
  // another claim owns is refused instead, and `outcome` says so.
  bool finish(std::string const& id, std::string const& owner, Outcome& outcome, std::int64_t at);
  std::int64_t pending();

  // Boards.
  bool board_known(std::string const& board);
  std::int64_t board_total(std::string const& board);
  // The first `limit` rows.
  std::vector<Row> board_rows(std::string const& board, std::int64_t limit);
  // `limit` rows around the player's own, about half of them before it; nullopt when the
  // player has no row on the board.
  std::optional<std::vector<Row>> board_around(std::string const& board, std::string const& player, std::int64_t limit);

  // Rivers: `publish` returns false when the code was published before (that river is
  // returned as it is).
  bool publish(std::string const& code, std::string const& name, std::string const& author, River& river);
  std::optional<River> river(std::string const& code);
  std::vector<River> rivers(bool top, std::int64_t limit);
  bool vote(std::string const& code, std::string const& player);  // false: no such river

 private:
  template <class F>
  auto transaction(F&& body) -> decltype(body());
  std::vector<sql::Row> exec(std::string const& statement, std::vector<sql::Value> const& params = {});
  bool postgres() const;

  std::unique_ptr<sql::Connection> db_;
};

}  // namespace store
