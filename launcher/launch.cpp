#include "launch.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "alive.h"
#include "handler.h"
#include "platform.h"
#include "probe.h"
#include "server.h"

void must(std::error_code ec, std::string const& what) {
  if (!ec) return;
  auto text = what + ": " + ec.message();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  // Nobody sees a failure of the report itself: the terminal line or the message
  // box, and the exit status, still say it.
  (void)platform::write_file(platform::join(platform::temp_folder(), "Solvane-error.txt"), text);
  platform::report_failure(text);
  std::_Exit(1);
}

std::string data_dir() {
  std::string folder;
  if (auto chosen = platform::env("SOLVANE_DIR")) {
    folder = *chosen;
  } else {
    auto base = platform::config_folder();
    if (base.empty()) base = platform::temp_folder();
    folder = platform::join(base, "Solvane");
  }
  must(platform::make_folders(folder), "create data folder " + folder);
  // The progress and the page's address are this user's alone, whatever made them before.
  platform::keep_private(folder);
  return folder;
}

std::string forwarder(std::string const& url) {
  return "<!doctype html>\n<meta charset=\"utf-8\">\n<meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0; url=" + url + "\">\n<title>Solvane</title>\n";
}

namespace {

// Writes `bytes` as `path` whole, for this user only, or leaves what was there.
bool put_whole(std::string const& path, std::string const& bytes) {
  auto const temp = path + ".tmp";  // the folder is held: no other launcher writes here
  (void)platform::remove_file(temp);
  if (platform::create_file(temp, bytes)) return false;
  if (!platform::replace_file(temp, path)) return true;
  (void)platform::remove_file(temp);
  return false;
}

// The file the window opens, which forwards it to the page: the token never goes on a
// command line, which every user of the machine can read. The data folder's own when it
// names this page (written there by the launcher that holds the folder), else one in a
// new private folder of its own (a folder that takes nothing).
std::string window_file(std::string const& url, std::string const& data_folder) {
  auto const own = platform::join(data_folder, "launcher.html");
  std::string there;
  if (!platform::read_file(own, there, 4096) && there == forwarder(url)) return own;
  std::string folder;
  if (!platform::make_private_folder(platform::temp_folder(), folder)) {
    auto const file = platform::join(folder, "launcher.html");
    if (!platform::create_file(file, forwarder(url))) return file;
  }
  return {};
}

}  // namespace

std::string profile_folder(std::string const& data_folder) { return platform::join(data_folder, "window"); }

std::vector<std::string> browser_args(std::string const& address, std::string const& data_folder) {
  return {
      "--app=" + address,
      "--user-data-dir=" + profile_folder(data_folder),
      "--window-size=1296,768",
      "--no-first-run",
      "--no-default-browser-check",
      "--autoplay-policy=no-user-gesture-required",
  };
}

long open(std::string const& url, std::string const& data_folder) {
  if (!platform::can_show_window()) {
    platform::tell_user("Solvane: no display for a browser window; open " + url + " in a browser");
    return 0;
  }
  auto const file = window_file(url, data_folder);
  if (file.empty())
    must(std::make_error_code(std::errc::read_only_file_system), "write the window's page in " + data_folder);
  auto const address = platform::file_url(file);
  auto args = browser_args(address, data_folder);
  for (auto const& extra : platform::browser_extra_args()) args.push_back(extra);
  long pid = 0;
  for (auto const& candidate : platform::browser_candidates()) {
    if (platform::file_exists(candidate) && !platform::start_detached(candidate, args, &pid)) return pid;
  }
  must(platform::open_default_browser(address), "open " + address + " in the default browser");
  return 0;
}

