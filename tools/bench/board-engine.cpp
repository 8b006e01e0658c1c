// The board engine's rate: claims (one per line of a file, a name, a tab and the claim's JSON)
// confirmed by one warm Engine on this thread. Prints one JSON line. Reads only the file.
//
//   board_engine_bench CLAIMS PASSES
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: board_engine_bench CLAIMS PASSES\n");
    return 2;
  }
  std::vector<std::string> claims;
  std::ifstream in(argv[1]);
  for (std::string line; std::getline(in, line);) {
    if (auto const tab = line.find('\t'); tab != std::string::npos) claims.push_back(line.substr(tab + 1));
  }
  int const passes = std::stoi(argv[2]);
  auto const t0 = std::chrono::steady_clock::now();
  Engine engine;
  auto const t1 = std::chrono::steady_clock::now();
  // The first pass warms the JIT and is not counted; the sum of totals shows every engine
  // replayed the same games.
  long long sum = 0;
  for (auto const& c : claims) sum += engine.check(c).total;
  auto const t2 = std::chrono::steady_clock::now();
  for (int p = 0; p < passes; ++p) {
    for (auto const& c : claims) {
      Verdict const v = engine.check(c);
      if (v.kind != Verdict::Kind::game) {
        std::fprintf(stderr, "board_engine_bench: a claim not confirmed: %s\n", v.message.c_str());
        return 1;
      }
    }
  }
  auto const t3 = std::chrono::steady_clock::now();
  auto const s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  std::printf("{\"engine\":\"embedded\",\"claims\":%zu,\"load_s\":%.4f,\"first_pass_s\":%.3f,\"rate\":%.2f,\"sum\":%lld,\"max_rss_mb\":%.1f}\n",
              claims.size(), s(t0, t1), s(t1, t2), claims.size() * passes / s(t2, t3), sum, use.ru_maxrss / 1024.0);
}
