// The board's handler around Board::handle (service.h): the game's files when
// asked for (counted here; the Board counts its own routes), the request log.
#include "service.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "files.h"
#include "metrics.h"

namespace {

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

// What the API answers: everything under /v1 and the counters.
bool for_board(std::string_view path) {
  return path == "/metrics" || path == "/v1" || path.substr(0, 4) == "/v1/";
}

http_core::Reply game_file(GameTree const& game, http_core::Request const& req) {
  http_core::Reply r;
  std::string path;
  auto const raw = path_of(req.target);
  auto const query = req.target.size() > raw.size() ? std::string_view(req.target).substr(raw.size() + 1) : "";
  if (req.method != "GET" && req.method != "HEAD") {
    r = error_reply(405, "method not allowed");
    r.headers.emplace_back("Allow", "GET, HEAD");
  } else if (!req.body_ok || raw.empty() || raw.front() != '/' || !percent_decode(raw, path)) {
    r = error_reply(400, "bad request");
  } else {
    r = route_files(game, "/", req, path, raw, query);
  }
  add_policy(r);
  return r;
}

}  // namespace

http_core::Options service_options(int workers) {
  http_core::Options o;
  // Reads (boards, claims, health, counters, files) are quick and answered on the
  // connections' threads; whatever writes waits on a commit, and a claim perhaps on
  // its replay, so those have threads of their own, twice the workers, so a claim
  // waiting for a worker never holds up a new player or a vote. Each thread answering
  // may hold one database connection: a few dozen an instance at the most, so several
  // instances fit in one PostgreSQL's connections.
  auto const cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  o.io_threads = std::clamp(cores, 2, 4);
  o.slow_threads = std::clamp(2 * workers, 8, 32);
  o.slow = [](http_core::Request const& r) {
    return r.method != "GET" && r.method != "HEAD" && r.method != "OPTIONS";
  };
  o.body_limit = [](std::string_view) { return body_max; };
  // Like every error of the board's, in JSON.
  o.malformed = [] {
    http_core::Reply r;
    r.status = 400;
    r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    r.body = R"({"error":"input: not an HTTP/1.1 request"})";
    return r;
  };
  return o;
}

Service::Service(Board& board, GameTree const* game, bool log) : board_(board), game_(game), log_(log) {}

http_core::Reply Service::operator()(http_core::Request const& req) const {
  auto const start = std::chrono::steady_clock::now();
  auto const path = path_of(req.target);
  http_core::Reply reply;
  auto const status = [&] { return std::to_string(reply.status); };
  if (game_ && !for_board(path)) {
    reply = game_file(*game_, req);
    // The Board counts its own requests under the route its router took; the game's files are one route.
    metrics::add("board_requests_total", "route=\"game\",status=\"" + status() + "\"");
  } else {
    reply = board_.handle(req);
  }
  auto const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (log_) {
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.3f", ms);
    auto const line = log_line("\"method\":" + json_string(req.method.substr(0, 16)) +
                               ",\"path\":" + json_string(path.substr(0, 1024)) + ",\"status\":" + status() +
                               ",\"ms\":" + elapsed);
    // One write a line, so lines from several threads never mix.
    (void)!::write(2, line.data(), line.size());
  }
  return reply;
}

std::string log_line(std::string const& fields) {
  auto const now = std::chrono::system_clock::now();
  auto const seconds = std::chrono::system_clock::to_time_t(now);
  auto const millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return "{\"time\":\"" + std::string(stamp) + "\"," + fields + "}\n";
}

std::string json_string(std::string_view text) {
  static char const digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\\u00";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out + "\"";
}
