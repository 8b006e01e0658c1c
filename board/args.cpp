// The board's command line (args.h): parsing and the texts of --help and errors.
// It never opens anything; main.cpp acts on what it returns.
#include "args.h"

#include <algorithm>
#include <optional>

namespace {

// Turns the argument list into a BoardCommandLine holding either options to run with or a text to
// print. Defaults go in first, from the state directory and the core count, and the arguments then
// overwrite them in order, so a repeated option keeps its last value. The first argument that
// fails a check ends the parse through refused(), which drops everything gathered so far.
constexpr char const* usage =
    "Usage: solvane-board [--listen ADDR:PORT] [--db ADDRESS] [--workers N] [--game]\n"
    "       solvane-board --help | --version\n";

constexpr char const* help =
    "solvane-board " SOLVANE_VERSION ": score boards for Solvane that confirm every claimed\n"
    "game by replaying it with the shipped rules.\n"
    "\n"
    "  --listen ADDR:PORT  where to take HTTP connections (default 127.0.0.1:8640;\n"
    "                      an IPv6 address in brackets, [::1]:8640; port 0 picks one)\n"
    "  --db ADDRESS        sqlite:PATH (the default: solvane-board.db in\n"
    "                      $STATE_DIRECTORY, or in the working folder without it)\n"
    "                      or postgresql://USER@HOST:PORT/NAME, which several\n"
    "                      instances may share\n"
    "  --workers N         replays run at once, each on a warm engine (default:\n"
    "                      the number of cores)\n"
    "  --game              also serve the game itself at /\n"
    "  --version           print the version and exit\n"
    "  --help              print this text and exit\n"
    "\n"
    "It logs one JSON line per request on standard error, and its counters at\n"
    "GET /metrics. SIGTERM or SIGINT: it takes no more connections, finishes the\n"
    "replays under way and exits.\n"
    "\n"
    "Exit status:\n"
    "  0  stopped by SIGTERM or SIGINT, or --version or --help answered\n"
    "  1  it could not start (the address, the database); the reason is on\n"
    "     standard error\n"
    "  2  the command line was not understood\n";

constexpr int max_workers = 1024;

// ADDR:PORT with a port number; the address itself is the listener's to judge.
bool listen_address(std::string const& text) {
  // The last colon splits off the port, so the colons inside [::1]:8640 stay with the address.
  auto const colon = text.rfind(':');
  // At most six characters from the colon on means at most five digits, which keeps std::stoul
  // below from overflowing; 99999 gets that far and fails the 65535 test.
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.size() - colon > 6) return false;
  for (auto i = colon + 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return std::stoul(text.substr(colon + 1)) <= 65535;
}

std::optional<int> worker_count(std::string const& text) {
  // Four digits are enough for max_workers and keep n within 9999, so the sum cannot overflow.
  // Leading zeros pass: 0008 gives 8.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > max_workers) return std::nullopt;
  return n;
}

// Starts from a new line, so no option parsed earlier reaches the caller along with status 2.
BoardCommandLine refused(std::string const& why) {
  BoardCommandLine line;
  line.status = 2;
  line.text = "solvane-board: " + why + "\n" + usage + "Try 'solvane-board --help'.\n";
  return line;
}

}  // namespace

BoardCommandLine read_command_line(std::vector<std::string> const& args, std::string const& state_directory,
                                   int cores) {
  BoardCommandLine line;
  // Answered only as the sole argument; next to others, --version and --help end up in the loop
  // and are refused as unexpected.
  if (args.size() == 1 && args[0] == "--version") {
    line.text = "solvane-board " SOLVANE_VERSION "\n";
    return line;
  }
  if (args.size() == 1 && args[0] == "--help") {
    line.text = std::string(usage) + "\n" + help;
    return line;
  }
  // systemd lists several state folders with colons; the first is this service's own.
  auto const state = state_directory.substr(0, state_directory.find(':'));
  // With /var/lib/a:/var/lib/b this gives sqlite:/var/lib/a/solvane-board.db; an empty state
  // leaves a relative path.
  line.options.db = "sqlite:" + (state.empty() ? std::string() : state + "/") + "solvane-board.db";
  // A core count of 0 still gives one worker.
  line.options.workers = std::clamp(cores, 1, max_workers);
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto arg = args[i];
    std::optional<std::string> value;
    // Splits at the first equals sign, so a value may contain more of them.
    if (auto const eq = arg.find('='); arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    // A value rules this branch out: --game=1 is refused below.
    if (arg == "--game" && !value) {
      line.options.game = true;
      continue;
    }
    if (arg != "--listen" && arg != "--db" && arg != "--workers") return refused("unexpected argument '" + args[i] + "'");
    if (!value) {
      if (i + 1 == args.size()) return refused(arg + " needs a value");
      // Moves i past the value, so the loop does not read it as an option.
      value = args[++i];
    }
    if (arg == "--listen") {
      if (!listen_address(*value)) return refused("--listen takes ADDR:PORT, not '" + *value + "'");
      line.listen = *value;
    } else if (arg == "--db") {
      if (value->empty()) return refused("--db needs an address");
      line.options.db = *value;
    } else {
      auto const n = worker_count(*value);
      if (!n) return refused("--workers takes a whole number from 1 to " + std::to_string(max_workers) + ", not '" + *value + "'");
      line.options.workers = *n;
    }
  }
  // Reached only once every argument has passed.
  line.run = true;
  return line;
}
