// The claims' way without a socket: which boards a verdict joins, and the workers taking
// what an earlier start or a dead instance left pending (its lease run out), with real
// engines, on a database of each test's own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "api.h"
#include "claims.h"
#include "store.h"
#include "test_db.h"

namespace {

using json = nlohmann::json;
using Boards = std::vector<std::string>;

// A won game's verdict made by hand, so that outcome_of can be tested without an engine. The score
// and the total differ on purpose: a test can tell which one the boards rank. The mode decides
// which of level and river is set and which form goes with it.
Verdict game(std::string mode, bool practice = false) {
  Verdict v;
  v.kind = Verdict::Kind::game;
  v.won = true;
  v.score = 900;
  v.total = 1200;
  v.steps = 5000;
  v.mode = mode;
  v.practice = practice;
  // The comma joins both assignments into one statement, so the if governs the form as well as the
  // level.
  if (mode == "level") v.level = 7, v.form = R"({"level":7,"seed":3,"log":[],"last":9})";
  if (mode == "river") v.river = "SVR1-abc", v.form = R"({"river":"SVR1-abc","seed":3,"log":[],"last":9})";
  if (mode == "endless") v.level = 2, v.form = R"({"mode":"endless","level":2,"seed":3,"log":[],"last":9})";
  return v;
}

TEST(Outcome, AGameJoinsItsLevelRiverOrEndlessBoardAndTheDailyItIsUnlessMarkedPractice) {
  auto const only = [](std::string d) { return [d](std::string const& date) { return date == d; }; };
  auto const never = [](std::string const&) { return false; };
  // Two days are offered because a game of yesterday's daily can arrive just after midnight; the
  // check picks the one that fits.
  Boards const days{"2027-01-02", "2027-01-01"};
  struct Case {
    char const* what;
    Verdict v;
    std::function<bool(std::string const&)> daily;
    Boards boards;
  } const cases[] = {
      {"a level game", game("level"), never, {"level/7"}},
      {"the day's daily", game("level"), only("2027-01-02"), {"daily/2027-01-02", "level/7"}},
      {"the day before's, just after midnight", game("level"), only("2027-01-01"), {"daily/2027-01-01", "level/7"}},
      {"a daily marked practice", game("level", true), only("2027-01-02"), {"level/7"}},
      {"a drawn river that is the daily", game("river"), only("2027-01-02"), {"daily/2027-01-02", "river/SVR1-abc"}},
      {"an endless game", game("endless"), never, {"endless"}},
  };
  for (auto const& c : cases) {
    auto const o = outcome_of(c.v, days, c.daily);
    EXPECT_EQ(o.status, "accepted") << c.what;
    // The order counts in this comparison: the daily board comes before the level's or river's.
    EXPECT_EQ(o.boards, c.boards) << c.what;
    EXPECT_EQ(o.score, 1200) << c.what << ": boards rank the total";
  }
  EXPECT_EQ(outcome_of(game("river"), days, never).river, "SVR1-abc");
}

// run is what tells two games apart. The first form of b differs from a only in its last step and
// its marks, and gives the same run; the second goes back to a's last step and changes the seed,
// and gives another.
TEST(Outcome, ACopyIsTheSameGameWhateverItsDailyAndPracticeMarksOrLastStep) {
  auto a = game("river"), b = game("river");
  b.form = R"({"river":"SVR1-abc","seed":3,"log":[],"last":99999,"daily":"2027-01-02","practice":true})";
  auto const never = [](std::string const&) { return false; };
  EXPECT_EQ(outcome_of(a, {}, never).run, outcome_of(b, {}, never).run);
  b.form = R"({"river":"SVR1-abc","seed":4,"log":[],"last":9})";
  EXPECT_NE(outcome_of(a, {}, never).run, outcome_of(b, {}, never).run);
}

// An impossible game gets a fixed sentence, a malformed claim passes the engine's message on
// unchanged, and a failed replay puts its own words before it.
TEST(Outcome, RefusalsSayWhyInWordsAPlayerReads) {
  auto const never = [](std::string const&) { return false; };
  Verdict v;
  v.kind = Verdict::Kind::impossible;
  auto o = outcome_of(v, {}, never);
  EXPECT_EQ(o.status, "refused");
  EXPECT_EQ(o.reason, "a log that no real game could have written");
  EXPECT_TRUE(o.boards.empty());
  v.kind = Verdict::Kind::malformed;
  v.message = "seed: missing";
  o = outcome_of(v, {}, never);
  EXPECT_EQ(o.status, "malformed");
  EXPECT_EQ(o.reason, "seed: missing");
  v.kind = Verdict::Kind::failed;
  v.message = "cut off after 10 s";
  EXPECT_EQ(outcome_of(v, {}, never).reason, "the game could not be replayed: cut off after 10 s");
}

// Plays a restart: pending() runs a first board without workers and destroys it, then the test
// opens a second board on the same database. Only what was stored passes from one to the other.
class Leftovers : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.db = database_.url();
    options_.wait_ms = 20;
  }

  // Claims posted to a board with no workers: stored, pending.
  std::vector<std::string> pending(int n) {
    // A copy, so that the zero workers stay with this board and the test sets its own number in
    // options_ afterwards.
    auto o = options_;
    o.workers = 0;
    Board board(o);
    auto r = call(board, "POST", "/v1/players", R"({"name":"Left"})");
    auto const secret = json::parse(r.body)["secret"].get<std::string>();
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) {
      // The level changes with i because the same claim sent twice is stored once; with equal
      // claims the ids would repeat.
      r = call(board, "POST", "/v1/claims", json{{"level", i}, {"seed", 5}, {"log", json::array()}, {"last", 120}}.dump(),
               secret);
      EXPECT_EQ(r.status, 202) << r.body;
      ids.push_back(json::parse(r.body)["id"]);
    }
    return ids;
  }
  static http_core::Reply call(Board& board, std::string method, std::string target, std::string body = "",
                               std::string secret = "") {
    http_core::Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.body = std::move(body);
    if (!secret.empty()) r.authorization = "Bearer " + secret;
    return board.handle(r);
  }
  static std::string status(Board& board, std::string const& id) {
    return json::parse(call(board, "GET", "/v1/claims/" + id).body)["status"];
  }
  // Waits up to `seconds` for every claim to be judged.
  static bool judged(Board& board, std::vector<std::string> const& ids, double seconds) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      bool all = true;
      // Once one claim is found pending the rest are not asked for in this round. Any verdict
      // counts as judged, a refusal too, so the tests check the status themselves afterwards.
      for (auto const& id : ids) all = all && status(board, id) != "pending";
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  test_db::Database database_;
  BoardOptions options_;
};

