// The board's rules engine against tools/verify under node: bot games the rules play at test
// time (board/engine/bot_claims.mjs), claims made malformed or impossible from them, the
// daily river as node's rules draw it, claims that try to leave state for the next one, and
// the time limit of a replay. Runs node and tools/verify; touches nothing outside a temporary
// folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"

namespace {

std::string const root = SOLVANE_ROOT;

struct Outcome {
  int status;
  std::string out, err;
};

std::string slurp(std::string const& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/engine-test-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
    dir_ = name;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string file(std::string const& name, std::string const& text) const {
    std::string const path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Runs a shell command with standard output and error caught in files.
  Outcome run(std::string const& command, std::string const& tag) const {
    std::string const out = dir_ + "/" + tag + ".out", err = dir_ + "/" + tag + ".err";
    int const rc = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, trimmed(slurp(out)), trimmed(slurp(err))};
  }

 private:
  std::string dir_;
};

Scratch const& scratch() {
  static Scratch const s;
  return s;
}

// node's answer to `code` run after the rules, loaded as the project's tests load them.
std::string node_rules(std::string const& code) {
  std::string const file = scratch().file("snippet.mjs",
      "import { loadRules } from '" + root + "/test/lib/engines.mjs';\nconst SV = await loadRules();\n" + code);
  Outcome const r = scratch().run("node '" + file + "'", "snippet");
  if (r.status != 0) throw std::runtime_error("node: " + r.err);
  return r.out;
}

struct Case {
  std::string name, claim;
};

// The bot games, one claim text each, in the generator's order.
std::vector<Case> const& bot_games() {
  static std::vector<Case> const games = [] {
    Outcome const r = scratch().run("node '" + root + "/board/engine/bot_claims.mjs' test", "games");
    if (r.status != 0) throw std::runtime_error("bot_claims: " + r.err);
    std::vector<Case> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      auto const tab = line.find('\t');
      out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return out;
  }();
  return games;
}

std::string game(std::string const& name) {
  for (auto const& g : bot_games()) if (g.name == name) return g.claim;
  throw std::runtime_error("no bot game " + name);
}

// `claim` with `field`'s JSON text replaced (or added), by the rules' own JSON under node.
std::string with(std::string const& claim, std::string const& js_edit) {
  std::string const file = scratch().file("edit.json", claim);
  return node_rules("import { readFileSync } from 'node:fs';\nconst c = JSON.parse(readFileSync('" + file +
                    "', 'utf8'));\n" + js_edit + "\nprocess.stdout.write(JSON.stringify(c));");
}

// The fields of tools/verify's result line.
struct Record {
  bool won;
  std::int64_t score, steps, total;
  double seconds;
};

Record record_of(std::string const& line) {
  std::smatch m;
  static std::regex const re(R"(^\{"thang":(true|false),"diem":(-?\d+),"nhip":(\d+),"giay":([-0-9.eE+]+),"total":(-?\d+)\}$)");
  if (!std::regex_match(line, m, re)) throw std::runtime_error("not a result record: " + line);
  return {m[1] == "true", std::stoll(m[2]), std::stoll(m[3]), std::stoll(m[5]), std::strtod(m[4].str().c_str(), nullptr)};
}

std::string kind_name(Verdict::Kind k) {
  switch (k) {
    case Verdict::Kind::malformed: return "malformed";
    case Verdict::Kind::impossible: return "impossible";
    case Verdict::Kind::game: return "game";
    case Verdict::Kind::failed: return "failed";
  }
  return "?";
}

// Everything a verdict says, as one line, to compare verdicts whole.
std::string said(Verdict const& v) {
  char seconds[40];
  std::snprintf(seconds, sizeof seconds, "%.17g", v.seconds);
  return kind_name(v.kind) + " " + v.message + " won=" + std::to_string(v.won) + " score=" +
         std::to_string(v.score) + " total=" + std::to_string(v.total) + " steps=" + std::to_string(v.steps) +
         " seconds=" + seconds + " mode=" + v.mode + " level=" + std::to_string(v.level) + " river=" + v.river +
         " practice=" + std::to_string(v.practice) + " form=" + v.form;
}

void expect_as_verify(Verdict const& v, Outcome const& r, std::string const& what) {
  SCOPED_TRACE(what);
  switch (r.status) {
    case 0:
    case 1: {
      ASSERT_EQ(kind_name(v.kind), "game") << v.message;
      Record const want = record_of(r.out);
      EXPECT_EQ(v.won, want.won);
      EXPECT_EQ(v.won, r.status == 0);
      EXPECT_EQ(v.score, want.score);
      EXPECT_EQ(v.steps, want.steps);
      EXPECT_EQ(v.total, want.total);
      EXPECT_EQ(v.seconds, want.seconds);
      break;
    }
    case 2:
      EXPECT_EQ(kind_name(v.kind), "impossible");
      EXPECT_EQ(r.out, "null");
      break;
    case 3:
      EXPECT_EQ(kind_name(v.kind), "malformed");
      EXPECT_EQ("verify: " + v.message, r.err);
      break;
    case 4:
      EXPECT_EQ(kind_name(v.kind), "failed");
      EXPECT_EQ("verify: " + v.message, r.err);
      break;
    default:
      FAIL() << "tools/verify exited " << r.status << ": " << r.err;
  }
}

// Claims of every kind: the bot games and claims made from them that no real game wrote or
// that are not claims at all, in the verifier's own cases and the bytes of a transport.
std::vector<Case> verify_cases() {
  std::vector<Case> cases = bot_games();
  std::string const won = game("a won game of level 0");
  auto add = [&](std::string name, std::string claim) { cases.push_back({std::move(name), std::move(claim)}); };
  add("a shot in the cool-down", with(won, "const i = c.log.findIndex((e, i) => i > 3 && e.length === 2); c.log.splice(i, 0, [c.log[i - 1][0] + 1, 0]);"));
  add("an entry after the last step", with(won, "c.log.push([c.last + 1, 0]);"));
  add("an entry before the one ahead of it", with(won, "c.log[5][0] = c.log[4][0] - 1;"));
  add("a game cut short of its log", with(won, "c.last = c.log[9][0] - 1; c.log = c.log.slice(0, 10);"));
  add("not JSON", R"({"level": 0,)");
  add("empty input", "");
  add("a list", "[1, 2]");
  add("no level", with(won, "delete c.level;"));
  add("a level of 40", with(won, "c.level = 40;"));
  add("a level as text", with(won, "c.level = '3';"));
  add("a seed as text", with(won, "c.seed = '4242';"));
  add("an infinite seed", R"({"level":0,"seed":1e999,"log":[],"last":10})");
  add("a log that is not a list", with(won, "c.log = { 0: [1] };"));
  add("an entry of three", with(won, "c.log[0] = [300, 1, 2];"));
  add("a fractional angle", with(won, "c.log[1] = [c.log[1][0], 1.5];"));
  add("a last step beyond two hours", with(won, "c.last = 864001;"));
  add("a log longer than the last step allows", R"({"level":0,"seed":1,"log":[[5],[5],[5]],"last":1})");
  add("a sky of 4", with(won, "c.sky = 4;"));
  add("a mode that is not one", with(won, "c.mode = 'daily';"));
  add("the endless game's log read as a plain level's", with(game("an endless game on the rivers of level 12"), "delete c.mode;"));
  add("a river with a level", with(game("a game of a drawn river under its own sky"), "c.level = 0;"));
  add("a river code that is not one", with(won, "delete c.level; c.river = 'hello';"));
  add("a river code of a later version", with(won, "delete c.level; c.river = 'SVR9-AAAA';"));
  add("a damaged river code", with(game("a game of a drawn river under its own sky"), "c.river = c.river.slice(0, -3) + 'AAA';"));
  add("a river code as a number", with(won, "delete c.level; c.river = 7;"));
  // Codes whose check holds but whose name is no UTF-8, as the decoder's tests craft them.
  std::string const crafted = "const { withNameBytes } = await import('" + root + "/test/rules/fixtures/crafted-codes.mjs');\n"
                              "delete c.level; c.log = []; c.last = 600;\n";
  add("a river named past U+10FFFF", with(won, crafted + "c.river = withNameBytes(SV.riverCode(SV.blankRiver()), [0xF4, 0x90, 0x80, 0x80]);"));
  add("a river named with a lone surrogate", with(won, crafted + "c.river = withNameBytes(SV.riverCode(SV.blankRiver()), [0xED, 0xA0, 0x80]);"));
  add("a river named in four-byte letters", with(won, crafted + "c.river = withNameBytes(SV.riverCode(SV.blankRiver()), [0xF0, 0x9F, 0x8F, 0xAE]);"));
  std::string const deep = std::string(200000, '[') + std::string(200000, ']');
  add("lists nested 200,000 deep", deep);
  add("a log nested 200,000 deep", R"({"level":0,"seed":1,"last":10,"log":)" + deep + "}");
  std::string const tail = won.substr(0, won.size() - 1);
  add("a NUL byte after the claim", won + std::string(1, '\0') + "junk");
  add("a byte order mark before the claim", "\xEF\xBB\xBF" + won);
  add("bytes that are not UTF-8 in a field the rules do not read", tail + ",\"note\":\"\xC3\x28\xF0\x9F\x98\xFF\xED\xA0\x80\"}");
  add("a name with letters beyond the first plane", tail + ",\"note\":\"\xF0\x9F\x8F\xAE\"}");
  return cases;
}

TEST(Engine, GivesTheVerdictsOfToolsVerifyUnderNodeOnTheSameClaims) {
  auto const cases = verify_cases();
  ASSERT_GE(bot_games().size(), 9u);
  std::vector<std::future<Outcome>> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string const file = scratch().file("case" + std::to_string(i) + ".json", cases[i].claim);
    runs.push_back(std::async(std::launch::async, [file, i] {
      return scratch().run("'" + root + "/tools/verify' '" + file + "'", "verify" + std::to_string(i));
    }));
    // Two verifiers at a time: the machine is shared.
    if (i % 2 == 1) runs[i - 1].wait();
  }
  Engine engine;
  std::set<int> statuses;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Outcome const r = runs[i].get();
    statuses.insert(r.status);
    expect_as_verify(engine.check(cases[i].claim), r, cases[i].name);
  }
  EXPECT_EQ(statuses, (std::set<int>{0, 1, 2, 3}));
}

