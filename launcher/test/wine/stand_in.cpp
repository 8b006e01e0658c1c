// A stand-in for a browser or for rundll32 under Wine: writes its arguments,
// one a line in UTF-8, to "<its own path>.args" and exits at once. With
// SOLVANE_STAND_IN_WINDOW set it shows a window of that title instead, as a browser
// would, writes a line to "<its own path>.active" each time that window becomes the
// active one, and ends once "<its own path>.close" exists (or after a minute).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

static std::string utf8(wchar_t const* s) {
  int const n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

static std::wstring self;

static LRESULT CALLBACK on_message(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE) {
    if (FILE* f = _wfopen((self + L".active").c_str(), L"ab")) {
      fputs("active\n", f);
      fclose(f);
    }
  }
  if (message == WM_TIMER && (GetFileAttributesW((self + L".close").c_str()) != INVALID_FILE_ATTRIBUTES ||
                              GetTickCount64() > 60000 + static_cast<ULONGLONG>(GetWindowLongPtrW(w, GWLP_USERDATA))))
    DestroyWindow(w);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(w, message, wp, lp);
}

static int show_window(wchar_t const* title) {
  WNDCLASSW kind{};
  kind.lpfnWndProc = on_message;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.lpszClassName = L"SolvaneStandIn";
  RegisterClassW(&kind);
  HWND const w = CreateWindowW(kind.lpszClassName, title, WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                               kind.hInstance, nullptr);
  if (!w) return 1;
  SetWindowLongPtrW(w, GWLP_USERDATA, static_cast<LONG_PTR>(GetTickCount64()));
  SetTimer(w, 1, 100, nullptr);
  ShowWindow(w, SW_SHOW);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  self = path;
  std::wstring const args = self + L".args";
  std::string text;
  for (int i = 1; i < argc; ++i) text += utf8(argv[i]) + "\n";
  // Written whole under a temporary name, so a reader never sees half of it.
  std::wstring const temp = args + L".part";
  FILE* f = _wfopen(temp.c_str(), L"wb");
  if (!f) return 1;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  MoveFileExW(temp.c_str(), args.c_str(), MOVEFILE_REPLACE_EXISTING);
  wchar_t title[256];
  if (GetEnvironmentVariableW(L"SOLVANE_STAND_IN_WINDOW", title, 256)) return show_window(title);
  return 0;
}
