// The launch sequence: data folder and its hold (or the hand-over to the launcher
// that holds it), the stores tidied, token, listener, server thread, browser, idle
// watch. Every failure on the way goes to must().
#pragma once
#include <string>
#include <system_error>
#include <vector>

#include "game_tree.h"

// With an error, writes "<what>: <reason>" to the error report and exits with 1.
void must(std::error_code ec, std::string const& what);

std::string data_dir();
// The six arguments every browser candidate gets.
std::vector<std::string> browser_args(std::string const& url, std::string const& data_folder);
void open(std::string const& url, std::string const& data_folder);
// Returns once this process holds the data folder; when a running launcher holds
// it, opens that launcher's page (from launcher.url) in a window and exits with 0.
void hold_or_hand_over(std::string const& folder);
// Writes this launcher's page address to launcher.url, for a second launch to show.
void record_address(std::string const& folder, std::string const& url);

// The whole run; ends the process with 0 after the idle shutdown.
[[noreturn]] void run(std::vector<CarriedFile> const& carried);
