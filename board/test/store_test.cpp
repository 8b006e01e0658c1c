// The store without a socket: names, dates, migrations, leases, ranking and the limits, on a
// database of each test's own (SQLite, or PostgreSQL when SOLVANE_TEST_DB names a server).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "sql.h"
#include "store.h"
#include "test_db.h"

namespace {

// Gives each test a migrated store on its own database and short ways to make players and
// confirmed claims, so that a test can state its boards in a few lines. A claim goes through
// add_claim, lease and finish in that order, and finish needs the worker that holds the lease.
// Tests that need a second view build another Store from open(), which shares the database but not
// the connection. Names, dates and ranking are tested as plain functions with no database.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<store::Store>(open());
    db_->migrate();
  }
  std::unique_ptr<sql::Connection> open() { return sql::open(database_.url()); }

  store::Player player(std::string const& name) {
    store::Name n;
    EXPECT_EQ(store::name_fault(name, n), "");
    store::Player p;
    std::string secret;
    store::Limited limited;
    EXPECT_EQ(db_->add_player(n, "10.0.0." + std::to_string(++address_), {}, p, secret, limited),
              store::Store::Made::made);
    return p;
  }

  // A claim of `player`, confirmed as `o` (accepted unless it says otherwise) on `boards`.
  std::string confirmed(store::Player const& p, store::Outcome o, std::string const& run = "") {
    // Starts as gone so that a result left unwritten does not pass for fresh.
    auto how = store::Store::Added::gone;
    store::Limited limited;
    // The counter in the body and the random digest make each claim a new one; a repeated digest
    // would return the earlier claim instead.
    auto const c = db_->add_claim(p.id, "{\"n\":" + std::to_string(++claims_) + "}", store::random_hex(8), {}, how,
                                  limited);
    EXPECT_TRUE(c && how == store::Store::Added::fresh);
    // Leased by its id, so another pending claim cannot be taken by mistake; the lease must
    // outlast the finish below.
    EXPECT_TRUE(db_->lease(c->id, "me", store::now_ms() + 30000));
    if (o.status.empty()) o.status = "accepted";
    // A random run keeps two claims from counting as the same game. A test that wants just that
    // passes its own.
    o.run = run.empty() ? store::random_hex(8) : run;
    EXPECT_TRUE(db_->finish(c->id, "me", o, store::now_ms()));
    return c->id;
  }

  // Leaves status and run unset; confirmed fills them in.
  static store::Outcome game(bool won, std::int64_t score, std::int64_t steps, std::vector<std::string> boards) {
    store::Outcome o;
    o.won = won, o.score = score, o.steps = steps, o.boards = std::move(boards);
    return o;
  }

  // Declared before db_ so that the store and its connection are gone before the database is.
  test_db::Database database_;
  std::unique_ptr<store::Store> db_;
  int address_ = 0, claims_ = 0;
};

