#pragma once

#include <optional>
#include <set>

#include "tests/tray/desktop_session.h"

namespace panel_test {

// The viewable top-level windows of a process of the desktop, by their ids.
std::set<unsigned> ShownTopLevels(const tray_test::DesktopSession& session, qint64 pid);

// A popup (a viewable override-redirect top-level window, such as a menu) of the process that is
// not among `earlier`.
std::optional<tray_test::ProgramWindow> NewPopup(const tray_test::DesktopSession& session,
                                                 qint64 pid, const std::set<unsigned>& earlier);

}  // namespace panel_test
