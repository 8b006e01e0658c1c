// The platform seam: everything the launcher needs from the operating system.
// platform_posix.cpp (Linux, macOS) and platform_windows.cpp implement it; no
// other file includes a system header. Paths and texts are UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// The variable's value, or nothing when it is unset or empty.
std::optional<std::string> env(char const* name);

// The user's configuration folder ("" when it can't be determined) and the temporary folder.
std::string config_folder();
std::string temp_folder();
std::string join(std::string const& folder, std::string const& name);

bool file_exists(std::string const& path);
// Creates the folder and its missing parents, each readable by this user only (0700).
std::error_code make_folders(std::string const& path);
// Makes the folder this user's only (0700), and each file in it (0600) and each folder in
// it (0700), whatever modes an older launcher or another program gave them; links are
// left as they are. Nothing to do on Windows, whose per-user folders are the user's own.
void keep_private(std::string const& folder);
// A new folder of this user's only, with a name nobody could have guessed, in `base`.
std::error_code make_private_folder(std::string const& base, std::string& made);
// The file: address of the file at `path`, its bytes escaped as a URL needs.
std::string file_url(std::string const& path);
// A regular file's bytes. A symbolic link at `path` is not followed (errc::too_many_links
// on POSIX), a FIFO or a device in its place is refused (errc::invalid_argument), never
// waited on; a file longer than `limit` gives errc::file_too_large.
std::error_code read_file(std::string const& path, std::string& out, std::size_t limit = SIZE_MAX);
// Creates or truncates `path`, readable by this user only, for the error report. On POSIX,
// whose temporary folder all users share, it follows no symbolic link in its place and
// refuses a file that belongs to another user (Windows gives each user a temporary folder).
std::error_code write_file(std::string const& path, std::string_view bytes);
// Creates `path` only where nothing is (no link followed: anything there gives
// errc::file_exists), readable by this user only; writes the bytes and flushes them to
// disk. On failure nothing it made is left.
std::error_code create_file(std::string const& path, std::string_view bytes);
// Renames `from` onto `to` in one step, replacing `to` (a link at `to` itself, never
// what it leads to).
std::error_code replace_file(std::string const& from, std::string const& to);
// Renames `from` to `to` in one step unless something is at `to` (errc::file_exists).
std::error_code rename_new(std::string const& from, std::string const& to);
// A second name for the file at `existing` (a hard link); fails where the file system has none.
std::error_code link_file(std::string const& existing, std::string const& name);
std::error_code remove_file(std::string const& path);
// The names in a folder, "." and ".." left out.
std::error_code list_folder(std::string const& folder, std::vector<std::string>& names);
// Makes the folder's entries (a rename into it) durable; nothing to do on Windows.
std::error_code sync_folder(std::string const& folder);

// What a failed write says to the player: no space left, a folder that can't be
// written, or anything else.
enum class WriteCause { full, readonly, other };
WriteCause cause_of(std::error_code const& ec);

// The hold on a data folder: an exclusive lock on the file at `path` (made when
// missing) that the system drops with the process (kill, crash, power cut), never
// to be let go before. `busy` says another process holds it. The file is opened for
// reading only, so that its folder can still turn read-only under a running launcher.
std::error_code take_hold(std::string const& path, bool& busy);

std::error_code secure_random(unsigned char* out, std::size_t n);

// Whether the loopback TCP connection whose far end is peer_ip:peer_port (the client's
// socket) and near end own_ip:own_port (addresses and ports in host order) was opened by a
// process of this user. Linux asks the kernel who owns the client's socket; a socket it no
// longer knows by an owner (closed already) or another user's is refused. Where the system
// can't be asked cheaply (Windows, macOS, a kernel without socket diagnostics) every
// connection passes.
bool peer_is_this_user(std::uint32_t peer_ip, std::uint16_t peer_port, std::uint32_t own_ip,
                       std::uint16_t own_port);

// The browsers to try, in order (each may or may not exist), and what the
// platform adds after the six arguments.
std::vector<std::string> browser_candidates();
std::vector<std::string> browser_extra_args();
// Starts a program without waiting for it and without leaving a zombie; its process id
// in `pid` when given.
std::error_code start_detached(std::string const& program, std::vector<std::string> const& args,
                               long* pid = nullptr);
// The last resort: hands the URL to the user's default browser.
std::error_code open_default_browser(std::string const& url);
// False where no browser could show a window (Linux without a display).
bool can_show_window();
// Where the windows this process opens appear: the X display DISPLAY names on Linux (its
// screen left out), "" where there is one desktop per session (Windows, macOS).
std::string window_place();
// The process that keeps the browser profile in `profile` open (the running browser every
// later start on that profile hands its window to), or 0 when none does.
long profile_owner(std::string const& profile);
// Whether process `pid` is a browser running on `profile`, so that a number the system gave
// again to another program once the browser ended names nothing: on Linux, one whose command
// line names it (--user-data-dir); on Windows, a process start_detached started that runs
// (its number is held), else one that runs; on macOS, one that runs.
bool on_profile(long pid, std::string const& profile);
// Brings a top-level window of one of the processes `pids` in front and gives it the focus,
// restoring it when minimised: "" once it is there, else why it could not be (no display,
// no such window, a system that gives no way or did not let it).
std::string bring_forward(std::vector<long> const& pids);
// Lets the process that listens on loopback `port` bring its window in front of this
// process's (Windows lets only the process in front hand that on); nothing elsewhere.
void let_forward(unsigned short port);
// One line for a person at a terminal; nowhere on Windows (no console).
void tell_user(std::string const& line);
// Why the launcher could not start, for the person who started it: a line on the
// terminal (POSIX), a message box (Windows, where the exe has no console).
void report_failure(std::string const& text);


// Text for the person who started the program from a terminal, on standard output or
// standard error. A Windows GUI program has no console of its own: it writes to
// the one it was started from, if any, else to where its output was sent.
void write_console(std::string_view text, bool error);

}  // namespace platform