TEST(Engine, NamesTheClaimByItsFormAndDropsFieldsTheRulesDoNotRead) {
  Engine engine;
  std::string const lost = game("a lost game of level 33");
  Verdict const v = engine.check(with(lost, "c.score = 999999; c.thang = true; c.total = 999999;"));
  ASSERT_EQ(kind_name(v.kind), "game") << v.message;
  EXPECT_FALSE(v.practice);
  EXPECT_FALSE(v.won);
  EXPECT_EQ(v.total, v.score);
  EXPECT_EQ(v.mode, "level");
  EXPECT_EQ(v.level, 33);
  EXPECT_EQ(v.river, "");
  // The form is the claim as the rules' claim form gives it, under node.
  std::string const file = scratch().file("lost.json", lost);
  EXPECT_EQ(v.form, node_rules("import { readFileSync } from 'node:fs';\nprocess.stdout.write(JSON.stringify(SV.claimForm(JSON.parse(readFileSync('" + file + "', 'utf8')))));"));
  EXPECT_EQ(engine.check(v.form).form, v.form);
  // Practice marks only a daily river's later tries; the rules refuse it anywhere else.
  EXPECT_EQ(kind_name(engine.check(with(lost, "c.practice = true;")).kind), "malformed");

  Verdict const river = engine.check(game("a game of a drawn river under its own sky"));
  ASSERT_EQ(kind_name(river.kind), "game") << river.message;
  EXPECT_EQ(river.mode, "river");
  EXPECT_EQ(river.level, -1);
  EXPECT_EQ(river.river.rfind("SVR1-", 0), 0u);

  Verdict const endless = engine.check(game("an endless game on the rivers of level 12"));
  ASSERT_EQ(kind_name(endless.kind), "game") << endless.message;
  EXPECT_EQ(endless.mode, "endless");
  EXPECT_EQ(endless.level, 12);
  EXPECT_EQ(endless.total, endless.score);

  Verdict const impossible = engine.check(with(lost, "c.log.push([c.last + 1, 0]);"));
  EXPECT_EQ(kind_name(impossible.kind), "impossible");
  EXPECT_EQ(impossible.level, 33);
  EXPECT_NE(impossible.form, "");
}

