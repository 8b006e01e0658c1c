// solvane-board: reads its command line, opens the board and its listener, serves
// until SIGTERM or SIGINT, then stops accepting, lets the replays under way finish
// and exits. Everything else is the Board's (api.h) and the core's (http_core.h).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "api.h"
#include "args.h"
#include "service.h"

namespace {

// From the signal to the exit, at the most: the replays under way (two hours of
// play replay in under two seconds) and the answers after them.
constexpr auto stop_time = std::chrono::seconds(9);

void say(std::string const& fields) {
  auto const line = log_line(fields);
  (void)!::write(2, line.data(), line.size());
}

int stop_pipe[2] = {-1, -1};

void wake(int) {
  char const c = 1;
  (void)!::write(stop_pipe[1], &c, 1);
}

// A database address as it may be logged: without a password.
std::string without_password(std::string db) {
  auto const scheme = db.find("://");
  auto const at = db.find('@');
  if (scheme == std::string::npos || at == std::string::npos || at < scheme) return db;
  auto const colon = db.find(':', scheme + 3);
  if (colon != std::string::npos && colon < at) db.erase(colon, at - colon);
  return db;
}

}  // namespace

int main(int argc, char** argv) {
  char const* state = std::getenv("STATE_DIRECTORY");
  auto const line = read_command_line({argv + 1, argv + argc}, state ? state : "",
                                      static_cast<int>(std::thread::hardware_concurrency()));
  if (!line.run) {
    (void)!::write(line.status ? 2 : 1, line.text.data(), line.text.size());
    return line.status;
  }

  // The stop signals are held off in every thread the board starts (and those the
  // engine's library starts from them) and taken by the main thread alone, below;
  // whichever thread one still reaches, its handler only wakes the main thread
  // through this pipe.
  if (::pipe(stop_pipe) != 0) {
    say("\"error\":" + json_string(std::string("make the stop pipe: ") + std::strerror(errno)));
    return 1;
  }
  struct sigaction on_stop {};
  on_stop.sa_handler = wake;
  sigemptyset(&on_stop.sa_mask);
  on_stop.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &on_stop, nullptr);
  sigaction(SIGINT, &on_stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  http_core::Listener listener;
  if (auto const ec = listener.open(line.listen)) {
    say("\"error\":" + json_string("listen on " + line.listen + ": " + ec.message()));
    return 1;
  }
  std::optional<Board> board;
  try {
    board.emplace(line.options);
  } catch (std::exception const& e) {
    say("\"error\":" + json_string("open the board on " + without_password(line.options.db) + ": " + e.what()));
    return 1;
  }
  std::optional<GameTree> game;
  if (line.options.game) game.emplace(carried_files());
  Service const service(*board, game ? &*game : nullptr, true);

  std::mutex mutex;
  std::condition_variable served;
  bool done = false;
  std::error_code failure;
  std::thread serving([&] {
    auto const ec = listener.serve(std::cref(service), service_options(line.options.workers));
    std::lock_guard<std::mutex> lock(mutex);
    failure = ec;
    done = true;
    served.notify_all();
    if (ec) wake(0);
  });
  say("\"listening\":" + json_string(listener.address()) + ",\"db\":" +
      json_string(without_password(line.options.db)) + ",\"workers\":" + std::to_string(line.options.workers) +
      ",\"version\":\"" SOLVANE_VERSION "\"");

  pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
  char woken = 0;
  while (::read(stop_pipe[0], &woken, 1) < 0 && errno == EINTR) {
  }
  auto const until = std::chrono::steady_clock::now() + stop_time;
  listener.stop();
  board->stop();
  std::unique_lock<std::mutex> lock(mutex);
  if (!served.wait_until(lock, until, [&] { return done; })) {
    // Every acknowledged claim is committed already; what was cut off stays pending for the next start.
    say("\"stopped\":\"answers still under way were cut off\"");
    std::_Exit(0);
  }
  lock.unlock();
  serving.join();
  if (failure) {
    say("\"error\":" + json_string("serve " + listener.address() + ": " + failure.message()));
    return 1;
  }
  say("\"stopped\":\"cleanly\"");
  return 0;
}
