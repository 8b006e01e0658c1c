// The board's command line: where it listens, its database, its workers, whether
// it serves the game too; --help and --version answer and end. A pure function of
// the arguments and the two facts of its surroundings it reads, so tests call it.
#pragma once
#include <string>
#include <vector>

#include "api.h"

struct BoardCommandLine {
  bool run = false;  // serve with these settings
  int status = 0;    // otherwise the exit status, and `text` for standard output
  std::string text;  // (status 0) or standard error (any other)
  std::string listen = "127.0.0.1:8640";
  BoardOptions options;
};

// `state_directory` is $STATE_DIRECTORY as set (the default database lives in its
// first folder; with none, in the working folder); `cores` the default of --workers.
BoardCommandLine read_command_line(std::vector<std::string> const& args, std::string const& state_directory,
                                   int cores);
