// The claims' queue and the verification workers: each worker holds a warm engine and its own
// database connection, takes a claim with a lease (so a claim whose replay was cut off, on
// this instance or another, is taken again once the lease runs out), replays it and writes
// the verdict and the boards it joins. Workers also take pending claims they were never
// handed: those left by an instance that stopped, or found in the database at start.
// Nothing here knows HTTP.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "sql.h"
#include "store.h"

// What a verdict means for the store: the claim's status, reason and boards. `dates` are the
// dates whose daily the claim may be (store::daily_dates of its arrival); `is_daily` asks the
// rules whether the claim's form is that date's daily.
store::Outcome outcome_of(Verdict const& v, std::vector<std::string> const& dates,
                          std::function<bool(std::string const& date)> const& is_daily);

class Claims {
 public:
  struct Options {
    int workers = 1;
    std::size_t queue_max = 1024;
    int lease_seconds = 30;  // longer than any replay's time limit
    std::function<std::unique_ptr<sql::Connection>()> connect;
  };
  explicit Claims(Options options);  // loads the engines, starts the workers
  ~Claims();
  Claims(Claims const&) = delete;
  Claims& operator=(Claims const&) = delete;

  // A place in the queue, taken before a claim is stored so that a stored claim always finds
  // one; false when the queue is full. Once stopping, every claim is taken and left pending.
  bool reserve();
  void release();
  // Hands a stored claim (its place reserved) to the workers, and waits up to `ms` for this
  // instance's verdict on it; true when it came.
  bool submit(std::string const& id, int ms);
  // Runs `task` on a worker's engine ahead of the claims waiting; false when no worker ran it
  // within `ms` (the task is then dropped).
  bool on_engine(std::function<void(Engine&)> task, int ms);
  std::size_t depth();
  // The rules' numbers, as the workers' engines read them at start.
  Engine::Rules const& rules() const { return rules_; }
  // Takes no more work, lets the replays in flight finish and joins the workers. What is
  // still queued stays pending in the database for the next start or another instance.
  void stop();

 private:
  struct Task;
  void work(std::unique_ptr<Engine> engine);
  void verify(Engine& engine, store::Store& db, store::Claim const& claim);
  void count_depth();

  Options options_;
  std::string owner_;  // this instance's name on the leases it takes
  Engine::Rules rules_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stopping_ = false;
  std::size_t reserved_ = 0;
  std::deque<std::string> queue_;
  std::deque<std::shared_ptr<Task>> tasks_;
  std::set<std::string> waiting_, finished_;
  std::vector<std::thread> threads_;
};
