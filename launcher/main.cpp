// Solvane: serves the carried game on loopback and shows it in a browser window.
#include "args.h"
#include "game_tree.h"
#include "launch.h"
#include "platform.h"

int main(int argc, char** argv) {
  auto const line = read_command_line({argv + 1, argv + argc}, platform::env("SOLVANE_BOARD").value_or(""));
  if (line.run) run(carried_files(), line.board);
  platform::write_console(line.text, line.status != 0);
  return line.status;
}
