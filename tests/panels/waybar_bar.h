#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <optional>

#include "sway_desktop.h"
#include "tests/tray/desktop_session.h"

namespace panel_test {

// waybar on the compositor: one bar along the top with nothing but its tray, whose icons are
// drawn at IconSizePx.
class WaybarBar {
 public:
  static constexpr int HeightPx = 30;
  static constexpr int IconSizePx = 24;

  WaybarBar(tray_test::DesktopSession& session, SwayDesktop& desktop);

  void Start();
  void Stop();

  // Where the program's icon is in the bar on `screen`; none if it is not there.
  static std::optional<QRect> FindIcon(const QImage& screen);
  // Waits for the icon to show; where it is, or none.
  std::optional<QRect> WaitForIcon(int timeout_ms) const;
  // Waits for the icon to be gone from the bar.
  bool WaitForIconGone(int timeout_ms) const;

 private:
  tray_test::DesktopSession& session_;
  SwayDesktop& desktop_;
};

}  // namespace panel_test
