/*
 * Runs waybar with a generated configuration and style, and finds the tray icon by searching the
 * bar's strip in images of the compositor's output. The waits pass FindIcon to the desktop's
 * WaitForScreen as the condition to look for.
 */
#include "waybar_bar.h"

#include <cstdlib>

#include "icon_on_screen.h"

namespace panel_test {

namespace {

QByteArray Configuration() {
  // Height and icon size come from the constants that BarArea and FindIcon use, here 30 and 24, so
  // the bar asked for and the strip searched agree.
  return QStringLiteral(
             "{\"layer\": \"top\", \"position\": \"top\", \"height\": %1,"
             " \"modules-left\": [], \"modules-center\": [], \"modules-right\": [\"tray\"],"
             " \"tray\": {\"icon-size\": %2, \"spacing\": 4}}\n")
      .arg(WaybarBar::HeightPx)
      .arg(WaybarBar::IconSizePx)
      .toUtf8();
}

// A plain bar of one colour, unlike sway's grey desktop, and one font size everywhere.
QByteArray Style() {
  return QByteArrayLiteral(
      "* { border: none; border-radius: 0; min-height: 0; font-size: 12px; }\n"
      "window#waybar { background: #203040; }\n");
}

QRect BarArea(const QImage& screen) {
  return QRect(0, 0, screen.width(), WaybarBar::HeightPx);
}

}  // namespace

WaybarBar::WaybarBar(tray_test::DesktopSession& session, SwayDesktop& desktop)
    : session_(session), desktop_(desktop) {}

void WaybarBar::Start() {
  desktop_.StartClient(QStringLiteral("waybar"), QStringLiteral("waybar"),
                       {QStringLiteral("-c"),
                        desktop_.WriteFile(QStringLiteral("config/waybar/config"), Configuration()),
                        QStringLiteral("-s"),
                        desktop_.WriteFile(QStringLiteral("config/waybar/style.css"), Style())});
}

void WaybarBar::Stop() {
  // Must be the name given to StartClient, by which the session knows the bar.
  session_.StopCompanion(QStringLiteral("waybar"));
}

std::optional<QRect> WaybarBar::FindIcon(const QImage& screen) {
  return FindPicture(screen, BarArea(screen), IconSizePx);
}

std::optional<QRect> WaybarBar::WaitForIcon(int timeout_ms) const {
  const auto screen = desktop_.WaitForScreen(
      [](const QImage& seen) { return FindIcon(seen).has_value(); }, timeout_ms);
  // Searches the image that matched, not a new one, so the rectangle belongs to a screen that did
  // show the icon.
  return screen ? FindIcon(*screen) : std::nullopt;
}

bool WaybarBar::WaitForIconGone(int timeout_ms) const {
  // Holds at once if the icon has not been drawn yet, so it tells of a removal only after the icon
  // was seen.
  return desktop_
      .WaitForScreen([](const QImage& seen) { return !FindIcon(seen).has_value(); }, timeout_ms)
      .has_value();
}

}  // namespace panel_test
