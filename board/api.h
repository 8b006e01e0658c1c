// The board's HTTP API, version 1, as a function from a request to a reply (no socket),
// and the claims' way from arrival to verdict: stored as pending (committed before any
// answer), verified by a worker's warm engine, ranked on its boards. Everything that
// matters lives in the database, so any number of instances may share one.
#pragma once
#include <memory>
#include <string>

#include "http_core.h"  // http_core::Request and http_core::Reply, the shared HTTP core's

struct BoardOptions {
  std::string db = "sqlite:solvane-board.db";  // sql::open's address
  int workers = 1;                     // verification threads, each with a warm engine
  std::size_t queue_max = 1024;        // pending verifications this instance holds at most
  bool game = false;                   // also serve the game at / (--game)
  int claims_per_minute = 60;          // claims one player may send in a minute
  int players_per_hour = 30;           // players one address may make in an hour
  int lease_seconds = 30;              // how long a worker holds a claim it replays before another may take it
  int wait_ms = 2000;                  // how long POST /v1/claims waits for its verdict before answering 202
};

class Board {
 public:
  explicit Board(BoardOptions const& options);  // opens the database, applies migrations, starts the workers
  ~Board();                                     // stop() if not yet stopped
  Board(Board const&) = delete;
  Board& operator=(Board const&) = delete;

  // Every route under /v1 and GET /metrics; a 4xx with {"error": "..."} for bad input.
  http_core::Reply handle(http_core::Request const& req);
  // Takes no new claims, lets the workers finish the replays in flight, and joins them.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