TEST(Names, ANameIsOneToTwentyFourLettersOfAnyScriptDigitsSpacesAndThreeMarks) {
  // Spaces at the ends are cut off. The length counts letters, not bytes: each ễ takes three
  // bytes, so its row would be far too long by bytes. Marks typed apart from their letter are kept
  // as typed, but each needs a letter to sit on. The last two rows are malformed UTF-8.
  struct Case {
    char const* raw;
    char const* shown;  // nullptr: refused
  } const cases[] = {
      {"Linh", "Linh"},
      {"  Nguyễn Văn A  ", "Nguyễn Văn A"},
      {"Ωμέγα_2.0-β", "Ωμέγα_2.0-β"},
      {"東京タワー", "東京タワー"},
      {"مرحبا", "مرحبا"},
      {"a", "a"},
      {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
      {"abcdefghijklmnopqrstuvwxy", nullptr},
      {"ễễễễễễễễễễễễễễễễễễễễễễễễ", "ễễễễễễễễễễễễễễễễễễễễễễễễ"},
      {"Nguye\u0302\u0303n", "Nguye\u0302\u0303n"},  // its tones written apart
      {"हिन्दी", "हिन्दी"},
      {"ไทย", "ไทย"},
      {"\u0301a", nullptr},  // a mark over nothing
      {"a \u0301", nullptr},
      {"", nullptr},
      {"    ", nullptr},
      {"a<b", nullptr},
      {"tab\there", nullptr},
      {"emoji 😀", nullptr},
      {"semi;colon", nullptr},
      {"line\nbreak", nullptr},
      {"\xC3\x28", nullptr},
      {"\xED\xA0\x80", nullptr},
  };
  for (auto const& c : cases) {
    store::Name n;
    auto const fault = store::name_fault(c.raw, n);
    if (c.shown) {
      EXPECT_EQ(fault, "") << c.raw;
      EXPECT_EQ(n.shown, c.shown) << c.raw;
    } else {
      EXPECT_NE(fault, "") << c.raw;
      // Searching backwards from position 0 can match only at the start, so this checks that the
      // fault begins with its field's name.
      EXPECT_EQ(fault.rfind("name: ", 0), 0u) << fault;
    }
  }
}

TEST(Names, OnlyWellFormedUtf8IsReadAsText) {
  // A length of 0 means refused, and the code is then not looked at. A worked row: E1 BB 85 gives
  // 0x1000 + 0xEC0 + 0x05 = 0x1EC5, which is ễ.
  struct Case {
    char const* bytes;
    std::size_t length;
    char32_t code;
  } const cases[] = {
      {"A", 1, U'A'},          {"\xC3\xA9", 2, U'é'},     {"\xE1\xBB\x85", 3, U'ễ'}, {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\x80", 0, 0},      // overlong
      {"\xE0\x9F\xBF", 0, 0},  // overlong
      {"\xED\xA0\x80", 0, 0},  // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xE1\xBB", 0, 0},      // cut short
      {"\x80", 0, 0},          {"\xFF", 0, 0},
  };
  for (auto const& c : cases) {
    char32_t code = 0;
    EXPECT_EQ(store::utf8_at(c.bytes, code), c.length) << c.bytes;
    if (c.length) {
      EXPECT_EQ(code, c.code) << c.bytes;
    }
  }
}

TEST(Names, NamesAreTheSameWithoutRegardToCaseInAnyScript) {
  // Two names clash when their keys are equal, whatever their shown forms; the key also leaves out
  // the spaces cut from the ends.
  auto const key = [](char const* raw) {
    store::Name n;
    EXPECT_EQ(store::name_fault(raw, n), "") << raw;
    return n.key;
  };
  EXPECT_EQ(key("Nguyễn"), key("NGUYỄN"));
  EXPECT_EQ(key("Ωμέγα"), key("ΩΜΈΓΑ"));
  EXPECT_EQ(key(" linh "), key("LINH"));
  EXPECT_NE(key("linh"), key("linh2"));
}

TEST(Dates, AClaimMayBeTheDayBeforesDailyOnlyWithinTwoHoursAfterMidnight) {
  std::int64_t const midnight = 1798761600000;  // 2027-01-01T00:00:00Z
  EXPECT_EQ(store::time_of(midnight), "2027-01-01T00:00:00.000Z");
  using V = std::vector<std::string>;
  // The day itself comes first, then the day before. The two hours are 7200000 ms with their end
  // left out: 01:59:59.999 still gives both dates, 02:00 only one.
  EXPECT_EQ(store::daily_dates(midnight), (V{"2027-01-01", "2026-12-31"}));
  EXPECT_EQ(store::daily_dates(midnight + 2 * 3600000 - 1), (V{"2027-01-01", "2026-12-31"}));
  EXPECT_EQ(store::daily_dates(midnight + 2 * 3600000), (V{"2027-01-01"}));
  // One millisecond before midnight is still the old day, late in its evening, so it stands alone.
  EXPECT_EQ(store::daily_dates(midnight - 1), (V{"2026-12-31"}));
}

TEST(Ranking, WonBeforeLostThenHigherScoreThenFewerStepsThenEarlier) {
  // Listed best first. The second row beats the third on steps although it came later, and a game
  // won with 500 beats one lost with 5000.
  store::Standing const order[] = {
      {true, 900, 5000, 10, "a"}, {true, 900, 5000, 11, "a"}, {true, 900, 6000, 1, "a"},
      {true, 500, 100, 1, "a"},   {false, 5000, 10, 1, "a"},  {false, 10, 10, 1, "a"},
  };
  // All 36 pairs are tried, both ways round and each row with itself, so better must be a strict
  // order: no row is better than itself, as sorting needs.
  for (std::size_t i = 0; i < std::size(order); ++i)
    for (std::size_t k = 0; k < std::size(order); ++k) EXPECT_EQ(store::better(order[i], order[k]), i < k) << i << " " << k;
}

TEST_F(StoreTest, MigrationsApplyOnceAndASecondStartKeepsWhatIsStored) {
  int const v = db_->version();
  EXPECT_GE(v, 1);
  auto const p = player("Linh");
  store::Store again(open());
  EXPECT_EQ(again.migrate(), v);
  EXPECT_EQ(again.claims_of(p.id), 0);
  store::Name n;
  store::name_fault("LINH", n);
  store::Player q;
  std::string secret;
  store::Limited limited;
  // LINH has the same key as Linh and comes from a new address, so only the name can refuse it.
  // The player made before the second migrate is therefore still there.
  EXPECT_EQ(again.add_player(n, "10.9.9.9", {}, q, secret, limited), store::Store::Made::taken_name);
  // A database a later board has moved on is left alone.
  open()->exec("INSERT INTO migrations (version, at) VALUES (?, 0)", {v + 1});
  EXPECT_THROW(store::Store(open()).migrate(), std::runtime_error);
}

TEST_F(StoreTest, ABoardKeepsEachPlayersBestRowInRankOrder) {
  auto const a = player("A"), b = player("B"), c = player("C"), d = player("D");
  // The highest score of all, but lost: it must end below every won game.
  confirmed(a, game(false, 9000, 100, {"level/3"}));
  auto const b_best = confirmed(b, game(true, 800, 7000, {"level/3"}));
  confirmed(b, game(true, 700, 100, {"level/3"}));  // worse: the earlier row stays
  confirmed(c, game(true, 800, 7000, {"level/3"}));  // a tie but for arriving later
  confirmed(d, game(true, 100, 7000, {"level/3"}));
  auto const d_best = confirmed(d, game(true, 800, 6999, {"level/3"}));  // better: replaces
  auto const rows = db_->board_rows("level/3", 100);
  // Six confirmed claims of four players make four rows, one for each player.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(db_->board_total("level/3"), 4);
  std::vector<std::string> names;
  for (auto const& r : rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"D", "B", "C", "A"}));
  EXPECT_EQ(rows[0].claim, d_best);
  EXPECT_EQ(rows[1].claim, b_best);
  EXPECT_EQ(rows[3].rank, 4);
  // The optional is read without a check, so p must have a row on level/3.
  auto const around = [&](store::Player const& p, std::int64_t limit) {
    std::vector<std::pair<std::int64_t, std::string>> got;
    auto const rows = db_->board_around("level/3", p.id, limit);
    for (auto const& r : *rows) got.emplace_back(r.rank, r.name);
    return got;
  };
  using Ranked = std::vector<std::pair<std::int64_t, std::string>>;
  // The window holds limit rows and always the player's own. It slides at the ends to stay full:
  // the first of four with limit 3 gets ranks 1 to 3, the last gets 2 to 4.
  EXPECT_EQ(around(c, 2), (Ranked{{2, "B"}, {3, "C"}}));
  EXPECT_EQ(around(c, 3), (Ranked{{2, "B"}, {3, "C"}, {4, "A"}}));
  EXPECT_EQ(around(d, 3), (Ranked{{1, "D"}, {2, "B"}, {3, "C"}}));
  EXPECT_EQ(around(a, 3), (Ranked{{2, "B"}, {3, "C"}, {4, "A"}}));
  EXPECT_EQ(around(a, 1), (Ranked{{4, "A"}}));
  // A player with no row on the board gets an empty optional, not an empty list.
  EXPECT_FALSE(db_->board_around("level/4", c.id, 10));
  EXPECT_FALSE(db_->board_known("level/4"));
}

