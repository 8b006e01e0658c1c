// The claims' queue and verification workers (see claims.h): leases, verdicts, boards.
#include "claims.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>

#include "metrics.h"

namespace {

// An idle worker looks in the database this often for pending claims nobody holds.
constexpr auto poll = std::chrono::seconds(1);

// What names a game whoever claims it: the level or river, seed, sky and log of its form;
// neither a daily or practice mark nor a later last step makes a copy another game.
std::string run_of(std::string const& form) {
  auto j = nlohmann::json::parse(form, nullptr, false);
  if (j.is_object()) j.erase("daily"), j.erase("practice"), j.erase("last");
  return store::sha256_hex(j.is_discarded() ? form : j.dump());
}

void log_error(char const* what, std::exception const& e) {
  std::fprintf(stderr, "{\"error\":%s,\"what\":%s}\n", nlohmann::json(what).dump().c_str(),
               nlohmann::json(e.what()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

store::Outcome outcome_of(Verdict const& v, std::vector<std::string> const& dates,
                          std::function<bool(std::string const& date)> const& is_daily) {
  store::Outcome o;
  switch (v.kind) {
    case Verdict::Kind::malformed:
      o.status = "malformed";
      o.reason_key = "malformed";
      o.reason = v.message;
      return o;
    case Verdict::Kind::impossible:
      o.status = "refused";
      o.reason_key = "impossible";
      o.reason = "a log that no real game could have written";
      return o;
    case Verdict::Kind::failed:
      o.status = "refused";
      o.reason_key = "failed";
      o.reason = "the game could not be replayed: " + v.message;
      return o;
    case Verdict::Kind::game: break;
  }
  o.status = "accepted";
  o.won = v.won;
  o.score = v.total;
  o.steps = v.steps;
  o.form = v.form;
  o.run = run_of(v.form);
  if (!v.practice)
    for (auto const& date : dates)
      if (is_daily(date)) {
        o.boards.push_back("daily/" + date);
        break;
      }
  if (v.mode == "endless") o.boards.push_back("endless");
  else if (v.mode == "level") o.boards.push_back("level/" + std::to_string(v.level));
  else if (v.mode == "river") o.boards.push_back("river/" + v.river), o.river = v.river;
  return o;
}

struct Claims::Task {
  std::function<void(Engine&)> run;
  bool taken = false, done = false;
};

Claims::Claims(Options options) : options_(std::move(options)), owner_(store::random_hex(8)) {
  std::vector<std::unique_ptr<Engine>> engines;
  for (int i = 0; i < options_.workers; ++i) engines.push_back(std::make_unique<Engine>());
  rules_ = engines.empty() ? Engine().rules() : engines.front()->rules();
  for (auto& e : engines) threads_.emplace_back([this, e = std::move(e)]() mutable { work(std::move(e)); });
  count_depth();
}

Claims::~Claims() { stop(); }

void Claims::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  done_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void Claims::count_depth() {
  metrics::set("board_queue_depth", static_cast<double>(queue_.size() + reserved_));
}

bool Claims::reserve() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Once stopping, a claim still arriving is stored and left pending for the next start (or
  // another instance), so it takes no place in this instance's queue.
  if (!stopping_ && queue_.size() + reserved_ >= options_.queue_max) return false;
  ++reserved_;
  count_depth();
  return true;
}

void Claims::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  --reserved_;
  count_depth();
}

std::size_t Claims::depth() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size() + reserved_;
}

bool Claims::submit(std::string const& id, int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  --reserved_;
  if (stopping_) {
    count_depth();
    return false;
  }
  queue_.push_back(id);
  waiting_.insert(id);
  count_depth();
  wake_.notify_one();
  bool const came = done_.wait_for(lock, std::chrono::milliseconds(ms),
                                   [&] { return stopping_ || finished_.count(id) != 0; });
  waiting_.erase(id);
  bool const got = finished_.erase(id) != 0;
  return came && got;
}

bool Claims::on_engine(std::function<void(Engine&)> run, int ms) {
  auto task = std::make_shared<Task>();
  task->run = std::move(run);
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopping_) return false;
  tasks_.push_back(task);
  wake_.notify_one();
  // Once a worker has taken it, the task is waited for to its end: it is running on an engine.
  done_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return task->taken || stopping_; });
  if (!task->taken) {
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
      if (*it == task) {
        tasks_.erase(it);
        break;
      }
    return false;
  }
  done_.wait(lock, [&] { return task->done; });
  return true;
}

void Claims::work(std::unique_ptr<Engine> engine) {
  std::unique_ptr<store::Store> db;
  while (true) {
    std::shared_ptr<Task> task;
    std::string id;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, poll, [&] { return stopping_ || !tasks_.empty() || !queue_.empty(); });
      if (stopping_) break;
      if (!tasks_.empty()) {
        task = tasks_.front();
        tasks_.pop_front();
        task->taken = true;
        done_.notify_all();
      } else if (!queue_.empty()) {
        id = queue_.front();
        queue_.pop_front();
        count_depth();
      }
    }
    if (task) {
      try {
        task->run(*engine);
      } catch (std::exception const& e) {
        log_error("an engine task failed", e);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      task->done = true;
      done_.notify_all();
      continue;
    }
    try {
      if (!db) db = std::make_unique<store::Store>(options_.connect());
      auto const until = store::now_ms() + options_.lease_seconds * 1000LL;
      // A claim handed to this instance, or else the oldest pending one whose lease is free.
      // One taken by another worker or instance meanwhile is theirs to finish.
      if (auto claim = db->lease(id, owner_, until)) verify(*engine, *db, *claim);
    } catch (sql::Error const& e) {
      log_error("the database failed", e);
      if (!e.retry) db.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } catch (std::exception const& e) {
      log_error("a verification failed", e);
      db.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
}

void Claims::verify(Engine& engine, store::Store& db, store::Claim const& claim) {
  auto const t0 = std::chrono::steady_clock::now();
  Verdict const v = engine.check(claim.body);
  metrics::observe("board_verify_seconds",
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  auto outcome = outcome_of(v, store::daily_dates(claim.arrived),
                            [&](std::string const& date) { return engine.is_daily(v.form, date); });
  if (db.finish(claim.id, owner_, outcome, store::now_ms())) {
    // Text that is no claim was refused too, as a player sees it.
    std::string labels = std::string("status=\"") + (outcome.status == "malformed" ? "refused" : outcome.status) + "\"";
    if (outcome.status != "accepted") labels += ",reason=\"" + outcome.reason_key + "\"";
    metrics::add("board_claims_total", labels);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_.count(claim.id)) finished_.insert(claim.id), done_.notify_all();
}
