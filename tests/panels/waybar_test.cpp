// The icon in waybar's tray on a headless sway (Wayland): waybar hosts it over the session bus,
// draws it at the bar's icon size, and shows its menu with GTK from the program's menu layout.
// The pointer is a virtual one of the compositor; screens are read with grim. Keys do not reach
// waybar's menu on sway (its bar takes no keyboard focus), so Quit is chosen with the pointer only.
#include <gtest/gtest.h>

#include "screen_change.h"
#include "sway_desktop.h"
#include "tests/support/wait_until_listening.h"
#include "tests/tray/desktop_session.h"
#include "waybar_bar.h"

namespace panel_test {
namespace {

using namespace std::chrono_literals;

constexpr int PanelTimeoutMs = 45000;
constexpr int MenuTimeoutMs = 20000;
constexpr int ExitTimeoutMs = 20000;
// Longer than GTK's tooltip delay, with room for a busy machine.
constexpr int TooltipWaitMs = 2500;
// A menu of one item is at least this large.
// A pixel counts as changed past this sum of its channels' differences (the renderer's rounding
// stays well below it).
constexpr int ChangeThreshold = 48;
constexpr int MenuMinWidthPx = 40;
constexpr int MenuMinHeightPx = 15;
// Where the pointer's picture may be drawn, from its hot spot.
constexpr int PointerPicturePx = 32;

QRect PointerPicture(QPoint hot_spot) {
  return QRect(hot_spot - QPoint(4, 4), QSize(PointerPicturePx, PointerPicturePx));
}

class WaybarTray : public ::testing::Test {
 protected:
  WaybarTray() : desktop_(session_), bar_(session_, desktop_) {}

  void StartProgramAndWaitUntilItServes() {
    desktop_.StartProgram();
    ASSERT_TRUE(test_support::WaitUntilListening("127.0.0.1", 80, 20s)) << desktop_.ProgramLog();
  }

  QRect WaitForIcon(const char* what) {
    desktop_.ParkPointer();
    const auto icon = bar_.WaitForIcon(PanelTimeoutMs);
    desktop_.Screenshot(QStringLiteral("waybar-") + what);
    EXPECT_TRUE(icon) << what << ": no " << WaybarBar::IconSizePx << " px icon in the bar\n"
                      << desktop_.ProgramLog();
    return icon.value_or(QRect());
  }

  // Opens the icon's menu with the right button, as waybar wants; where the menu is drawn.
  std::optional<QRect> OpenMenu(const QRect& icon) {
    const QImage before = desktop_.Screen();
    desktop_.Pointer().MoveTo(icon.center());
    desktop_.Pointer().Click(QStringLiteral("right"));
    desktop_.ParkPointer();
    std::optional<QRect> menu;
    desktop_.WaitForScreen(
        [&](const QImage& screen) {
          menu = ChangedArea(before, screen, screen.rect(), {ChangeThreshold, {}});
          return menu && menu->width() >= MenuMinWidthPx && menu->height() >= MenuMinHeightPx;
        },
        MenuTimeoutMs);
    desktop_.Screenshot(QStringLiteral("waybar-menu"));
    return menu;
  }

  // What changed on the screen while the pointer rested on the icon, leaving out the pointer.
  std::optional<QRect> ChangeWhileResting(const QRect& icon) {
    const QPoint parked = desktop_.ParkPointer();
    const QImage before = desktop_.Screen();
    desktop_.Pointer().MoveTo(icon.center());
    tray_test::Pause(TooltipWaitMs);
    const QImage after = desktop_.Screen();
    desktop_.Screenshot(QStringLiteral("waybar-resting"));
    desktop_.ParkPointer();
    return ChangedArea(
        before, after, after.rect(),
        {ChangeThreshold, QRegion(PointerPicture(parked)) + PointerPicture(icon.center())});
  }

  void IntrospectProgram() { EXPECT_TRUE(desktop_.IntrospectProgram()) << desktop_.ProgramLog(); }

  void ExpectNoSkippedMethod() {
    const std::string log = desktop_.ProgramLog();
    EXPECT_TRUE(log.find("Skipped method") == std::string::npos) << "the program said:\n" << log;
  }

  tray_test::DesktopSession session_;
  SwayDesktop desktop_;
  WaybarBar bar_;
};

TEST_F(WaybarTray, MenuOpensAndQuitByPointerEndsTheProgramAndTakesTheIcon) {
  bar_.Start();
  StartProgramAndWaitUntilItServes();
  const QRect icon = WaitForIcon("icon");
  ASSERT_FALSE(icon.isNull());
  IntrospectProgram();

  const auto menu = OpenMenu(icon);
  ASSERT_TRUE(menu && menu->width() >= MenuMinWidthPx && menu->height() >= MenuMinHeightPx)
      << "no menu seen after a right click on the icon at " << icon.x() << "," << icon.y();

  // The menu's one item, Quit, fills it.
  desktop_.Pointer().MoveTo(menu->center());
  desktop_.Pointer().Click(QStringLiteral("left"));
  EXPECT_EQ(desktop_.WaitForProgramExit(ExitTimeoutMs), std::optional<int>(0))
      << "Quit did not end the program\n"
      << desktop_.ProgramLog();
  desktop_.ParkPointer();
  EXPECT_TRUE(bar_.WaitForIconGone(PanelTimeoutMs)) << "the icon stayed in the bar";
  desktop_.Screenshot(QStringLiteral("waybar-after-quit"));
  ExpectNoSkippedMethod();
}

TEST_F(WaybarTray, LateAndRestartedBarShowTheIconWithoutTooltip) {
  StartProgramAndWaitUntilItServes();
  bar_.Start();
  const QRect icon = WaitForIcon("late-bar");
  ASSERT_FALSE(icon.isNull());

  const auto change = ChangeWhileResting(icon);
  EXPECT_FALSE(change) << "something showed while the pointer rested on the icon (a tooltip?) at "
                       << change->x() << "," << change->y() << " " << change->width() << "x"
                       << change->height();

  bar_.Stop();
  ASSERT_TRUE(bar_.WaitForIconGone(PanelTimeoutMs)) << "the bar stayed after it ended";
  bar_.Start();
  WaitForIcon("restarted-bar");
  EXPECT_TRUE(desktop_.ProgramRunning());
  IntrospectProgram();
  ExpectNoSkippedMethod();
}

}  // namespace
}  // namespace panel_test
