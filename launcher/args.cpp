/*
 * Turns the launcher's arguments and a board address from the environment into one decision: run
 * the game, or print a text and end with a status. read_command_line matches the argument list by
 * its exact shape, picks the address and hands it to board_fault. That splits it by hand into
 * scheme, host, port and path, checks each, and rebuilds the base and origin from the pieces,
 * writing both only on success. Refusals travel as plain text, empty for a good address, which the
 * caller wraps with the usage line. No state is kept between calls.
 */
#include "args.h"

#include <cctype>

namespace {

constexpr char const* usage = "Usage: solvane [--board URL | --version | --help]\n";

// One screen: what the program does, where it keeps things, what its exit statuses mean.
constexpr char const* help =
    "Solvane " SOLVANE_VERSION ": an arcade game of glass lanterns on rivers.\n"
    "\n"
    "It serves the game on a private loopback address and opens it in a browser\n"
    "window (Edge or Chrome in app mode; Chromium too on Linux); with no display it\n"
    "prints the page's address on standard error. It ends soon after the window.\n"
    "\n"
    "  --board URL  the world board (also SOLVANE_BOARD; else Settings' choice):\n"
    "               https://, or http:// on this machine or a private network\n"
    "  --version    print the version and exit\n"
    "  --help       print this text and exit\n"
    "\n"
    "Progress is kept in save.json in the data folder:\n"
    "  SOLVANE_DIR, when set, names the data folder itself;\n"
    "  else Linux:   $XDG_CONFIG_HOME/Solvane, or ~/.config/Solvane\n"
    "       macOS:   ~/Library/Application Support/Solvane\n"
    "       Windows: %AppData%\\Solvane\n"
    "\n"
    "Exit status:\n"
    "  0  the game window was closed, or --version or --help answered\n"
    "  1  the game could not start; the reason is in Solvane-error.txt in the\n"
    "     temporary folder ($TMPDIR or /tmp; %TEMP% on Windows)\n"
    "  2  the command line was not understood\n";

}  // namespace

