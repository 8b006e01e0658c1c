// The launch sequence: data folder and its hold (or the hand-over to the launcher
// that holds it, whose window comes forward), the stores tidied, token, listener,
// server thread, browser, idle watch. Every failure on the way goes to must().
#pragma once
#include <string>
#include <system_error>
#include <vector>

#include "game_tree.h"

// With an error, writes "<what>: <reason>" to the error report and exits with 1.
void must(std::error_code ec, std::string const& what);

// The data folder, made private (platform::keep_private).
std::string data_dir();
// Where the browser keeps the window's profile (--user-data-dir), in the data folder.
std::string profile_folder(std::string const& data_folder);
// The six arguments every browser candidate gets; `address` is the window's file (a
// file: address that carries no token), never the page's own.
std::vector<std::string> browser_args(std::string const& address, std::string const& data_folder);
// The page that sends a window on to `url`.
std::string forwarder(std::string const& url);
// Opens a window on the page at `url` through a forwarder file; the process of the browser
// it started, or 0 (none, or the system's default browser).
long open(std::string const& url, std::string const& data_folder);
// A page address as this launcher writes it, http://127.0.0.1:<port>/<token>/, with a
// real port (1 to 65535); its port and its path (/<token>/).
bool page_url(std::string const& text, unsigned short& port, std::string& prefix);
// Returns once this process holds the data folder; when a running launcher holds
// it, brings that launcher's window forward, or where it can't opens its page (from
// launcher.url) in a window, and exits with 0.
void hold_or_hand_over(std::string const& folder);
// Writes this launcher's page address to launcher.url, for a second launch to show.
void record_address(std::string const& folder, std::string const& url);

// The whole run, the page pointed at the world board `board` (a checked base address,
// args.h) or, with "", at the one chosen in its settings; ends the process with 0 after
// the idle shutdown.
[[noreturn]] void run(std::vector<CarriedFile> const& carried, std::string const& board);
