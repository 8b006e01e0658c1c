// The board's request and claim path from raw bytes: the HTTP core's parser and
// limits (answer_bytes), the board's handler (service.h) and Board::handle over a
// real SQLite file, claims replayed by a real engine. "@secret@" in an input stands
// for the secret of a player made at start, so inputs reach the signed-in routes.
// Bad input must never get a 5xx: only 503 (the queue full, the database busy) is
// an answer of the board's own state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "api.h"
#include "service.h"

namespace {

namespace fs = std::filesystem;

struct Fuzzed {
  std::string folder;
  std::unique_ptr<Board> board;
  std::unique_ptr<Service> service;
  http_core::Options options = service_options(1);
  std::string secret;
};

// Made at the first input, on a memory file system where there is one, and gone when the run ends.
Fuzzed& fuzzed() {
  static Fuzzed& f = *[] {
    auto* f = new Fuzzed;
    auto const base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    f->folder = (base / ("solvane-fuzz-board-" + std::to_string(std::random_device()()))).string();
    fs::create_directories(f->folder);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fuzzed().folder, ec);
    });
    BoardOptions o;
    o.db = "sqlite:" + f->folder + "/board.db";
    o.workers = 1;
    // Every input is judged on its own, whatever came before: no limit reached, each
    // claim's verdict waited for so a fault shows on the input that caused it.
    o.claims_per_minute = 1 << 30;
    o.players_per_hour = 1 << 30;
    o.wait_ms = 60000;
    f->board = std::make_unique<Board>(o);
    f->service = std::make_unique<Service>(*f->board, nullptr, false);
    http_core::Request made;
    made.method = "POST";
    made.target = "/v1/players";
    made.content_type = "application/json";
    made.body = R"({"name": "fuzz"})";
    auto const reply = f->board->handle(made);
    if (reply.status != 201) {
      std::fprintf(stderr, "board fuzz: no player made (%d): %s\n", reply.status, reply.body.c_str());
      std::abort();
    }
    f->secret = nlohmann::json::parse(reply.body).at("secret").get<std::string>();
    return f;
  }();
  return f;
}

}  // namespace

// JavaScriptCore keeps the pointers to what it allocates in its own heap and JIT
// regions, which the leak checker does not read, so its live objects look leaked.
extern "C" char const* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk\n"; }

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  auto& f = fuzzed();
  std::string bytes(reinterpret_cast<char const*>(data), size);
  std::string const marker = "@secret@";
  for (auto at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + f.secret.size()))
    bytes.replace(at, marker.size(), f.secret);
  auto const checked = [&f](http_core::Request const& req) {
    auto reply = (*f.service)(req);
    if (reply.status >= 500 && reply.status != 503) {
      std::fprintf(stderr, "board fuzz: %d for %s %s: %s\n", reply.status, req.method.c_str(), req.target.c_str(),
                   reply.body.c_str());
      std::abort();
    }
    return reply;
  };
  http_core::answer_bytes(f.options, checked, bytes);
  return 0;
}
