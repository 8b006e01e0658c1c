// The API called as a function, without a socket and without workers (so claims stay
// pending): CORS, bodies read as a script's JSON.parse reads them, credentials, the queue's
// bound, the limits, unknown routes and boards. The claims' verdicts are tested through the
// real binary in test/board/.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>


#include "api.h"
#include "store.h"
#include "test_db.h"

namespace {

using json = nlohmann::json;

// Requests go straight into Board::handle, so a test reads the reply as a plain return value.
// SetUp opens a new Board on the test's own database. The small bounds set there let a handful of
// claims reach the full queue or the minute's limit.
class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BoardOptions o;
    o.db = database_.url();
    // With no workers nothing takes a claim off the queue, so a claim stays pending and the queue
    // only fills. The tests that count places in it depend on this.
    o.workers = 0;
    // Two places against three claims a minute: the third claim on one board meets the full queue
    // (503) before the fourth could meet the limit (429).
    o.queue_max = 2;
    o.claims_per_minute = 3;
    o.wait_ms = 20;
    board_ = std::make_unique<Board>(o);
  }
  void TearDown() override { board_.reset(); }

  // Sends one request as the server would hand it over. The peer is the same for every call, and
  // the flags for an oversized or unreadable body keep their defaults, so a test of those builds
  // its own Request.
  http_core::Reply call(std::string method, std::string target, std::string body = "", std::string secret = "") {
    http_core::Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.body = std::move(body);
    r.peer = "198.51.100.7";
    // An empty secret leaves the header out altogether, which is how the tests ask without a
    // credential.
    if (!secret.empty()) r.authorization = "Bearer " + secret;
    return board_->handle(r);
  }
  static json parsed(http_core::Reply const& r) { return json::parse(r.body); }
  // Registers a player and returns the secret that later calls sign with. The check is an EXPECT
  // because gtest's ASSERT macros need a void function; after a failure the missing field is null
  // and its conversion to text throws, which ends the test. Names must differ within a test, as a
  // taken one is answered 409.
  std::string secret(std::string const& name) {
    auto const r = call("POST", "/v1/players", json{{"name", name}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return parsed(r)["secret"];
  }

  test_db::Database database_;
  // Declared after database_, so it is destroyed first even if TearDown did not run: the board
  // never outlives the database it uses.
  std::unique_ptr<Board> board_;
};

TEST_F(ApiTest, EveryV1AnswerIsForAnyOriginAndAPreflightAllowsTheCredentialAndJson) {
  auto const pre = call("OPTIONS", "/v1/claims");
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(pre.header("Access-Control-Allow-Headers"), "Authorization, Content-Type");
  // The preflight's list of methods is not cut to the route asked for: DELETE is named here
  // although DELETE /v1/claims itself is answered 405.
  EXPECT_NE(pre.header("Access-Control-Allow-Methods").find("DELETE"), std::string::npos);
  for (auto const* target : {"/v1/health", "/v1/nothing", "/v1/boards/endless"})
    EXPECT_EQ(call("GET", target).header("Access-Control-Allow-Origin"), "*") << target;
  // The header belongs to the /v1 routes; /metrics goes without it, and header() gives an empty
  // text for one that is absent.
  EXPECT_EQ(call("GET", "/metrics").header("Access-Control-Allow-Origin"), "");
}

TEST_F(ApiTest, ABodyIsReadAsJsonParseReadsItWithADepthLimit) {
  // 65 lists are one level past the limit of 64. The reply names the depth, not the missing
  // object, so the depth is judged first.
  std::string const deep = std::string(65, '[') + std::string(65, ']');
  // The object is one level and the lists 60 more, 61 in all, which is within the limit.
  std::string const ok_deep = "{\"name\":\"deep\",\"x\":" + std::string(60, '[') + std::string(60, ']') + "}";
  // Odd numbers, lone surrogates and stray bytes pass in fields nobody reads, but a lone surrogate
  // in the name is read and then refused by the name's own rule. Of two equal keys the last
  // counts. Each accepted row needs a name of its own, or it would be a 409. The row with an
  // explicit length of 15 holds 14 characters of JSON and one NUL, which a plain literal would
  // lose.
  struct Case {
    std::string body;
    int status;
    std::string error;  // or the name made
  } const cases[] = {
      {"{\"name\":\"plain\"}", 201, "plain"},
      {" \r\n\t{\"name\":\"spaced\"} \n", 201, "spaced"},
      {"{\"name\":\"big\",\"n\":1e999,\"m\":-1E400}", 201, "big"},
      {"{\"name\":\"first\",\"name\":\"last\"}", 201, "last"},
      {"{\"name\":\"pair\",\"s\":\"\\ud83d\\ude00\"}", 201, "pair"},
      {"{\"name\":\"lone\",\"s\":\"\\ud800 \\udc00\\ud800\"}", 201, "lone"},
      {"{\"name\":\"bytes\",\"s\":\"\xff\xfe\"}", 201, "bytes"},
      {ok_deep, 201, "deep"},
      {"{\"name\":\"\\ud800\"}", 400, "name: only letters, digits, spaces, '-', '_' and '.'"},
      {"{\"name\":\"nul\\u0000\"}", 400, "name: only letters, digits, spaces, '-', '_' and '.'"},
      {deep, 400, "input: nested deeper than 64"},
      {"\xEF\xBB\xBF{\"name\":\"bom\"}", 400, "input: not JSON"},
      {std::string("{\"name\":\"nul\"}\0", 15), 400, "input: not JSON"},
      {"{\"name\":\"trailing\",}", 400, "input: not JSON"},
      {"{'name':'quotes'}", 400, "input: not JSON"},
      {"{\"name\":\"after\"} x", 400, "input: not JSON"},
      {"{\"name\":\"tab\tin\"}", 400, "input: not JSON"},
      {"{\"n\":NaN}", 400, "input: not JSON"},
      {"{\"n\":01}", 400, "input: not JSON"},
      {"", 400, "input: not JSON"},
      {"[\"name\"]", 400, "input: not a JSON object"},
      {"{}", 400, "name: missing"},
      {"{\"name\":7}", 400, "name: not text"},
  };
  for (auto const& c : cases) {
    auto const r = call("POST", "/v1/players", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << " " << r.body;
    auto const j = parsed(r);
    // One column serves both outcomes: the name made on 201, the error text otherwise. A missing
    // key reads as empty and so fails the comparison instead of throwing.
    EXPECT_EQ(j.value(c.status == 201 ? "name" : "error", ""), c.error) << c.body;
  }
}

TEST_F(ApiTest, ABodyPastTheLimitIs413AndASecretIsTheOnlyCredential) {
  http_core::Request big;
  big.method = "POST";
  big.target = "/v1/claims";
  // The flags stand for the oversized body, so no such body has to be built. The request carries
  // no credential either, and still gets 413 and not 401: the size is answered first.
  big.too_large = true;
  big.body_ok = false;
  auto const r = board_->handle(big);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(parsed(r)["error"], "input: longer than 1 MiB");

  auto const s = secret("Linh");
  EXPECT_EQ(s.size(), 64u);
  EXPECT_EQ(parsed(call("GET", "/v1/players/me", "", s))["name"], "Linh");
  for (auto const* wrong : {"", "nope", "0000000000000000000000000000000000000000000000000000000000000000"}) {
    auto const denied = call("GET", "/v1/players/me", "", wrong);
    EXPECT_EQ(denied.status, 401) << wrong;
    EXPECT_EQ(denied.header("WWW-Authenticate"), "Bearer");
  }
  http_core::Request basic;
  basic.method = "POST";
  basic.target = "/v1/claims";
  // The secret is a valid one, so only the scheme can be the cause of the 401.
  basic.authorization = "Basic " + s;
  basic.body = "{}";
  EXPECT_EQ(board_->handle(basic).status, 401);
  // Names are compared without regard to case: LINH collides with the Linh registered above.
  EXPECT_EQ(call("POST", "/v1/players", "{\"name\":\"LINH\"}").status, 409);
}

TEST_F(ApiTest, AGentleRiversClaimIsRefusedWithItsReasonAndNeverStored) {
  auto const s = secret("Gentle");
  // One claim names a level, the other a river and a day. Both get the same reason, so the mode is
  // judged before the river's code, which is no real code here.
  for (auto const* sent : {"{\"mode\":\"gentle\",\"level\":0,\"seed\":1,\"log\":[],\"last\":0}",
                           "{\"mode\":\"gentle\",\"river\":\"x\",\"daily\":\"2027-01-02\",\"seed\":1,\"log\":[],\"last\":0}"}) {
    auto const r = call("POST", "/v1/claims", sent, s);
    EXPECT_EQ(r.status, 422) << sent;
    EXPECT_EQ(parsed(r)["error"], "mode: a gentle river's game goes on no board") << sent;
  }
  EXPECT_EQ(parsed(call("GET", "/v1/players/me", "", s))["claims"], 0);
}

TEST_F(ApiTest, AClaimWithNoFreeWorkerIsPendingAndAFullQueueIs503WithRetryAfter) {
  auto const s = secret("Queue");
  // The extra fields hold a number beyond a double's range and a lone surrogate. Parsing and
  // writing them again would change the text, so they show that the stored claim is the sent one.
  std::string const sent = "{\"level\":0,\"seed\":1,\"log\":[],\"last\":0,\"score\":1e999,\"s\":\"\\ud800\"}";
  auto const first = call("POST", "/v1/claims", sent, s);
  ASSERT_EQ(first.status, 202) << first.body;
  auto const id = parsed(first)["id"].get<std::string>();
  EXPECT_EQ(parsed(first)["status"], "pending");
  // The claim carries a score of its own, and the reply must not pass it on before a replay has
  // given one.
  EXPECT_EQ(parsed(first).count("score"), 0u);
  auto const got = call("GET", "/v1/claims/" + id);
  // Until a worker has confirmed it, the claim is shown as it was sent, byte for byte.
  EXPECT_NE(got.body.find(",\"claim\":" + sent + "}"), std::string::npos) << got.body;
  EXPECT_EQ(got.body.find("{\"at\":"), 0u) << got.body;
  EXPECT_NE(got.body.find("\"player\":\"Queue\""), std::string::npos);
  EXPECT_NE(got.body.find("\"status\":\"pending\""), std::string::npos);
  // This takes the second and last place in the queue, so the next claim finds it full.
  EXPECT_EQ(call("POST", "/v1/claims", "{\"level\":0,\"seed\":2,\"log\":[],\"last\":0}", s).status, 202);
  auto const full = call("POST", "/v1/claims", "{\"level\":0,\"seed\":3,\"log\":[],\"last\":0}", s);
  EXPECT_EQ(full.status, 503);
  EXPECT_EQ(full.header("Retry-After"), "5");
  EXPECT_EQ(call("GET", "/v1/claims/nothing").status, 404);
}

TEST_F(ApiTest, AClaimArrivingWhileTheBoardStopsIsStoredAndLeftPendingForTheNextStart) {
  auto const s = secret("Late");
  // The queue is full, but once stopping nothing is queued here: the claim waits in the database.
  call("POST", "/v1/claims", "{\"level\":0,\"seed\":1,\"log\":[],\"last\":0}", s);
  call("POST", "/v1/claims", "{\"level\":0,\"seed\":2,\"log\":[],\"last\":0}", s);
  board_->stop();
  // This third claim would be a 503 on a running board, as the test above shows. It is still
  // within the three a minute, so 202 can only come from the stop.
  auto const late = call("POST", "/v1/claims", "{\"level\":0,\"seed\":3,\"log\":[],\"last\":0}", s);
  ASSERT_EQ(late.status, 202) << late.body;
  EXPECT_EQ(parsed(call("GET", "/v1/claims/" + parsed(late)["id"].get<std::string>()))["status"], "pending");
}

TEST_F(ApiTest, TheSameClaimTwiceIsOneAndAPlayersClaimsAreLimitedToTheirMinute) {
  auto const s = secret("Often");
  auto const a = parsed(call("POST", "/v1/claims", "{\"level\":1,\"seed\":1,\"log\":[],\"last\":0}", s));
  // Only its place in the text differs: the same claim.
  auto const b = parsed(call("POST", "/v1/claims", "{ \"seed\": 1, \"level\": 1, \"last\": 0, \"log\": [] }", s));
  // The id follows from what the claim says, not from its spacing or the order of its keys.
  EXPECT_EQ(a["id"], b["id"]);
  EXPECT_EQ(call("POST", "/v1/claims", "{\"level\":1,\"seed\":2,\"log\":[],\"last\":0}", s).status, 202);
  board_.reset();  // the queue of two is full; a new instance on the same database counts the same minute
  // queue_max is left at its default this time, so that the queue's bound of two does not answer
  // before the minute's limit does.
  BoardOptions o;
  o.db = database_.url();
  o.workers = 0;
  o.claims_per_minute = 3;
  o.wait_ms = 20;
  board_ = std::make_unique<Board>(o);
  // The third different claim of the minute. Had the repeated one been counted too, this would be
  // the fourth and refused.
  EXPECT_EQ(call("POST", "/v1/claims", "{\"level\":1,\"seed\":3,\"log\":[],\"last\":0}", s).status, 202);
  auto const over = call("POST", "/v1/claims", "{\"level\":1,\"seed\":4,\"log\":[],\"last\":0}", s);
  EXPECT_EQ(over.status, 429);
  auto const wait = std::stoi(over.header("Retry-After"));
  // The wait runs from the player's own claims, not from the clock's minute, so almost all of it
  // is left. The lower bound allows about two seconds for the requests and the new board.
  EXPECT_GE(wait, 58);
  EXPECT_LE(wait, 60);
}

TEST_F(ApiTest, UnknownRoutesAndBoardsAre404AndOtherMethods405) {
  // The rows mark the edges: levels run from 0 to 39 and limit from 1 to 100. A day must exist and
  // be written in full: 2000 is a leap year, being divisible by 400, and 2100 is not. A bad
  // parameter is 400, while an unknown player in around is 404. A vote without a credential is 401
  // even for a river that does not exist.
  struct Case {
    char const* method;
    char const* target;
    int status;
  } const cases[] = {
      {"GET", "/v1/health", 200},
      {"GET", "/v1/boards/endless", 200},
      {"GET", "/v1/boards/level/0", 200},
      {"GET", "/v1/boards/level/39?limit=5", 200},
      {"GET", "/v1/boards/daily/2027-01-02", 200},
      {"GET", "/v1/boards/daily/2024-02-29", 200},
      {"GET", "/v1/boards/level/40", 404},
      {"GET", "/v1/boards/level/-1", 404},
      {"GET", "/v1/boards/level/x", 404},
      {"GET", "/v1/boards/daily/2027-02-29", 404},
      {"GET", "/v1/boards/daily/2000-02-29", 200},
      {"GET", "/v1/boards/daily/2100-02-29", 404},
      {"GET", "/v1/boards/daily/2027-04-31", 404},
      {"GET", "/v1/boards/daily/2027-1-2", 404},
      {"GET", "/v1/boards/weekly", 404},
      {"GET", "/v1/boards", 404},
      {"GET", "/v1/boards/level/1?limit=0", 400},
      {"GET", "/v1/boards/level/1?limit=101", 400},
      {"GET", "/v1/boards/level/1?around=nobody", 404},
      {"GET", "/v1/rivers?sort=top&limit=3", 200},
      {"GET", "/v1/rivers?sort=old", 400},
      {"POST", "/v1/rivers/SVR1-x/vote", 401},
      {"GET", "/v2/health", 404},
      {"GET", "/", 404},
      {"POST", "/v1/health", 405},
      {"DELETE", "/v1/claims", 405},
      {"PUT", "/v1/players/me", 405},
  };
  for (auto const& c : cases) {
    auto const r = call(c.method, c.target);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " " << r.body;
    if (r.status >= 400) {
      EXPECT_TRUE(parsed(r)["error"].is_string()) << r.body;
    }
  }
  // A real day without games is an empty board with status 200, not a 404.
  auto const board = parsed(call("GET", "/v1/boards/daily/2027-01-02"));
  EXPECT_EQ(board["board"], "daily/2027-01-02");
  EXPECT_EQ(board["rows"], json::array());
  EXPECT_EQ(board["total"], 0);
}

TEST_F(ApiTest, MetricsCountRequestsByRouteAndStatusAndShowTheQueue) {
  call("GET", "/v1/health");
  // Level 77 does not exist. It is counted under the shared label unknown and not under its own
  // path, so such requests do not each add a line to the metrics.
  call("GET", "/v1/boards/level/77");
  auto const text = call("GET", "/metrics").body;
  EXPECT_NE(text.find("board_requests_total{route=\"/v1/health\",status=\"200\"}"), std::string::npos) << text;
  EXPECT_NE(text.find("board_requests_total{route=\"/v1/boards/unknown\",status=\"404\"}"), std::string::npos);
  EXPECT_NE(text.find("board_queue_depth"), std::string::npos);
}

}  // namespace
