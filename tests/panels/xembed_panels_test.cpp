// The icon in classic X11 trays (XEmbed) of real panels, with no StatusNotifierWatcher on the bus:
// Qt docks its own tray icon there, and the menu is the program's own popup window.
#include "xembed_panels.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <optional>
#include <ostream>
#include <string>

#include "icon_on_screen.h"
#include "screen_change.h"
#include "tests/tray/desktop_session.h"

namespace panel_test {

// Names the panel in the tests' messages.
void PrintTo(const XEmbedPanel& panel, std::ostream* out) {
  *out << panel.name;
}

namespace {

using tray_test::DesktopSession;
using tray_test::Pause;
using tray_test::ProgramWindow;
using tray_test::QuietPeriodMs;
using tray_test::ReactionTimeoutMs;
using tray_test::WaitUntil;

constexpr int PanelStartTimeoutMs = 60000;
constexpr int ExitTimeoutMs = 20000;
// How far around the icon's window its picture is looked for.
constexpr int PictureMarginPx = 4;

QRect Rect(const ProgramWindow& window) {
  return QRect(window.x, window.y, window.width, window.height);
}

class XEmbedPanelTest : public ::testing::TestWithParam<XEmbedPanel> {
 protected:
  void TearDown() override {
    EXPECT_EQ(session_.ProgramLog().find("Skipped method"), std::string::npos)
        << session_.ProgramLog();
    EXPECT_FALSE(session_.TopLevelEverMapped()) << "a window of the program was shown";
  }

  QString Name(const char* what) const {
    return QString::fromLatin1(GetParam().name) + QStringLiteral("-") + QString::fromLatin1(what);
  }

  void StartPanel() { GetParam().start(session_); }
  void StopPanel() { session_.StopCompanion(QString::fromLatin1(GetParam().name)); }

  // Where the program's picture shows at the tray's icon size in `area`, if it does.
  std::optional<QRect> PictureIn(const QRect& area) const {
    return FindPicture(session_.ScreenImage(), area, GetParam().icon_size_px);
  }

  // Waits for the icon to stay docked in one window (Qt may dock it twice within a second) and
  // for its picture to be drawn there. Where the picture is, or an empty rectangle.
  QRect DockedPicture() {
    const std::optional<ProgramWindow> icon = session_.SettledDockedIcon(PanelStartTimeoutMs);
    if (!icon) return QRect();
    const QRect around =
        Rect(*icon).adjusted(-PictureMarginPx, -PictureMarginPx, PictureMarginPx, PictureMarginPx);
    std::optional<QRect> picture;
    WaitUntil([&] { return (picture = PictureIn(around)).has_value(); }, ReactionTimeoutMs);
    return picture.value_or(QRect());
  }

  bool PictureGone(const QRect& picture) {
    return WaitUntil([&] { return !PictureIn(picture); }, ReactionTimeoutMs);
  }

