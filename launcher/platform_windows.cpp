// The platform seam on Windows: the system the players run.
#include "platform.h"

#ifndef _WIN32
#error "platform_windows.cpp is the Windows side of the seam"
#endif

#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>
#include <iphlpapi.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::wstring wide(std::string const& s) {
  if (s.empty()) return {};
  int const n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string narrow(wchar_t const* s, std::size_t len) {
  if (len == 0) return {};
  int const n = WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(len), out.data(), n, nullptr, nullptr);
  return out;
}

// Win32 error codes with the system's own wording, in UTF-8.
class Win32Category : public std::error_category {
 public:
  char const* name() const noexcept override { return "win32"; }
  std::string message(int code) const override {
    wchar_t* text = nullptr;
    DWORD const n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0,
                                   nullptr);
    std::string out = n ? narrow(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
  }
};

std::error_code win32(DWORD code) {
  static Win32Category const category;
  return {static_cast<int>(code), category};
}
std::error_code last_error() { return win32(GetLastError()); }

bool is_folder(std::wstring const& path) {
  DWORD const a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A path from a drive's root (C:\...) or a share (\\server\...); any other
// is looked up from the current folder.
bool absolute(std::string const& p) {
  return (p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) || p.rfind("\\\\", 0) == 0;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(std::wstring const& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

std::optional<std::string> env(char const* name) {
  auto const key = wide(name);
  DWORD n = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(key.c_str(), value.data(), n);
  if (n == 0) return std::nullopt;
  return narrow(value.data(), n);
}

std::string config_folder() { return env("AppData").value_or(""); }

std::string temp_folder() {
  wchar_t buf[MAX_PATH + 2];
  DWORD const n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  return narrow(buf, n);
}

std::string join(std::string const& folder, std::string const& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

bool file_exists(std::string const& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::error_code make_folders(std::string const& path) {
  auto const w = wide(path);
  if (w.empty()) return win32(ERROR_PATH_NOT_FOUND);
  // Every prefix that ends before a separator, then the whole; drive and share
  // roots fail to create and are passed over: the whole path decides.
  std::error_code last;
  for (std::size_t i = 1; i <= w.size(); ++i) {
    if (i < w.size() && w[i] != L'\\' && w[i] != L'/') continue;
    auto const part = w.substr(0, i);
    if (CreateDirectoryW(part.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) continue;
    last = last_error();
  }
  if (is_folder(w)) return {};
  return last ? last : win32(ERROR_ALREADY_EXISTS);
}

// The user's own profile folders carry ACLs that shut other users out: nothing to add.
void keep_private(std::string const&) {}

std::error_code make_private_folder(std::string const& base, std::string& made) {
  unsigned char random[8];
  if (auto ec = secure_random(random, sizeof random)) return ec;
  static char const digits[] = "0123456789abcdef";
  std::string name = "Solvane-";
  for (unsigned char b : random) name += digits[b >> 4], name += digits[b & 15];
  made = join(base, name);
  if (!CreateDirectoryW(wide(made).c_str(), nullptr)) return last_error();
  return {};
}

std::string file_url(std::string const& path) {
  static char const digits[] = "0123456789ABCDEF";
  std::string out = "file:///";
  for (unsigned char c : path) {
    if (c == '\\') out += '/';
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             std::string_view("-._~/:").find(static_cast<char>(c)) != std::string_view::npos)
      out += static_cast<char>(c);
    else out += '%', out += digits[c >> 4], out += digits[c & 15];
  }
  return out;
}

std::error_code read_file(std::string const& path, std::string& out, std::size_t limit) {
  out.clear();
  DWORD const attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return std::make_error_code(std::errc::too_many_links);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::make_error_code(std::errc::invalid_argument);
  // The reparse point itself, should one have been put there since: never what it leads to.
  HANDLE const h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  char buf[65536];
  std::error_code ec;
  BY_HANDLE_FILE_INFORMATION info{};
  // A pipe or a device in the file's place is refused, never waited on.
  if (GetFileType(h) != FILE_TYPE_DISK) ec = std::make_error_code(std::errc::invalid_argument);
  else if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    ec = std::make_error_code(std::errc::too_many_links);
  while (!ec) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      ec = last_error();
      break;
    }
    if (got == 0) break;
    if (out.size() + got > limit) ec = std::make_error_code(std::errc::file_too_large);
    else out.append(buf, got);
  }
  CloseHandle(h);
  return ec;
}

namespace {

// Writes all of `bytes` to an open file, in pieces WriteFile takes.
std::error_code write_all(HANDLE h, std::string_view bytes) {
  std::error_code ec;
  for (std::size_t done = 0; !ec && done < bytes.size();) {
    DWORD wrote = 0;
    DWORD const chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr)) ec = last_error();
    done += wrote;
  }
  return ec;
}

}  // namespace

std::error_code write_file(std::string const& path, std::string_view bytes) {
  HANDLE const h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  std::error_code ec = write_all(h, bytes);
  if (!CloseHandle(h) && !ec) ec = last_error();
  return ec;
}

// Nothing to restrict here: a user's folders are that user's own.
std::error_code create_file(std::string const& path, std::string_view bytes) {
  auto const name = wide(path);
  // CREATE_NEW fails on anything already at the name, a link included.
  HANDLE const h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
      return std::make_error_code(std::errc::file_exists);
    return last_error();
  }
  std::error_code ec = write_all(h, bytes);
  if (!ec && !FlushFileBuffers(h)) ec = last_error();
  if (!CloseHandle(h) && !ec) ec = last_error();
  if (ec) DeleteFileW(name.c_str());
  return ec;
}

