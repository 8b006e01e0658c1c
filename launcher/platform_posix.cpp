// The platform seam on Linux and macOS, the layer that stands in for Windows there.
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#if defined(__APPLE__)
#include <sys/random.h>
#elif defined(__linux__)
#include <sys/random.h>
#else
#error "platform_posix.cpp supports Linux and macOS"
#endif

extern char** environ;

namespace platform {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The program's absolute path, found through the search path; "" when absent.
std::string find_on_path(std::string const& name) {
  auto const path = env("PATH");
  if (!path) return {};
  std::size_t start = 0;
  while (start <= path->size()) {
    auto end = path->find(':', start);
    if (end == std::string::npos) end = path->size();
    auto folder = path->substr(start, end - start);
    start = end + 1;
    // An empty or relative entry is looked up from the current folder: never.
    if (folder.empty() || folder.front() != '/') continue;
    auto const candidate = join(folder, name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

}  // namespace

std::optional<std::string> env(char const* name) {
  char const* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::string config_folder() {
#if defined(__APPLE__)
  if (auto home = env("HOME")) return *home + "/Library/Application Support";
#else
  if (auto xdg = env("XDG_CONFIG_HOME")) return *xdg;
  if (auto home = env("HOME")) return *home + "/.config";
#endif
  return {};
}

std::string temp_folder() { return env("TMPDIR").value_or("/tmp"); }

std::string join(std::string const& folder, std::string const& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool file_exists(std::string const& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::error_code make_folders(std::string const& path) {
  if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  // Each prefix that ends before a '/' (and the whole path) in turn.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    auto const part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) == 0) continue;
    int const err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // A parent we may not create may still exist and be usable: only the last part decides.
    if (i < path.size() && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return {err == EEXIST ? ENOTDIR : err, std::generic_category()};
  }
  return {};
}

std::error_code read_file(std::string const& path, std::string& out) {
  int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  out.clear();
  char buf[65536];
  for (;;) {
    auto const n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto const ec = last_error();
      ::close(fd);
      return ec;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return {};
}

std::error_code write_file(std::string const& path, std::string_view bytes, bool durable) {
  // No O_TRUNC yet: a file that turns out not to be ours is left as it was.
  // O_NONBLOCK: a FIFO planted in its place would otherwise block the open
  // until someone reads it; it has no effect on a regular file.
  int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  std::error_code ec;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = last_error();
  } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ec = std::make_error_code(std::errc::permission_denied);
  } else if (::fchmod(fd, 0644) != 0 || ::ftruncate(fd, 0) != 0) {
    ec = last_error();
  }
  for (std::size_t done = 0; !ec && done < bytes.size();) {
    auto const n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ec = last_error();
    else done += static_cast<std::size_t>(n);
  }
  if (!ec && durable && ::fsync(fd) != 0) ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

std::error_code replace_file(std::string const& from, std::string const& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::error_code secure_random(unsigned char* out, std::size_t n) {
#if defined(__APPLE__)
  for (std::size_t done = 0; done < n; done += 256) {
    if (::getentropy(out + done, std::min<std::size_t>(256, n - done)) != 0) return last_error();
  }
#else
  for (std::size_t done = 0; done < n;) {
    auto const got = ::getrandom(out + done, n - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return last_error();
    done += static_cast<std::size_t>(got);
  }
#endif
  return {};
}

std::vector<std::string> browser_candidates() {
#if defined(__APPLE__)
  return {
      "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge",
      "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
      "/Applications/Chromium.app/Contents/MacOS/Chromium",
  };
#else
  std::vector<std::string> found;
  for (char const* name : {"microsoft-edge", "microsoft-edge-stable", "google-chrome",
                           "google-chrome-stable", "chromium", "chromium-browser"}) {
    auto path = find_on_path(name);
    if (!path.empty()) found.push_back(std::move(path));
  }
  return found;
#endif
}

std::vector<std::string> browser_extra_args() {
  // Chromium refuses to start as root unless its sandbox is turned off.
  if (::geteuid() == 0) return {"--no-sandbox"};
  return {};
}

std::error_code start_detached(std::string const& program, std::vector<std::string> const& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Its own session, so the terminal's Ctrl-C reaches the launcher only, and no
  // terminal output: the launcher prints nothing, nor do the programs it starts.
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attr);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Nothing else of ours either: the listener and the connections are opened
  // without close-on-exec, and a browser that kept the listener would hold
  // this start's port open, unanswered, after the launcher has ended.
  short flags = 0;
#if defined(POSIX_SPAWN_SETSID)
  flags |= POSIX_SPAWN_SETSID;
#endif
#if defined(__APPLE__)
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
#endif
  posix_spawnattr_setflags(&attr, flags);
  pid_t pid = 0;
  int const err = ::posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return {err, std::generic_category()};
  // Reaped when it ends, so it never lingers as a zombie while the launcher runs.
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (std::system_error const&) {
    // The program runs all the same; without a thread to spare it stays a zombie once it ends.
  }
  return {};
}

std::error_code open_default_browser(std::string const& url) {
#if defined(__APPLE__)
  char const* opener = "open";
#else
  char const* opener = "xdg-open";
#endif
  auto const path = find_on_path(opener);
  if (path.empty())
    return std::make_error_code(std::errc::no_such_file_or_directory);
  return start_detached(path, {url});
}

bool can_show_window() {
#if defined(__APPLE__)
  return true;
#else
  return env("DISPLAY") || env("WAYLAND_DISPLAY");
#endif
}

void tell_user(std::string const& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace platform

namespace platform {

void write_console(std::string_view text, bool error) {
  auto* const to = error ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

}  // namespace platform
