// The icon in the Qt panels that host StatusNotifierItems themselves and draw the menu from our
// com.canonical.dbusmenu layout as a menu of their own process: lxqt-panel and plasmashell. Both
// ask for the menu when the button is released.
#include <gtest/gtest.h>

#include "host_windows.h"
#include "qt_panel_host.h"

namespace panel_test {

// For gtest's messages: a row by its name.
void PrintTo(const QtPanelHost& host, std::ostream* out) {
  *out << host.name;
}

namespace {

using tray_test::DesktopSession;
using tray_test::ProgramWindow;

// A panel's first start in a new home builds its caches; plasmashell's takes long.
constexpr int PanelTimeoutMs = 60000;
// How often a wait reads the whole screen.
constexpr int ScreenPollMs = 250;
constexpr int MenuTimeoutMs = 20000;
constexpr int ExitTimeoutMs = 20000;
constexpr int IconGoneTimeoutMs = 20000;
// Longer than the hosts' tooltip delays (about 700 ms).
constexpr int TooltipRestMs = 2500;
// How long the program runs alone before a late panel comes.
constexpr int AloneMs = 2000;

QString Number(int value) {
  return QString::number(value);
}

class QtPanelHostTest : public ::testing::TestWithParam<QtPanelHost> {
 protected:
  const QtPanelHost& Host() const { return GetParam(); }

  void StartHost() {
    Host().start_services(session_);
    StartPanel();
  }
  void StartPanel() { panel_pid_ = Host().start_panel(session_); }
  void StopPanel() { session_.StopCompanion(QString::fromLatin1(Host().panel_companion)); }

  std::optional<QRect> WaitForIcon() {
    std::optional<QRect> icon;
    tray_test::WaitUntil([&] { return (icon = IconInPanel(session_, Host())).has_value(); },
                         PanelTimeoutMs, ScreenPollMs);
    return icon;
  }
  bool IconGoes() {
    return tray_test::WaitUntil([&] { return !IconInPanel(session_, Host()); }, IconGoneTimeoutMs,
                                ScreenPollMs);
  }

  void PointAt(const QRect& area) {
    session_.Xdotool(
        {QStringLiteral("mousemove"), Number(area.center().x()), Number(area.center().y())});
  }

  // Right-clicks the icon and waits for the panel's menu: a new popup of the panel's process.
  std::optional<ProgramWindow> OpenMenu(const QRect& icon) {
    const std::set<unsigned> earlier = ShownTopLevels(session_, panel_pid_);
    PointAt(icon);
    session_.Xdotool({QStringLiteral("click"), QStringLiteral("3")});
    std::optional<ProgramWindow> menu;
    tray_test::WaitUntil(
        [&] { return (menu = NewPopup(session_, panel_pid_, earlier)).has_value(); },
        MenuTimeoutMs);
    return menu;
  }

  void Screenshot(const char* what) {
    session_.Screenshot(QStringLiteral("qt-hosts-%1-%2").arg(Host().name, what));
  }

  void ExpectNoSkippedMethods() {
    const std::string log = session_.ProgramLog();
    EXPECT_EQ(log.find("Skipped method"), std::string::npos) << log;
  }

  DesktopSession session_;
  qint64 panel_pid_ = 0;
};

TEST_P(QtPanelHostTest, MenuByPointer_QuitEndsProgramAndIconGoes) {
  StartHost();
  session_.StartProgram();
  const auto icon = WaitForIcon();
  ASSERT_TRUE(icon) << "not in the panel at " << Host().icon_px << " px; seen there "
                    << IconSizesSeen(session_, Host());
  ExpectNoSkippedMethods();

  const auto menu = OpenMenu(*icon);
  Screenshot("menu");
  ASSERT_TRUE(menu) << "the panel showed no menu";
  EXPECT_LT(std::abs(menu->y - icon->center().y()), 100) << "the menu is not at the icon";

  // The menu holds one item, Quit, across its whole width.
  PointAt(QRect(menu->x, menu->y, menu->width, menu->height));
  session_.Xdotool({QStringLiteral("click"), QStringLiteral("1")});
  EXPECT_EQ(session_.WaitForProgramExit(ExitTimeoutMs), 0);
  EXPECT_TRUE(IconGoes());
  Screenshot("after-quit");
}

TEST_P(QtPanelHostTest, QKeyInMenu_Quits) {
  StartHost();
  session_.StartProgram();
  const auto icon = WaitForIcon();
  ASSERT_TRUE(icon) << IconSizesSeen(session_, Host());
  ASSERT_TRUE(OpenMenu(*icon)) << "the panel showed no menu";

  session_.Xdotool({QStringLiteral("key"), QStringLiteral("q")});
  EXPECT_EQ(session_.WaitForProgramExit(ExitTimeoutMs), 0);
  EXPECT_TRUE(IconGoes());
  ExpectNoSkippedMethods();
}

TEST_P(QtPanelHostTest, LatePanelAndRestart_ShowIcon_NoTooltip) {
  session_.StartProgram();
  tray_test::Pause(AloneMs);
  StartHost();
  auto icon = WaitForIcon();
  ASSERT_TRUE(icon) << "not shown by a panel started after the program; seen there "
                    << IconSizesSeen(session_, Host());

  const std::set<unsigned> before = ShownTopLevels(session_, panel_pid_);
  PointAt(*icon);
  tray_test::Pause(TooltipRestMs);
  Screenshot("pointer-on-icon");
  EXPECT_EQ(ShownTopLevels(session_, panel_pid_), before)
      << "the panel showed a window while the pointer rested on the icon";
  session_.Xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")});

  StopPanel();
  EXPECT_TRUE(IconGoes()) << "the panel's picture stayed after it ended";
  StartPanel();
  EXPECT_TRUE(WaitForIcon()) << "not back after the panel's restart";
  EXPECT_TRUE(session_.ProgramRunning());
  ExpectNoSkippedMethods();
}

INSTANTIATE_TEST_SUITE_P(QtHosts, QtPanelHostTest, ::testing::Values(LxqtPanel(), PlasmaShell()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace panel_test