std::error_code replace_file(std::string const& from, std::string const& to) {
  if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return last_error();
  return {};
}

std::error_code rename_new(std::string const& from, std::string const& to) {
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
    return std::make_error_code(std::errc::file_exists);
  return last_error();
}

std::error_code link_file(std::string const& existing, std::string const& name) {
  if (!CreateHardLinkW(wide(name).c_str(), wide(existing).c_str(), nullptr)) return last_error();
  return {};
}

std::error_code remove_file(std::string const& path) {
  if (!DeleteFileW(wide(path).c_str())) return last_error();
  return {};
}

std::error_code list_folder(std::string const& folder, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found;
  HANDLE const h = FindFirstFileW(wide(join(folder, "*")).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  do {
    auto name = narrow(found.cFileName, wcslen(found.cFileName));
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return {};
}

// MOVEFILE_WRITE_THROUGH already waits for the rename to reach the disk.
std::error_code sync_folder(std::string const&) { return {}; }

WriteCause cause_of(std::error_code const& ec) {
  if (ec.category() == std::generic_category())
    return ec == std::errc::no_space_on_device ? WriteCause::full
           : ec == std::errc::permission_denied ? WriteCause::readonly
                                                : WriteCause::other;
  if (ec.category().name() != std::string_view("win32")) return WriteCause::other;
  switch (ec.value()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return WriteCause::full;
    case ERROR_WRITE_PROTECT:
    case ERROR_ACCESS_DENIED:
      return WriteCause::readonly;
    default:
      return WriteCause::other;
  }
}

std::error_code take_hold(std::string const& path, bool& busy) {
  busy = false;
  HANDLE const h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  OVERLAPPED at{};
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return {};  // never closed
  auto const err = GetLastError();
  CloseHandle(h);
  if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
    busy = true;
    return {};
  }
  return win32(err);
}

std::error_code secure_random(unsigned char* out, std::size_t n) {
  if (BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    return win32(ERROR_GEN_FAILURE);
  return {};
}

// Windows names a connection's owner only by process (GetExtendedTcpTable), not cheaply
// by user: every loopback connection passes, as the token alone guards the page there.
bool peer_is_this_user(std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t) { return true; }

std::vector<std::string> browser_candidates() {
  std::vector<std::string> found;
  for (char const* folder : {"ProgramFiles(x86)", "ProgramFiles", "LocalAppData"}) {
    // An unset folder would leave a relative path, found in whatever folder is current.
    auto const base = env(folder);
    if (!base) continue;
    for (char const* rel : {"Microsoft\\Edge\\Application\\msedge.exe", "Google\\Chrome\\Application\\chrome.exe"})
      found.push_back(join(*base, rel));
  }
  return found;
}

std::vector<std::string> browser_extra_args() { return {}; }

namespace {

// The processes start_detached was asked the number of, each with a handle that keeps its
// number from being given to another process once it ended.
std::mutex followed_mutex;
std::vector<std::pair<DWORD, HANDLE>> followed;

}  // namespace

std::error_code start_detached(std::string const& program, std::vector<std::string> const& args,
                               long* started) {
  auto const app = wide(program);
  std::wstring line = quoted(app);
  for (auto const& a : args) line += L" " + quoted(wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return last_error();
  CloseHandle(pi.hThread);
  if (started) {
    *started = static_cast<long>(pi.dwProcessId);
    // Held, so that the number names this process and no later one (on_profile).
    std::lock_guard<std::mutex> lock(followed_mutex);
    followed.emplace_back(pi.dwProcessId, pi.hProcess);
  } else {
    CloseHandle(pi.hProcess);
  }
  return {};
}

std::error_code open_default_browser(std::string const& url) {
  // Through the search path's absolute folders only: not the current folder,
  // where anyone may have left a rundll32.exe.
  auto const path = env("PATH").value_or("");
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    auto folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
    if (!absolute(folder)) continue;
    auto const candidate = join(folder, "rundll32.exe");
    if (file_exists(candidate)) return start_detached(candidate, {"url.dll,FileProtocolHandler", url});
  }
  return win32(ERROR_FILE_NOT_FOUND);
}

bool can_show_window() { return true; }

std::string window_place() { return {}; }

long profile_owner(std::string const& profile) {
  // Chromium-made browsers keep a hidden message window named by the profile's folder,
  // through which every later start on that profile hands its window to them.
  HWND const mark = FindWindowExW(HWND_MESSAGE, nullptr, L"Chrome_MessageWindow", wide(profile).c_str());
  DWORD pid = 0;
  if (mark) GetWindowThreadProcessId(mark, &pid);
  return static_cast<long>(pid);
}

bool on_profile(long pid, std::string const&) {
  {
    std::lock_guard<std::mutex> lock(followed_mutex);
    for (auto const& [number, process] : followed)
      if (number == static_cast<DWORD>(pid)) return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  }
  // A profile's owner, found by its window just now.
  HANDLE const h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!h) return false;
  bool const runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return runs;
}

namespace {

struct Search {
  std::vector<long> const* pids;
  HWND found;
};

// The first (the highest) visible top-level window, owned by no other, of one of the processes.
BOOL CALLBACK consider(HWND w, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (!IsWindowVisible(w) || GetWindow(w, GW_OWNER) ||
      std::find(search.pids->begin(), search.pids->end(), static_cast<long>(pid)) == search.pids->end())
    return TRUE;
  search.found = w;
  return FALSE;
}

}  // namespace

std::string bring_forward(std::vector<long> const& pids) {
  Search search{&pids, nullptr};
  EnumWindows(consider, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return "no window of the browser";
  if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
  // Granted or not at once; the window's own thread takes a moment to become the active one.
  if (!SetForegroundWindow(search.found)) return "Windows did not let the window come forward";
  for (int i = 0; i < 100 && GetForegroundWindow() != search.found; ++i) Sleep(10);
  if (GetForegroundWindow() != search.found) return "Windows did not let the window come forward";
  return {};
}

void let_forward(unsigned short port) {
  // The holder is the process that listens on the port (the page answered there with the token).
  ULONG size = 0;
  if (GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) !=
      ERROR_INSUFFICIENT_BUFFER)
    return;
  std::vector<unsigned char> buffer(size);
  auto* table = reinterpret_cast<MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  if (GetExtendedTcpTable(table, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) != NO_ERROR) return;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    auto const& row = table->table[i];
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port && row.dwLocalAddr == htonl(INADDR_LOOPBACK)) {
      AllowSetForegroundWindow(row.dwOwningPid);
      return;
    }
  }
}

void tell_user(std::string const&) {}

void report_failure(std::string const& text) {
  // Under Wine with no display it fails to open and returns at once: the tests never wait on it.
  MessageBoxW(nullptr, wide(text).c_str(), L"Solvane", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace platform

namespace platform {

void write_console(std::string_view text, bool error) {
  HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  bool const given = out != nullptr && out != INVALID_HANDLE_VALUE;
  DWORD mode = 0;
  bool console = given && GetConsoleMode(out, &mode);
  DWORD const type = given ? GetFileType(out) : FILE_TYPE_UNKNOWN;
  // Output sent to a file or a pipe goes there. A GUI program started from a
  // console without redirection has no usable handle: it joins the parent's
  // console (ERROR_ACCESS_DENIED: it already has one) and writes to that.
  if (!console && type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return;
    out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    console = GetConsoleMode(out, &mode);
  }
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  DWORD wrote = 0;
  if (console) {
    // A console takes UTF-16 whatever its code page.
    auto const w = wide(lines);
    WriteConsoleW(out, w.data(), static_cast<DWORD>(w.size()), &wrote, nullptr);
  } else {
    WriteFile(out, lines.data(), static_cast<DWORD>(lines.size()), &wrote, nullptr);
  }
}

}  // namespace platform
