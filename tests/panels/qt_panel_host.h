#pragma once

#include <QRect>
#include <optional>

#include "tests/tray/desktop_session.h"

namespace panel_test {

// A panel of Qt's that hosts StatusNotifierItems itself and draws their menus as menus of its own
// process: how to start it on the tray tests' desktop, and where it shows the icons.
struct QtPanelHost {
  const char* name;
  QRect panel_area;  // on the 800x600 screen
  int icon_px;       // the size at which the panel draws the icons
  // What the panel needs beside it on the desktop, started once; may do nothing.
  void (*start_services)(tray_test::DesktopSession&);
  // Starts the panel itself and returns the PID of the process that draws its menus.
  qint64 (*start_panel)(tray_test::DesktopSession&);
  const char* panel_companion;  // the panel's name among the session's companions
};

QtPanelHost LxqtPanel();
QtPanelHost PlasmaShell();

// Where the program's picture shows in the host's panel, at the host's icon size.
std::optional<QRect> IconInPanel(const tray_test::DesktopSession& session, const QtPanelHost& host);
// The icon's sizes found anywhere in the panel, for telling why it was not found at the host's.
std::string IconSizesSeen(const tray_test::DesktopSession& session, const QtPanelHost& host);

}  // namespace panel_test