namespace {

// An empty text is false, so a true result starts with something std::stoul can read; callers
// bound the length as well, which keeps it from overflowing.
bool digits_only(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The four numbers of a dotted IPv4 address, or false.
bool ipv4(std::string_view host, unsigned (&part)[4]) {
  for (int i = 0; i < 4; ++i) {
    // The first three numbers end at a dot and the last takes all that is left, so in "1.2.3.4.5"
    // the fourth is "4.5" and fails the digit test.
    auto const dot = i < 3 ? host.find('.') : host.size();
    if (dot == std::string_view::npos) return false;
    auto const n = host.substr(0, dot);
    // A leading zero is refused because some parsers read such a number as octal: "010" could mean
    // 10 or 8.
    if (!digits_only(n) || n.size() > 3 || (n.size() > 1 && n[0] == '0')) return false;
    part[i] = static_cast<unsigned>(std::stoul(std::string(n)));
    if (part[i] > 255) return false;
    host.remove_prefix(i < 3 ? dot + 1 : dot);
  }
  return host.empty();
}

// Loopback or private: where plain http stays on this machine or its own network.
bool near_host(std::string const& host) {
  // The length must exceed 10, the size of ".localhost", so a bare suffix with no name before it
  // does not match.
  if (host == "localhost" || (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0)) return true;
  if (host == "[::1]") return true;
  // Unique local IPv6 addresses, fc00::/7.
  if (host.size() > 4 && host[0] == '[' && (host[1] == 'f') && (host[2] == 'c' || host[2] == 'd') && host.back() == ']')
    return true;
  unsigned p[4];
  if (!ipv4(host, p)) return false;
  // 172.16/12 fixes the top four bits of the second number, which leaves 16 to 31: 31 is private,
  // 32 is not.
  return p[0] == 127 || p[0] == 10 || (p[0] == 172 && p[1] >= 16 && p[1] <= 31) || (p[0] == 192 && p[1] == 168);
}

}  // namespace

std::string board_fault(std::string_view url, std::string& base, std::string& origin) {
  std::string scheme;
  for (char const* s : {"https://", "http://"}) {
    std::string_view const want = s;
    if (url.size() < want.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < want.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(url[i])) == want[i];
    if (same) {
      scheme = std::string(want.substr(0, want.size() - 3));
      url.remove_prefix(want.size());
      break;
    }
  }
  if (scheme.empty()) return "a board address starts with https:// (or http:// on this machine or a private network)";
  // Without a slash the whole rest is the authority and the path becomes "/", so the path is never
  // empty and path.back() below is valid.
  auto const end = url.find('/');
  auto const authority = url.substr(0, end);
  auto const path = end == std::string_view::npos ? std::string_view("/") : url.substr(end);
  std::string host;
  std::string_view port;
  if (!authority.empty() && authority[0] == '[') {
    auto const close = authority.find(']');
    if (close == std::string_view::npos) return "the board address's IPv6 host has no closing ]";
    for (char c : authority.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
        return "the board address's IPv6 host is not an address";
    if (close == 1) return "the board address names no host";
    host = std::string(authority.substr(0, close + 1));
    auto const rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return "the board address's host is not followed by a port";
    // A colon with nothing after it becomes "-", which the digit test below refuses; left empty,
    // it would pass for an address without a port.
    if (!rest.empty()) port = rest.substr(1), port = port.empty() ? std::string_view("-") : port;
  } else {
    auto const colon = authority.find(':');
    for (char c : authority.substr(0, colon)) {
      auto const u = static_cast<unsigned char>(c);
      if (!std::isalnum(u) && c != '.' && c != '-')
        return c == '@' ? "a board address carries no user or password"
                        : "the board address's host may hold only letters, digits, dots and hyphens";
      host += static_cast<char>(std::tolower(u));
    }
    if (colon != std::string_view::npos) port = authority.substr(colon + 1), port = port.empty() ? std::string_view("-") : port;
  }
  if (host.empty() || host.front() == '.' || host.back() == '.') return "the board address names no host";
  // The length test comes before std::stoul, which therefore sees at most five digits and cannot
  // overflow.
  if (!port.empty() && (!digits_only(port) || port.size() > 5 || std::stoul(std::string(port)) < 1 ||
                        std::stoul(std::string(port)) > 65535))
    return "the board address's port is not a number from 1 to 65535";
  for (char c : path) {
    auto const u = static_cast<unsigned char>(c);
    if (c == '?' || c == '#') return "a board address carries no query or fragment";
    if (!std::isalnum(u) && std::string_view("/-._~").find(c) == std::string_view::npos)
      return "the board address's path may hold only letters, digits and / - . _ ~";
  }
  if (scheme == "http" && !near_host(host))
    return "http:// is only for a board on this machine or a private network; use https://";
  // The default port is no part of an origin as the browser writes it.
  auto const number = port.empty() ? 0ul : std::stoul(std::string(port));
  // 0 stands for no port, as a written 0 was refused above. For https, host h and path /a, port
  // 443 gives an origin ending in h and a base ending in h/a/, while 8443 gives h:8443 and
  // h:8443/a/.
  bool const plain = number == 0 || (scheme == "https" && number == 443) || (scheme == "http" && number == 80);
  origin = scheme + "://" + host + (plain ? "" : ":" + std::to_string(number));
  base = origin + std::string(path) + (path.back() == '/' ? "" : "/");
  return "";
}

CommandLine read_command_line(std::vector<std::string> const& args, std::string const& board_env) {
  CommandLine line;
  // Fills in the shared `line` and returns a copy of it; `run` is still false at each call, so a
  // refusal cannot start the game.
  auto const fail = [&](std::string const& why) {
    line.status = 2;
    line.text = "solvane: " + why + "\n" + usage + "Try 'solvane --help'.\n";
    return line;
  };
  std::string board;
  std::string from = "SOLVANE_BOARD";
  if (args.size() == 1 && args[0] == "--version") {
    line.text = "Solvane " SOLVANE_VERSION "\n";
    return line;
  }
  if (args.size() == 1 && args[0] == "--help") {
    line.text = std::string(usage) + "\n" + help;
    return line;
  }
  if (args.size() == 2 && args[0] == "--board") {
    board = args[1], from = "--board";
  } else if (args.size() == 1 && args[0].rfind("--board=", 0) == 0) {
    board = args[0].substr(8), from = "--board";
  } else if (args.size() == 1 && args[0] == "--board") {
    return fail("--board needs a board address");
  } else if (!args.empty()) {
    // A known word in first place gets here only with something after it, since alone it was dealt
    // with above, so args[1] exists: `--help x` names x.
    auto const& odd = args[0] == "--version" || args[0] == "--help" || args[0] == "--board" ? args[1] : args[0];
    return fail("unexpected argument '" + odd + "'");
  } else {
    board = board_env;
  }
  if (!board.empty()) {
    std::string base, origin;
    auto const why = board_fault(board, base, origin);
    if (!why.empty()) return fail(from + " '" + board + "': " + why);
    line.board = base;
  }
  line.run = true;
  return line;
}
