// The platform seam on Linux and macOS, the layer that stands in for Windows there. On
// Linux it reaches the X display through libX11, loaded only when a window is to come forward.
#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <type_traits>

#if defined(__APPLE__)
#include <sys/random.h>
#elif defined(__linux__)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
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
    if (::mkdir(part.c_str(), 0700) == 0) continue;
    int const err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // A parent we may not create may still exist and be usable: only the last part decides.
    if (i < path.size() && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return {err == EEXIST ? ENOTDIR : err, std::generic_category()};
  }
  return {};
}

void keep_private(std::string const& folder) {
  (void)::chmod(folder.c_str(), 0700);
  std::vector<std::string> names;
  if (list_folder(folder, names)) return;
  for (auto const& name : names) {
    auto const path = join(folder, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    // chmod follows a link: only what is itself a file or a folder here is changed.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600) (void)::chmod(path.c_str(), 0600);
    if (S_ISDIR(st.st_mode) && (st.st_mode & 0777) != 0700) (void)::chmod(path.c_str(), 0700);
  }
}

std::error_code make_private_folder(std::string const& base, std::string& made) {
  std::string name = join(base, "Solvane-XXXXXX");
  if (!::mkdtemp(name.data())) return last_error();  // 0700
  made = name;
  return {};
}

std::string file_url(std::string const& path) {
  static char const digits[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~/").find(static_cast<char>(c)) != std::string_view::npos)
      out += static_cast<char>(c);
    else out += '%', out += digits[c >> 4], out += digits[c & 15];
  }
  return out;
}

std::error_code read_file(std::string const& path, std::string& out, std::size_t limit) {
  // O_NONBLOCK: a FIFO in the file's place would otherwise hold the open until
  // someone writes to it; it has no effect on a regular file.
  int const fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? std::make_error_code(std::errc::too_many_links) : last_error();
  out.clear();
  std::error_code ec;
  struct stat st {};
  if (::fstat(fd, &st) != 0) ec = last_error();
  else if (!S_ISREG(st.st_mode)) ec = std::make_error_code(std::errc::invalid_argument);
  char buf[65536];
  while (!ec) {
    auto const n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ec = last_error();
    if (n <= 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit) ec = std::make_error_code(std::errc::file_too_large);
    else out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ec;
}

std::error_code write_file(std::string const& path, std::string_view bytes) {
  // No O_TRUNC yet: a file that turns out not to be ours is left as it was.
  // O_NONBLOCK: a FIFO planted in its place would otherwise block the open
  // until someone reads it; it has no effect on a regular file.
  int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  std::error_code ec;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = last_error();
  } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ec = std::make_error_code(std::errc::permission_denied);
  } else if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0) {
    ec = last_error();
  }
  for (std::size_t done = 0; !ec && done < bytes.size();) {
    auto const n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ec = last_error();
    else done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

std::error_code create_file(std::string const& path, std::string_view bytes) {
  // O_EXCL never follows a link, and fails on anything already at the name.
  int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  std::error_code ec;
  if (::fchmod(fd, 0600) != 0) ec = last_error();  // whatever the umask took away
  for (std::size_t done = 0; !ec && done < bytes.size();) {
    auto const n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ec = last_error();
    else done += static_cast<std::size_t>(n);
  }
  if (!ec && ::fsync(fd) != 0) ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  if (ec) ::unlink(path.c_str());
  return ec;
}

std::error_code replace_file(std::string const& from, std::string const& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::error_code rename_new(std::string const& from, std::string const& to) {
#if defined(__APPLE__)
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) != 0) return last_error();
#else
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // A file system without the flag: a second name first, which fails on anything there.
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  if (::unlink(from.c_str()) != 0) return last_error();
#endif
  return {};
}

std::error_code link_file(std::string const& existing, std::string const& name) {
  if (::link(existing.c_str(), name.c_str()) != 0) return last_error();
  return {};
}

