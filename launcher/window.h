// The browser window a launcher opened, and a second start's request to bring it forward
// instead of opening another over it. Owns which processes show the window; the display
// itself is the platform seam's (platform::bring_forward), the request's route handler.cpp's.
#pragma once
#include <atomic>
#include <string>

// The page's address a second start posts {"display": "<where it runs>"} to, after the
// token's prefix.
inline constexpr char forward_endpoint[] = "window";

class BrowserWindow {
 public:
  // `profile` is the folder the browser keeps its profile in (--user-data-dir).
  explicit BrowserWindow(std::string profile) : profile_(std::move(profile)) {}

  // The process of the browser this launcher started, 0 for none (a default browser).
  void opened(long pid) { pid_.store(pid); }

  // "" once the window is in front on `display` (a second start's platform::window_place()),
  // else why not: another display, no browser of this profile running, no window of it.
  std::string bring_forward(std::string const& display) const;

 private:
  std::string const profile_;
  std::atomic<long> pid_{0};
};
