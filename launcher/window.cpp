#include "window.h"

#include <vector>

#include "platform.h"

std::string BrowserWindow::bring_forward(std::string const& display) const {
  // A window in front on a display the player is not at shows them nothing.
  if (display != platform::window_place()) return "the window is on another display";
  // The one started, and the one running on the profile: a browser that found the profile
  // already open handed the window to that one and ended. A number the system gave again
  // to another program once the browser ended never brings that program's window forward.
  std::vector<long> pids;
  for (long pid : {pid_.load(), platform::profile_owner(profile_)})
    if (pid > 0 && (pids.empty() || pids.front() != pid) && platform::on_profile(pid, profile_))
      pids.push_back(pid);
  if (pids.empty()) return "no browser of this launcher runs";
  return platform::bring_forward(pids);
}