std::error_code remove_file(std::string const& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

std::error_code list_folder(std::string const& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return last_error();
  while (auto const* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return {};
}

std::error_code sync_folder(std::string const& folder) {
  int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code ec;
  // Some file systems can't sync a folder (EINVAL): their renames are as durable as they get.
  if (::fsync(fd) != 0 && errno != EINVAL) ec = last_error();
  ::close(fd);
  return ec;
}

WriteCause cause_of(std::error_code const& ec) {
  if (ec.category() != std::generic_category()) return WriteCause::other;
  switch (ec.value()) {
    case ENOSPC:
    case EDQUOT:
      return WriteCause::full;
    case EROFS:
    case EACCES:
    case EPERM:
      return WriteCause::readonly;
    default:
      return WriteCause::other;
  }
}

std::error_code take_hold(std::string const& path, bool& busy) {
  busy = false;
  int const fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  std::error_code ec;
  struct stat st {};
  if (::fstat(fd, &st) != 0) ec = last_error();
  else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) ec = std::make_error_code(std::errc::permission_denied);
  // flock, not fcntl locks: those go as soon as any descriptor of the file closes.
  while (!ec && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) busy = true;
    else ec = last_error();
    break;
  }
  // Held: the descriptor stays open, unnamed, until the process ends.
  if (ec || busy) ::close(fd);
  return ec;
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

#if defined(__linux__)
namespace {

// The kernel's socket diagnostics, asked about one socket at a time. Opened when the
// program starts, so that a process out of descriptors still asks.
int open_diagnostics() {
  int const fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return -1;
  struct timeval const wait {1, 0};  // an answer that never comes refuses that one connection
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return fd;
}
int const diagnostics = open_diagnostics();
std::mutex diagnostics_mutex;

}  // namespace

bool peer_is_this_user(std::uint32_t peer_ip, std::uint16_t peer_port, std::uint32_t own_ip,
                       std::uint16_t own_port) {
  if (diagnostics < 0) return true;
  std::lock_guard<std::mutex> lock(diagnostics_mutex);
  static std::uint32_t sequence = 0;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 req;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;  // one socket, found by its four numbers
  ask.header.nlmsg_seq = ++sequence;
  ask.req.sdiag_family = AF_INET;
  ask.req.sdiag_protocol = IPPROTO_TCP;
  ask.req.idiag_states = ~0u;
  // The client's socket: its own end is the peer, its far end this server.
  ask.req.id.idiag_sport = htons(peer_port);
  ask.req.id.idiag_dport = htons(own_port);
  ask.req.id.idiag_src[0] = htonl(peer_ip);
  ask.req.id.idiag_dst[0] = htonl(own_ip);
  ask.req.id.idiag_cookie[0] = ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(diagnostics, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return false;
  alignas(nlmsghdr) char answer[8192];
  for (;;) {
    auto const got = ::recv(diagnostics, answer, sizeof answer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    int left = static_cast<int>(got);
    for (auto* h = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_seq != sequence) continue;  // a late answer to an earlier question
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return false;  // an error: no such socket
      auto const* found = static_cast<inet_diag_msg const*>(NLMSG_DATA(h));
      // A socket closed already is kept by the kernel without its owner (uid 0).
      return found->idiag_uid == ::geteuid();
    }
  }
}
#else
bool peer_is_this_user(std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t) { return true; }
#endif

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

std::error_code start_detached(std::string const& program, std::vector<std::string> const& args,
                               long* started) {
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
  if (started) *started = pid;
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

std::string window_place() {
#if defined(__APPLE__)
  return {};
#else
  // One display whatever screen of it is named: ":0.0" is ":0".
  auto place = env("DISPLAY").value_or("");
  auto const dot = place.rfind('.');
  if (dot != std::string::npos && dot > place.rfind(':') && dot + 1 < place.size() &&
      place.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    place.resize(dot);
  return place;
#endif
}

long profile_owner(std::string const& profile) {
  // Chromium-made browsers mark the profile they run on with a link, SingletonLock,
  // that names "<host>-<pid>": the process every later start on it hands its window to.
  char target[512];
  auto const n = ::readlink(join(profile, "SingletonLock").c_str(), target, sizeof target - 1);
  if (n <= 0) return 0;
  std::string const mark(target, static_cast<std::size_t>(n));
  auto const dash = mark.rfind('-');
  char host[256] = {};
  if (dash == std::string::npos || ::gethostname(host, sizeof host - 1) != 0 || mark.substr(0, dash) != host)
    return 0;
  long pid = 0;
  for (auto c : mark.substr(dash + 1)) {
    if (c < '0' || c > '9' || pid > 4194304) return 0;
    pid = pid * 10 + (c - '0');
  }
  // A mark left by a browser that crashed names nobody, or a process reusing its number.
  return on_profile(pid, profile) ? pid : 0;
}

bool on_profile(long pid, std::string const& profile) {
  if (pid <= 0 || pid > 4194304) return false;
#if defined(__linux__)
  std::string line;
  if (read_file("/proc/" + std::to_string(pid) + "/cmdline", line, 1 << 20)) return false;
  auto const wanted = "--user-data-dir=" + profile;
  for (std::size_t at = 0; at < line.size();) {
    auto end = line.find('\0', at);
    if (end == std::string::npos) end = line.size();
    if (line.compare(at, end - at, wanted) == 0) return true;
    at = end + 1;
  }
  return false;
#else
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

#if defined(__linux__)
namespace {

// libX11, loaded when a window is first asked for, so that the launcher starts on a
// machine without it; never unloaded.
struct X11 {
  Display* (*open)(char const*);
  int (*close)(Display*);
  Window (*root)(Display*);
  Atom (*atom)(Display*, char const*, Bool);
  int (*property)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                  unsigned char**);
  int (*free)(void*);
  Status (*tree)(Display*, Window, Window*, Window*, Window**, unsigned int*);
  Status (*attributes)(Display*, Window, XWindowAttributes*);
  Status (*send)(Display*, Window, Bool, long, XEvent*);
  int (*raise)(Display*, Window);
  int (*focus)(Display*, Window, int, Time);
  int (*focused)(Display*, Window*, int*);
  int (*sync)(Display*, Bool);
  XErrorHandler (*on_error)(XErrorHandler);
  XIOErrorHandler (*on_io_error)(XIOErrorHandler);
  // libX11 1.7 and later: what a lost connection does instead of ending the process.
  void (*on_io_exit)(Display*, void (*)(Display*, void*), void*);
};

X11 const* x11() {
  static X11 const* const loaded = []() -> X11 const* {
    void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static X11 x;
    bool whole = true;
    auto take = [&](auto& fn, char const* name, bool needed = true) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      if (!fn && needed) whole = false;
    };
    take(x.open, "XOpenDisplay");
    take(x.close, "XCloseDisplay");
    take(x.root, "XDefaultRootWindow");
    take(x.atom, "XInternAtom");
    take(x.property, "XGetWindowProperty");
    take(x.free, "XFree");
    take(x.tree, "XQueryTree");
    take(x.attributes, "XGetWindowAttributes");
    take(x.send, "XSendEvent");
    take(x.raise, "XRaiseWindow");
    take(x.focus, "XSetInputFocus");
    take(x.focused, "XGetInputFocus");
    take(x.sync, "XSync");
    take(x.on_error, "XSetErrorHandler");
    take(x.on_io_error, "XSetIOErrorHandler");
    take(x.on_io_exit, "XSetIOErrorExitHandler", false);
    if (!whole) return nullptr;
    // A window that goes while it is looked at is an error of that one request, never
    // the end of the launcher (Xlib's own handler exits).
    x.on_error([](Display*, XErrorEvent*) { return 0; });
    x.on_io_error([](Display*) { return 0; });
    return &x;
  }();
  return loaded;
}

// One window property of 32-bit items (windows, cardinals), as many as it holds.
std::vector<unsigned long> items(X11 const& x, Display* d, Window w, Atom name, Atom type) {
  Atom got = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (x.property(d, w, name, 0, 65536, False, type, &got, &format, &count, &left, &data) == Success && data &&
      got == type && format == 32) {
    auto const* values = reinterpret_cast<unsigned long const*>(data);  // Xlib hands 32-bit items as longs
    out.assign(values, values + count);
  }
  if (data) x.free(data);
  return out;
}

Window one(X11 const& x, Display* d, Window w, Atom name, Atom type) {
  auto const v = items(x, d, w, name, type);
  return v.empty() ? None : v.front();
}

// Shown, and a window of its own: no bubble or menu (they stand over one and go with it).
bool viewable(X11 const& x, Display* d, Window w) {
  XWindowAttributes a{};
  return x.attributes(d, w, &a) && a.map_state == IsViewable && !a.override_redirect;
}

std::vector<Window> children(X11 const& x, Display* d, Window w) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  if (x.tree(d, w, &root, &parent, &kids, &n) && kids) out.assign(kids, kids + n);  // bottom to top
  if (kids) x.free(kids);
  return out;
}

// Waits up to a second and a half for `done`, asking again every 10 ms.
template <class Test>
bool settles(Test done) {
  auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string bring_forward_x11(X11 const& x, Display* d, std::vector<long> const& pids) {
  Window const root = x.root(d);
  auto atom = [&](char const* name) { return x.atom(d, name, False); };
  Atom const pid_atom = atom("_NET_WM_PID"), active = atom("_NET_ACTIVE_WINDOW");
  Atom const check = atom("_NET_SUPPORTING_WM_CHECK");
  // A main window of one of the processes: a dialog or bubble over it names it as its own.
  auto const ours = [&](Window w) {
    auto const pid = items(x, d, w, pid_atom, XA_CARDINAL);
    return !pid.empty() &&
           std::find(pids.begin(), pids.end(), static_cast<long>(pid.front())) != pids.end() &&
           one(x, d, w, XA_WM_TRANSIENT_FOR, XA_WINDOW) == None;
  };
  // A window manager of today says it runs by a window that names itself (a name left
  // on the root by one that ended names a window gone, or another).
  Window const wm = one(x, d, root, check, XA_WINDOW);
  if (wm != None && one(x, d, wm, check, XA_WINDOW) == wm) {
    Window found = None;
    auto managed = items(x, d, root, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (managed.empty()) managed = items(x, d, root, atom("_NET_CLIENT_LIST"), XA_WINDOW);
    for (auto w : managed)
      if (ours(w)) found = w;  // the last is the highest
    if (found == None) return "no window of the browser on " + window_place();
    // Asked as a pager asks, which the window manager grants whatever the focus rules;
    // it restores a minimised window and takes it to the current desktop.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = found;
    e.xclient.message_type = active;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    x.send(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    x.sync(d, False);
    if (!settles([&] { return one(x, d, root, active, XA_WINDOW) == found; }))
      return "the window manager did not bring the window forward";
    return {};
  }
  // No window manager (or one that says nothing): the browser's mapped top-level window,
  // or its child under a frame, raised and focused here.
  Window frame = None, found = None;
  for (auto top : children(x, d, root)) {
    if (ours(top) && viewable(x, d, top)) frame = found = top;
    else
      for (auto w : children(x, d, top))
        if (ours(w) && viewable(x, d, w)) frame = top, found = w;
  }
  if (found == None) return "no window of the browser on " + window_place();
  x.raise(d, frame);
  x.focus(d, found, RevertToParent, CurrentTime);
  x.sync(d, False);
  Window focused = None;
  int revert = 0;
  x.focused(d, &focused, &revert);
  auto const top = children(x, d, root);
  if (focused != found || top.empty() || top.back() != frame)
    return "the window could not be brought forward";
  return {};
}

}  // namespace

std::string bring_forward(std::vector<long> const& pids) {
  auto const display = env("DISPLAY");
  if (!display) return "no X display to bring a window forward on";
  // Xlib's handlers are the process's: one request at a time, and one held up by a display
  // that never answers holds up no other for long.
  static std::timed_mutex one_at_a_time;
  std::unique_lock<std::timed_mutex> lock(one_at_a_time, std::defer_lock);
  if (!lock.try_lock_for(std::chrono::seconds(2))) return "another request is bringing the window forward";
  auto const* x = x11();
  if (!x) return "no libX11 to bring a window forward with";
  Display* d = x->open(display->c_str());
  if (!d) return "the X display " + *display + " does not answer";
  // A display that goes mid-way fails the requests after it instead of ending the launcher.
  if (x->on_io_exit) x->on_io_exit(d, [](Display*, void*) {}, nullptr);
  auto why = bring_forward_x11(*x, d, pids);
  x->close(d);
  return why;
}
#else
std::string bring_forward(std::vector<long> const&) {
  return "no way to bring a window forward on this system";
}
#endif

void let_forward(unsigned short) {}

void tell_user(std::string const& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

void report_failure(std::string const& text) { tell_user("Solvane: " + text); }

}  // namespace platform

namespace platform {

void write_console(std::string_view text, bool error) {
  auto* const to = error ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

}  // namespace platform