TEST_F(StoreTest, AGameConfirmedForOnePlayerIsRefusedToAnother) {
  auto const a = player("A"), b = player("B");
  confirmed(a, game(true, 800, 100, {"level/1"}), "run-1");
  // finish still returns true here, as confirmed expects, so the refusal shows only in the board's
  // total. The first player's own repeat adds no row either.
  confirmed(b, game(true, 800, 100, {"level/1"}), "run-1");
  confirmed(a, game(true, 800, 100, {"level/1"}), "run-1");
  EXPECT_EQ(db_->board_total("level/1"), 1);
  auto const rows = db_->board_rows("level/1", 10);
  EXPECT_EQ(rows[0].name, "A");
}

TEST_F(StoreTest, ALeasedClaimIsTakenByNoOtherWorkerUntilTheLeaseRunsOut) {
  auto const a = player("A");
  auto how = store::Store::Added::gone;
  store::Limited limited;
  auto const c = db_->add_claim(a.id, "{}", "d1", {}, how, limited);
  EXPECT_EQ(db_->pending(), 1);
  // An empty id takes whichever pending claim is free; a given id asks for that one. Both ways
  // must fail while the lease runs, and those two checks have to come within its 100 ms.
  ASSERT_TRUE(db_->lease("", "one", store::now_ms() + 100));
  EXPECT_FALSE(db_->lease("", "two", store::now_ms() + 60000));
  EXPECT_FALSE(db_->lease(c->id, "two", store::now_ms() + 60000));
  // The first worker's instance died mid-replay: once its lease is over, another takes it.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  auto const taken = db_->lease("", "two", store::now_ms() + 60000);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->id, c->id);
  auto o = game(true, 1, 1, {});
  o.status = "accepted";
  o.run = "r";
  // The first worker comes back late. Its result is refused because the lease is now the second's,
  // so one claim is not finished twice.
  EXPECT_FALSE(db_->finish(c->id, "one", o, store::now_ms()));
  EXPECT_TRUE(db_->finish(c->id, "two", o, store::now_ms()));
  EXPECT_EQ(db_->pending(), 0);
  EXPECT_EQ(db_->claim(c->id)->status, "accepted");
}

