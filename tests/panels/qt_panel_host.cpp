/*
 * Takes a fresh picture of the screen on each call and searches it within the host's panel area,
 * either at the host's own icon size or over a range of sizes for a failure message.
 */
#include "qt_panel_host.h"

#include "icon_on_screen.h"

namespace panel_test {

std::optional<QRect> IconInPanel(const tray_test::DesktopSession& session,
                                 const QtPanelHost& host) {
  return FindPicture(session.ScreenImage(), host.panel_area, host.icon_px);
}

std::string IconSizesSeen(const tray_test::DesktopSession& session, const QtPanelHost& host) {
  // Sizes are tried in ascending order and the first match is reported.
  const auto found = FindPictureAtAnySize(session.ScreenImage(), host.panel_area,
                                          {16, 18, 20, 22, 24, 26, 28, 32});
  if (!found) return "the picture at no size from 16 to 32 px";
  return "the picture at " + std::to_string(found->size_px) + " px at " +
         std::to_string(found->where.x()) + "," + std::to_string(found->where.y());
}

}  // namespace panel_test