  void MoveTo(QPoint point) {
    session_.Xdotool(
        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
  }
  bool Button(const char* action, int button) {
    return session_.Xdotool({QString::fromLatin1(action), QString::number(button)});
  }

  // Presses and releases the right button where the pointer is; whether the menu opened on the
  // press and stayed open after the release.
  bool OpenMenuByRightPress() {
    if (!Button("mousedown", 3)) return false;
    const bool opened =
        WaitUntil([this] { return session_.OpenMenu().has_value(); }, ReactionTimeoutMs);
    Button("mouseup", 3);
    Pause(QuietPeriodMs);
    return opened && session_.OpenMenu().has_value();
  }

  bool MenuClosed() {
    return WaitUntil([this] { return !session_.OpenMenu(); }, ReactionTimeoutMs);
  }

  DesktopSession session_;
};

TEST_P(XEmbedPanelTest, IconAtTraySize_RightPressOpensMenu_ClickOnQuitEndsAndIconGoes) {
  StartPanel();
  session_.StartProgram();
  const QRect picture = DockedPicture();
  session_.Screenshot(Name("docked-icon"));
  ASSERT_FALSE(picture.isEmpty()) << "no icon of " << GetParam().icon_size_px << " px docked";

  const QImage before = session_.ScreenImage();
  MoveTo(picture.center());
  ASSERT_TRUE(OpenMenuByRightPress()) << "no menu on the right press, or the release closed it";
  session_.Screenshot(Name("open-menu"));
  const std::optional<ProgramWindow> open_menu = session_.OpenMenu();
  ASSERT_TRUE(open_menu);
  const QRect menu = Rect(*open_menu);
  EXPECT_GT(ChangedPixels(before, session_.ScreenImage(), menu), menu.width() * menu.height() / 2)
      << "the menu is not drawn";

  // Quit is the menu's only command.
  MoveTo(menu.center());
  Button("click", 1);
  EXPECT_EQ(session_.WaitForProgramExit(ExitTimeoutMs), std::optional<int>(0));
  EXPECT_TRUE(PictureGone(picture)) << "the icon stayed in the tray";
  session_.Screenshot(Name("after-quit"));
}

TEST_P(XEmbedPanelTest, QKeyInOpenMenu_EndsProgramAndIconGoes) {
  StartPanel();
  session_.StartProgram();
  const QRect picture = DockedPicture();
  ASSERT_FALSE(picture.isEmpty()) << "the icon did not dock";
  MoveTo(picture.center());
  ASSERT_TRUE(OpenMenuByRightPress());

  session_.Xdotool({QStringLiteral("key"), QStringLiteral("q")});
  EXPECT_EQ(session_.WaitForProgramExit(ExitTimeoutMs), std::optional<int>(0));
  EXPECT_TRUE(PictureGone(picture)) << "the icon stayed in the tray";
}

TEST_P(XEmbedPanelTest, PanelAfterProgram_ShowsIcon_NoTooltip_RestartedPanelShowsItAgain) {
  session_.StartProgram();
  Pause(QuietPeriodMs);
  ASSERT_TRUE(session_.ProgramRunning());
  StartPanel();
  const QRect picture = DockedPicture();
  ASSERT_FALSE(picture.isEmpty()) << "the icon did not dock in the panel started late";

  // A tooltip would be a popup window of the program.
  MoveTo(picture.center());
  Pause(3 * QuietPeriodMs);
  EXPECT_FALSE(session_.OpenMenu()) << "something popped up while the pointer rested";
  MoveTo({400, 400});

  StopPanel();
  EXPECT_TRUE(WaitUntil([this] { return !session_.DockedIcon(); }, ReactionTimeoutMs));
  EXPECT_TRUE(PictureGone(picture));
  StartPanel();
  EXPECT_FALSE(DockedPicture().isEmpty()) << "the icon did not come back with the panel";
  EXPECT_TRUE(session_.ProgramRunning());
}

// The icon sits in the screen's top-right corner, where the menu cannot open to the pointer's
// right: clicking the icon again, where the menu was opened, must only close the menu.
TEST_P(XEmbedPanelTest, MenuAtScreenCorner_SecondClickOnIcon_ClosesMenuAndProgramRuns) {
  StartPanel();
  session_.StartProgram();
  const QRect picture = DockedPicture();
  ASSERT_FALSE(picture.isEmpty()) << "the icon did not dock";
  const QPoint clicked = picture.center();
  MoveTo(clicked);

  for (const int button : {3, 1}) {
    ASSERT_TRUE(OpenMenuByRightPress()) << "button " << button;
    const std::optional<ProgramWindow> open_menu = session_.OpenMenu();
    ASSERT_TRUE(open_menu) << "button " << button;
    const QRect menu = Rect(*open_menu);
    session_.Screenshot(Name("menu-at-corner"));
    EXPECT_FALSE(menu.contains(clicked))
        << "menu at " << menu.x() << "," << menu.y() << " " << menu.width() << "x" << menu.height()
        << " covers the point clicked " << clicked.x() << "," << clicked.y();

    Button("click", button);
    Pause(QuietPeriodMs);
    ASSERT_TRUE(session_.ProgramRunning())
        << "the second click, by button " << button << ", chose Quit";
    EXPECT_TRUE(MenuClosed()) << "button " << button;
    EXPECT_TRUE(session_.DockedIcon()) << "button " << button;
  }
}

INSTANTIATE_TEST_SUITE_P(Panels, XEmbedPanelTest, ::testing::ValuesIn(XEmbedPanels),
                         [](const ::testing::TestParamInfo<XEmbedPanel>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace panel_test
