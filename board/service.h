// The board behind the HTTP core: the core's options for it, and the one handler
// that answers a request with the Board (api.h) or, with --game, the carried game,
// and logs it as one JSON line. main.cpp and the fuzz
// target serve through it alike. It never reads the database or a claim.
#pragma once
#include <string>
#include <string_view>

#include "api.h"
#include "game_tree.h"
#include "http_core.h"

// The largest body read; a larger one is answered 413 unread.
constexpr std::size_t body_max = std::size_t{1} << 20;

// Threads for `workers` verification workers: see service.cpp.
http_core::Options service_options(int workers);

class Service {
 public:
  // `game`: the carried tree served at / (--game), or none. `log`: one line per request on standard error.
  Service(Board& board, GameTree const* game, bool log);
  http_core::Reply operator()(http_core::Request const& req) const;

 private:
  Board& board_;
  GameTree const* game_;
  bool log_;
};

// One JSON line (with its line end) saying `fields` (already JSON: "\"a\":1,\"b\":\"x\""), stamped with the time.
std::string log_line(std::string const& fields);
// `text` as a JSON string, quotes included; bytes outside printable ASCII escaped.
std::string json_string(std::string_view text);