TEST_F(Leftovers, ClaimsLeftPendingByAnEarlierStartAreConfirmedByTheNext) {
  auto const ids = pending(3);
  options_.workers = 1;
  Board board(options_);
  ASSERT_TRUE(judged(board, ids, 10));
  for (auto const& id : ids) {
    auto const c = json::parse(call(board, "GET", "/v1/claims/" + id).body);
    EXPECT_EQ(c["status"], "accepted") << c.dump();
    // Accepted means that the replay bears the claim out, not that the game was won: an empty log
    // over 120 steps is a real game without a win.
    EXPECT_EQ(c["won"], false);
  }
}

TEST_F(Leftovers, AClaimLeasedByAnInstanceThatDiedIsFinishedByAnotherOnceTheLeaseRunsOut) {
  auto const ids = pending(1);
  // An instance took it and died mid-replay: its lease runs out in 1.5 s.
  store::Store db(sql::open(options_.db));
  // The lease has to be taken before the second board opens, or its worker could have the claim
  // first.
  ASSERT_TRUE(db.lease(ids[0], "dead", store::now_ms() + 1500));
  options_.workers = 1;
  Board board(options_);
  // At 700 ms the lease still has about 800 ms to run, so the claim must be pending although a
  // worker is free. The ten seconds below cover the rest of the lease and the replay.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(status(board, ids[0]), "pending");
  ASSERT_TRUE(judged(board, ids, 10));
  EXPECT_EQ(status(board, ids[0]), "accepted");
}

}  // namespace
