#include "args.h"

namespace {

constexpr char const* usage = "Usage: solvane [--version | --help]\n";

// One screen: what the program does, where it keeps things, what its exit statuses mean.
constexpr char const* help =
    "Solvane " SOLVANE_VERSION ": an arcade game of glass lanterns on rivers.\n"
    "\n"
    "Without arguments it serves the game on a private loopback address and opens it\n"
    "in a browser window (Edge or Chrome in app mode; Chromium too on Linux). With\n"
    "no display it prints the page's address on standard error, for a browser on\n"
    "this machine. It ends by itself a few seconds after the window is closed.\n"
    "\n"
    "  --version   print the version and exit\n"
    "  --help      print this text and exit\n"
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

CommandLine read_command_line(std::vector<std::string> const& args) {
  CommandLine line;
  if (args.empty()) {
    line.run = true;
  } else if (args.size() == 1 && args[0] == "--version") {
    line.text = "Solvane " SOLVANE_VERSION "\n";
  } else if (args.size() == 1 && args[0] == "--help") {
    line.text = std::string(usage) + "\n" + help;
  } else {
    auto const& odd = args[0] == "--version" || args[0] == "--help" ? args[1] : args[0];
    line.status = 2;
    line.text = "solvane: unexpected argument '" + odd + "'\n" + usage + "Try 'solvane --help'.\n";
  }
  return line;
}