bool page_url(std::string const& text, unsigned short& port, std::string& prefix) {
  std::string const start = "http://127.0.0.1:";
  if (text.compare(0, start.size(), start) != 0) return false;
  auto const slash = text.find('/', start.size());
  if (slash == std::string::npos || slash == start.size() || slash > start.size() + 5 ||
      text.size() != slash + 34 || text.back() != '/')
    return false;
  unsigned long number = 0;
  for (std::size_t i = start.size(); i < text.size(); ++i) {
    char const c = text[i];
    bool const digit = c >= '0' && c <= '9', hex = digit || (c >= 'a' && c <= 'f');
    if (i < slash ? !digit : i > slash && i + 1 < text.size() && !hex) return false;
    if (i < slash) number = number * 10 + static_cast<unsigned long>(c - '0');
  }
  // A port the system could have given: 1 to 65535, written without leading zeros.
  if (number == 0 || number > 65535 || text[start.size()] == '0') return false;
  port = static_cast<unsigned short>(number);
  prefix = text.substr(slash);
  return true;
}

void hold_or_hand_over(std::string const& folder) {
  auto const lock = platform::join(folder, "launcher.lock");
  auto const address = platform::join(folder, "launcher.url");
  // The holder records its page address once it listens: a few milliseconds, or a
  // launcher that never gets there and so lets go, for this one to take over. Long enough
  // for a holder on a loaded machine to answer a few probes.
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  for (;;) {
    bool busy = false;
    auto const ec = platform::take_hold(lock, busy);
    // A folder nobody can write in has no record to keep apart: start unheld.
    if (ec && platform::cause_of(ec) == platform::WriteCause::readonly) return;
    must(ec, "hold data folder " + folder);
    if (!busy) {
      // The address of a launcher that died goes before anyone reads it.
      (void)platform::remove_file(address);
      return;
    }
    // Only an address that answers as the holder's page: one left by a launcher that
    // died in a folder that could not lose it names nothing, or someone else's port.
    std::string url, prefix;
    unsigned short port = 0;
    if (!platform::read_file(address, url, 256) && page_url(url, port, prefix) && answers_as_page(port, prefix)) {
      // Its window comes forward; where it can't (closed, on another display, a system
      // without a way), a window opens on its page as a first start's would.
      platform::let_forward(port);
      if (!brought_forward(port, prefix, platform::window_place())) (void)open(url, folder);
      std::_Exit(0);
    }
    if (std::chrono::steady_clock::now() > until)
      must(std::make_error_code(std::errc::device_or_resource_busy),
           "another launcher holds data folder " + folder + " and shows no page");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Where a window finds this launcher's page, and a second launch on the folder its
// address: each written whole, for this user only (they carry the token), the window's
// first. A folder that takes nothing now only costs that launch its hand-over.
void record_address(std::string const& folder, std::string const& url) {
  if (put_whole(platform::join(folder, "launcher.html"), forwarder(url)))
    (void)put_whole(platform::join(folder, "launcher.url"), url);
}

void run(std::vector<CarriedFile> const& carried, std::string const& board) {
  auto const folder = data_dir();
  hold_or_hand_over(folder);
  tidy_records(folder);

  GameTree const files(carried);
  if (files.empty()) must(std::make_error_code(std::errc::no_such_file_or_directory), "open carried game folder");
  auto const index = files.find("index.html");
  if (index.kind != GameTree::Kind::file)
    must(std::make_error_code(std::errc::no_such_file_or_directory), "read carried game/index.html");

  unsigned char random[16];
  must(platform::secure_random(random, sizeof random), "draw the launch token");
  auto const prefix = "/" + token_text(random) + "/";

  Listener listener;
  must(listener.open(), "listen on 127.0.0.1:0");
  auto const address = listener.address();
  auto const url = "http://" + address + prefix;

  Alive alive;
  BrowserWindow window(profile_folder(folder));
  // The router and the file handler live in handle(); this is all they read.
  Site const site{address, prefix, std::string(index.bytes), folder, &alive, &files, board, &window};
  record_address(folder, url);

  try {
    std::thread([&] { must(listener.serve(site), "serve " + address); }).detach();
  } catch (std::system_error const& e) {
    must(e.code(), "start the server thread");
  }

  window.opened(open(url, folder));

  while (true) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (alive.idle(std::chrono::seconds(8))) break;
  }
  // Straight out: request threads still hold the site and the record, so no
  // destructor may run under them.
  std::_Exit(0);
}