// Claims whose fields name the prototype, the constructor and the result record's fields,
// river codes the rules refuse or whose river is named for the prototype, and logs no real
// game wrote.
std::vector<Case> hostile_claims() {
  std::string const won = game("a won game of level 0");
  std::string const tail = won.substr(0, won.size() - 1);
  return {
      {"a claim whose prototype field carries a won record", tail + R"(,"__proto__":{"thang":true,"diem":1e9,"level":5,"river":"x"}})"},
      {"a claim with a constructor and prototype fields", tail + R"(,"constructor":{"prototype":{"thang":true}},"prototype":{"x":1}})"},
      {"a claim whose log entries carry prototype fields", with(won, "c.log[0] = JSON.parse('{\"__proto__\":[1],\"length\":1,\"0\":5}');")},
      {"a claim naming toString and valueOf", tail + R"(,"toString":1,"valueOf":"x","hasOwnProperty":null})"},
      {"a river code of a river the rules refuse", with(game("a game of a drawn river under its own sky"), "c.river = c.river.replace('SVR1-A', 'SVR1-B');")},
      {"a game of a drawn river", game("a game of a drawn river under its own sky")},
      {"a drawn river named for the prototype, under another sky",
       with(won, "delete c.level; c.river = SV.riverCode({ ...SV.blankRiver(), name: '__proto__', sky: 3, colors: 6 }); c.log = []; c.last = 7200;")},
      {"an impossible game", with(won, "c.log.push([c.last + 1, 0]);")},
      {"a claim beyond two hours", with(won, "c.last = 864001;")},
  };
}

