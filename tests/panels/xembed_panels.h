#pragma once

#include <QString>

#include "tests/tray/desktop_session.h"

namespace panel_test {

// A classic X11 tray host (XEmbed), configured to show only its tray at the screen's top-right
// corner, and started on a session's desktop with no StatusNotifierWatcher on the bus.
struct XEmbedPanel {
  const char* name;
  // The size the host gives its tray icons, in pixels.
  int icon_size_px;
  // Writes the host's configuration into the session's folder (once is enough) and starts it as
  // the session's companion `name`.
  void (*start)(tray_test::DesktopSession& session);
};

void StartTint2(tray_test::DesktopSession& session);
void StartLxpanel(tray_test::DesktopSession& session);

inline constexpr XEmbedPanel XEmbedPanels[] = {
    {"tint2", 24, StartTint2},
    {"lxpanel", 24, StartLxpanel},
};

}  // namespace panel_test
