#include "launch.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "alive.h"
#include "handler.h"
#include "platform.h"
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
  return folder;
}

std::vector<std::string> browser_args(std::string const& url, std::string const& data_folder) {
  return {
      "--app=" + url,
      "--user-data-dir=" + platform::join(data_folder, "window"),
      "--window-size=1296,768",
      "--no-first-run",
      "--no-default-browser-check",
      "--autoplay-policy=no-user-gesture-required",
  };
}

void open(std::string const& url, std::string const& data_folder) {
  if (!platform::can_show_window()) {
    platform::tell_user("Solvane: no display for a browser window; open " + url + " in a browser");
    return;
  }
  auto args = browser_args(url, data_folder);
  for (auto const& extra : platform::browser_extra_args()) args.push_back(extra);
  for (auto const& candidate : platform::browser_candidates()) {
    if (platform::file_exists(candidate) && !platform::start_detached(candidate, args)) return;
  }
  must(platform::open_default_browser(url), "open " + url + " in the default browser");
}

namespace {

// A page address as this launcher writes it: http://127.0.0.1:<port>/<token>/.
bool page_url(std::string const& text) {
  std::string const start = "http://127.0.0.1:";
  if (text.compare(0, start.size(), start) != 0) return false;
  auto const slash = text.find('/', start.size());
  if (slash == start.size() || slash == std::string::npos || text.size() != slash + 34 || text.back() != '/')
    return false;
  for (std::size_t i = start.size(); i < text.size(); ++i) {
    char const c = text[i];
    bool const digit = c >= '0' && c <= '9', hex = digit || (c >= 'a' && c <= 'f');
    if (i < slash ? !digit : i > slash && i + 1 < text.size() && !hex) return false;
  }
  return true;
}

}  // namespace

void hold_or_hand_over(std::string const& folder) {
  auto const lock = platform::join(folder, "launcher.lock");
  auto const address = platform::join(folder, "launcher.url");
  // The holder records its page address once it listens: a few milliseconds, or a
  // launcher that never gets there and so lets go, for this one to take over.
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
    std::string url;
    if (!platform::read_file(address, url, 256) && page_url(url)) {
      open(url, folder);
      std::_Exit(0);
    }
    if (std::chrono::steady_clock::now() > until)
      must(std::make_error_code(std::errc::device_or_resource_busy),
           "another launcher holds data folder " + folder + " and shows no page");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Where a second launch on the folder finds this launcher's page: written whole,
// for this user only (the address carries the token). A folder that takes nothing
// now only costs that launch its hand-over.
void record_address(std::string const& folder, std::string const& url) {
  auto const address = platform::join(folder, "launcher.url");
  auto const temp = address + ".tmp";  // the folder is held: no other launcher writes here
  (void)platform::remove_file(temp);
  if (!platform::create_file(temp, url, true) && platform::replace_file(temp, address))
    (void)platform::remove_file(temp);
}

void run(std::vector<CarriedFile> const& carried) {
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
  // The router and the file handler live in handle(); this is all they read.
  Site const site{address, prefix, std::string(index.bytes), folder, &alive, &files};
  record_address(folder, url);

  try {
    std::thread([&] { must(listener.serve(site), "serve " + address); }).detach();
  } catch (std::system_error const& e) {
    must(e.code(), "start the server thread");
  }

  open(url, folder);

  while (true) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (alive.idle(std::chrono::seconds(8))) break;
  }
  // Straight out: request threads still hold the site and the record, so no
  // destructor may run under them.
  std::_Exit(0);
}
