// The shipped rules run in an embedded JavaScriptCore: one warm engine per worker
// thread confirms claims by replaying them, exactly as tools/verify does under node.
// No state of one claim reaches the next. Nothing here knows HTTP or the database.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct Verdict {
  enum class Kind {
    malformed,   // not a claim: `message` names the field in the verifier's words ("seed: missing")
    impossible,  // a log that no real game could have written
    game,        // a real game, won or not
    failed,      // the replay itself failed (it threw, or ran past its time limit)
  } kind = Kind::failed;
  std::string message;   // malformed: the field's fault; failed: what went wrong

  // For a real game: the result record and the one total a player sees (score plus the
  // time bonus of a won game), computed by the rules' own function.
  bool won = false;
  std::int64_t score = 0;   // the rules' own points
  std::int64_t total = 0;   // what boards rank by
  std::int64_t steps = 0;
  double seconds = 0;

  // The claim in its canonical form (the rules' claim form, as JSON text: only the fields the
  // rules read, so a client's extra fields are gone) and what names it.
  std::string form;
  std::string mode;         // "level", "river" or "endless"
  int level = -1;           // for a level
  std::string river;        // for a drawn river: its code
  bool practice = false;    // the claim marks itself as practice
};

class Engine {
 public:
  // CPU seconds one call may take before it is cut off (a `failed` verdict). The longest claim
  // (two hours of play) replays in under 1.5 s warm and about 4 times that before the JIT warms.
  static constexpr double replay_seconds = 10;

  // Loads the carried rules into a fresh context; throws std::runtime_error when they fail to load.
  explicit Engine(double time_limit = replay_seconds);
  ~Engine();
  Engine(Engine const&) = delete;
  Engine& operator=(Engine const&) = delete;

  // Numbers of the rules that the board checks requests by: how many levels there are and
  // how deep a claim's text may nest.
  struct Rules {
    int levels = 0;
    int claim_depth = 0;
  };
  Rules const& rules() const;

  // Confirms one claim (its JSON text as sent).
  Verdict check(std::string_view claim_json);
  // Whether the claim (its canonical form, Verdict::form) is the daily river of `date`
  // ("YYYY-MM-DD") as the rules' SV.daily draws it, whatever form the daily takes.
  bool is_daily(std::string const& form, std::string const& date);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
