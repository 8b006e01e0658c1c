// The command line: none runs the game; --version and --help answer and end.
// A pure function of the arguments, so the tests call it directly.
#pragma once
#include <string>
#include <vector>

struct CommandLine {
  bool run = false;  // no arguments: start the game
  int status = 0;    // otherwise the exit status, and `text` for standard output
  std::string text;  // (status 0) or standard error (any other)
};

CommandLine read_command_line(std::vector<std::string> const& args);