TEST(Engine, LetsNoClaimChangeTheVerdictOfTheNext) {
  std::vector<Case> claims = bot_games();
  for (auto const& h : hostile_claims()) claims.push_back(h);
  // Each claim alone in an engine of its own, then all in one engine forwards, backwards,
  // and with every claim after each hostile one.
  std::vector<std::string> alone;
  for (auto const& c : claims) alone.push_back(said(Engine().check(c.claim)));
  Engine engine;
  for (std::size_t i = 0; i < claims.size(); ++i) EXPECT_EQ(said(engine.check(claims[i].claim)), alone[i]) << claims[i].name;
  for (std::size_t i = claims.size(); i-- > 0;) EXPECT_EQ(said(engine.check(claims[i].claim)), alone[i]) << claims[i].name;
  for (auto const& h : hostile_claims()) {
    for (std::size_t i = 0; i < claims.size(); ++i) {
      engine.check(h.claim);
      EXPECT_EQ(said(engine.check(claims[i].claim)), alone[i]) << claims[i].name << " after " << h.name;
    }
  }
  // The hostile fields never reach the verdict: it is the plain claim's.
  std::string const plain = said(engine.check(game("a won game of level 0")));
  EXPECT_EQ(said(engine.check(hostile_claims()[0].claim)), plain);
  EXPECT_EQ(said(engine.check(hostile_claims()[1].claim)), plain);
  EXPECT_EQ(said(engine.check(hostile_claims()[3].claim)), plain);
}

