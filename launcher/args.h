// The command line: none runs the game; --board URL runs it pointed at a world board;
// --version and --help answer and end. And the rule for a board's address, which the
// page holds too (game/js/stores/world.js) and both test on one table of cases. Pure
// functions of their input, so the tests call them directly.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
  bool run = false;  // start the game
  int status = 0;    // otherwise the exit status, and `text` for standard output
  std::string text;  // (status 0) or standard error (any other)
  std::string board;  // with `run`: the board address from --board or SOLVANE_BOARD, checked; "" for none
};

// `board_env` is SOLVANE_BOARD's value ("" when unset); --board wins over it.
CommandLine read_command_line(std::vector<std::string> const& args, std::string const& board_env = {});

// A world board's address: https://HOST[:PORT][/PATH], or http:// to a loopback or private
// network address (127/8, 10/8, 172.16/12, 192.168/16, [::1], [fc00::/7], localhost);
// nothing else (no user, query or fragment; only the characters of plain host names and
// paths). Returns "" with the board's base address (ending in "/") in `base` and its
// origin (what the page's connect-src names) in `origin`, or why the address is refused.
std::string board_fault(std::string_view url, std::string& base, std::string& origin);
