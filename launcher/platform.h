// The platform seam: everything the launcher needs from the operating system.
// platform_posix.cpp (Linux, macOS) and platform_windows.cpp implement it; no
// other file includes a system header. Paths and texts are UTF-8.
#pragma once
#include <cstddef>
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
// Creates the folder and its missing parents (0755).
std::error_code make_folders(std::string const& path);
std::error_code read_file(std::string const& path, std::string& out);
// Creates or truncates `path` (0644); `durable` flushes it to disk. On POSIX, whose
// temporary folder all users share, it follows no symbolic link in its place and
// refuses a file that belongs to another user (Windows gives each user a temporary folder).
std::error_code write_file(std::string const& path, std::string_view bytes, bool durable);
// Renames `from` onto `to` in one step, replacing `to`.
std::error_code replace_file(std::string const& from, std::string const& to);

std::error_code secure_random(unsigned char* out, std::size_t n);

// The browsers to try, in order (each may or may not exist), and what the
// platform adds after the six arguments.
std::vector<std::string> browser_candidates();
std::vector<std::string> browser_extra_args();
// Starts a program without waiting for it and without leaving a zombie.
std::error_code start_detached(std::string const& program, std::vector<std::string> const& args);
// The last resort: hands the URL to the user's default browser.
std::error_code open_default_browser(std::string const& url);
// False where no browser could show a window (Linux without a display).
bool can_show_window();
// One line for a person at a terminal; nowhere on Windows (no console).
void tell_user(std::string const& line);


// Text for the person who started the program from a terminal, on standard output or
// standard error. A Windows GUI program has no console of its own: it writes to
// the one it was started from, if any, else to where its output was sent.
void write_console(std::string_view text, bool error);

}  // namespace platform