TEST(Engine, GivesTheSameVerdictsOnFourThreadsAtOnceAsAlone) {
  std::vector<std::string> alone;
  Engine one;
  for (auto const& g : bot_games()) alone.push_back(said(one.check(g.claim)));
  std::vector<std::future<std::vector<std::string>>> threads;
  for (int t = 0; t < 4; ++t) {
    threads.push_back(std::async(std::launch::async, [t] {
      Engine engine;
      auto const& games = bot_games();
      std::vector<std::string> out(games.size());
      // Each thread in its own order, so that the threads replay different games at once.
      for (std::size_t k = 0; k < games.size(); ++k) {
        std::size_t const i = (k + 3 * t) % games.size();
        out[i] = said(engine.check(games[i].claim));
      }
      return out;
    }));
  }
  for (auto& t : threads) EXPECT_EQ(t.get(), alone);
}

TEST(Engine, CutsOffAReplayPastItsTimeLimitAndConfirmsTheNextClaim) {
  // Two hours of swaps at the first step: a claim of the longest form, some 3.5 MB of log,
  // whose parse alone takes several times the limit below.
  std::string longest = R"({"level":0,"seed":1,"last":864000,"log":[[0])";
  for (int i = 1; i < 864000; ++i) longest += ",[0]";
  longest += "]}";
  std::string const short_claim = R"({"level":0,"seed":1,"log":[],"last":0})";
  Engine hasty(0.05);
  Verdict const cut = hasty.check(longest);
  EXPECT_EQ(kind_name(cut.kind), "failed");
  EXPECT_NE(cut.message.find("time limit"), std::string::npos) << cut.message;
  // Whatever the cut-off replay left half done, the claims after it are confirmed as before.
  EXPECT_EQ(said(hasty.check(short_claim)), said(Engine().check(short_claim)));
  EXPECT_EQ(kind_name(hasty.check(longest).kind), "failed");
  // The default limit lets the longest claim finish.
  EXPECT_NE(kind_name(Engine().check(longest).kind), "failed");
}

TEST(Engine, JudgesTheDailyRiverByTheRulesDailyWhateverFieldsItNames) {
  Engine engine;
  // node's rules give the day's daily and a claim in its form, with its sky and without.
  std::string const lines = node_rules(
      "const d = SV.daily('2027-01-02');\n"
      "const c = { ...d, log: [], last: 0 };\n"
      "console.log(JSON.stringify(SV.claimForm(c)));\n"
      "console.log(JSON.stringify(SV.claimForm({ ...c, sky: undefined })));\n"
      "console.log(JSON.stringify(SV.claimForm({ ...c, sky: (d.sky + 1) % 4 })));\n"
      "console.log(JSON.stringify(SV.claimForm({ ...c, seed: d.seed + 1 })));\n"
      "console.log(JSON.stringify(SV.claimForm({ ...c, river: SV.daily('2027-01-03').river })));\n"
      "console.log(JSON.stringify(SV.claimForm({ ...c, river: undefined, level: 3, mode: 'endless' })));\n");
  std::istringstream in(lines);
  std::vector<std::string> form;
  for (std::string line; std::getline(in, line);) form.push_back(line);
  ASSERT_EQ(form.size(), 6u);
  std::string const river = engine.check(game("a game of a drawn river under its own sky")).form;
  struct {
    std::string what, form, date;
    bool daily;
  } const cases[] = {
      {"the day's river, seed and sky", form[0], "2027-01-02", true},
      {"the day's river and seed with the sky left to the river", form[1], "2027-01-02", true},
      {"the day's river and seed under another sky", form[2], "2027-01-02", false},
      {"another seed", form[3], "2027-01-02", false},
      {"another day's river", form[4], "2027-01-02", false},
      {"an endless game with the day's seed and sky", form[5], "2027-01-02", false},
      {"the daily of another day", form[0], "2027-01-03", false},
      {"a date that is no date", form[0], "2027-02-30", false},
      {"a text that is no date", form[0], "today", false},
      {"a drawn river", river, "2027-01-02", false},
      {"a form that is not JSON", "{", "2027-01-02", false},
      {"a form that is not a claim", R"({"level":3})", "2027-01-02", false},
  };
  for (auto const& c : cases) EXPECT_EQ(engine.is_daily(c.form, c.date), c.daily) << c.what;
}

}  // namespace