TEST_F(StoreTest, TheSameClaimTwiceIsOneClaimAndALimitCountsTheMinute) {
  auto const a = player("A");
  // The first number bounds a player's claims in a minute, the second an address's new players in
  // an hour.
  store::Limits const two{2, 30};
  using Added = store::Store::Added;
  auto how = Added::gone;
  store::Limited limited;
  auto const first = db_->add_claim(a.id, "{}", "same", two, how, limited);
  EXPECT_EQ(how, Added::fresh);
  // A repeat costs nothing against the limit: after it, other is still taken as the second claim
  // and only third goes over.
  auto const again = db_->add_claim(a.id, "{}", "same", two, how, limited);
  EXPECT_EQ(how, Added::same);
  EXPECT_EQ(again->id, first->id);
  EXPECT_TRUE(db_->add_claim(a.id, "{}", "other", two, how, limited));
  EXPECT_FALSE(db_->add_claim(a.id, "{}", "third", two, how, limited));
  EXPECT_EQ(how, Added::limited);
  // The oldest claim was made just now, so almost the whole minute is left; 59 allows for the time
  // the test itself takes.
  EXPECT_GE(limited.retry_after, 59);
  EXPECT_LE(limited.retry_after, 60);
  // The limit is counted from the database: another connection sees the same count.
  store::Store other(open());
  EXPECT_FALSE(other.add_claim(a.id, "{}", "fourth", two, how, limited));
  EXPECT_EQ(how, Added::limited);
  // A player removed after signing in takes no claim.
  db_->remove_player(a.id);
  EXPECT_FALSE(other.add_claim(a.id, "{}", "fifth", two, how, limited));
  // A missing player is reported as gone, not as limited, so the caller can tell the two apart.
  EXPECT_EQ(how, Added::gone);
}

TEST_F(StoreTest, AnAddressMakesAtMostItsPlayersInAnHour) {
  store::Limits const two{60, 2};
  store::Player p;
  std::string secret;
  store::Limited limited;
  std::string const names[] = {"One", "Two", "Three"};
  store::Store::Made made[3];
  for (int i = 0; i < 3; ++i) {
    store::Name n;
    store::name_fault(names[i], n);
    made[i] = db_->add_player(n, "192.0.2.1", two, p, secret, limited);
  }
  EXPECT_EQ(made[1], store::Store::Made::made);
  EXPECT_EQ(made[2], store::Store::Made::limited);
  // The first player was made a moment ago, so nearly all of the 3600 seconds remain.
  EXPECT_GE(limited.retry_after, 3599);
  // Removing a player gives the address no new try.
  db_->remove_player(p.id);
  store::Name n;
  store::name_fault("Four", n);
  // One of the two players is gone, yet the address is still refused: the limit counts players
  // made, not players left.
  EXPECT_EQ(db_->add_player(n, "192.0.2.1", two, p, secret, limited), store::Store::Made::limited);
  // The same name passes from another address, so the refused try did not reserve it.
  EXPECT_EQ(db_->add_player(n, "192.0.2.2", two, p, secret, limited), store::Store::Made::made);
  EXPECT_EQ(secret.size(), 64u);
  // The secret handed out once at creation is what finds the player again.
  EXPECT_EQ(db_->player_by_secret(secret)->id, p.id);
}

TEST_F(StoreTest, RemovingAPlayerTakesTheirRowsOffEveryBoardAndTheirNameOffTheirRivers) {
  auto const a = player("A"), b = player("B");
  // One claim stands on two boards, so removing the player has to clear both, including the one
  // where no other player is left.
  confirmed(a, game(true, 5, 5, {"level/2", "daily/2027-01-01"}));
  confirmed(b, game(true, 4, 5, {"level/2"}));
  store::River r;
  EXPECT_TRUE(db_->publish("SVR1-x", "Sông", a.id, r));
  EXPECT_EQ(r.author, "A");
  EXPECT_TRUE(db_->vote("SVR1-x", a.id));
  db_->remove_player(a.id);
  EXPECT_EQ(db_->board_total("level/2"), 1);
  EXPECT_EQ(db_->board_total("daily/2027-01-01"), 0);
  EXPECT_EQ(db_->board_rows("level/2", 10)[0].name, "B");
  EXPECT_EQ(db_->claims_of(a.id), 0);
  auto const kept = db_->river("SVR1-x");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->author, "");
  // The only vote was the removed player's, and it goes with them, while the river itself stays.
  EXPECT_EQ(kept->votes, 0);
  // The river is already there, so publish returns false and fills r with the stored one, under
  // its first name.
  EXPECT_FALSE(db_->publish("SVR1-x", "Other", b.id, r));
  EXPECT_EQ(r.name, "Sông");
}

}  // namespace
