/*
 * Narrows a process's windows to the viewable top-level ones, so that a caller can note their ids
 * before an action and afterwards ask for a popup whose id is not among them.
 */
#include "host_windows.h"

namespace panel_test {

std::set<unsigned> ShownTopLevels(const tray_test::DesktopSession& session, qint64 pid) {
  std::set<unsigned> shown;
  for (const tray_test::ProgramWindow& window : session.WindowsOfProcess(pid)) {
    if (window.top_level && window.viewable) shown.insert(window.window);
  }
  return shown;
}

std::optional<tray_test::ProgramWindow> NewPopup(const tray_test::DesktopSession& session,
                                                 qint64 pid, const std::set<unsigned>& earlier) {
  // The first match in the session's order wins, and a popup hidden when `earlier` was taken
  // counts as new.
  for (const tray_test::ProgramWindow& window : session.WindowsOfProcess(pid)) {
    if (window.top_level && window.viewable && window.override_redirect &&
        !earlier.contains(window.window))
      return window;
  }
  return std::nullopt;
}

}  // namespace panel_test
