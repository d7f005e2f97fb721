// The program's icon in xfce4-panel's notification area, which shows it as a StatusNotifierItem
// and draws its menu through libdbusmenu: the icon at the area's size, the menu, Quit by pointer
// and by its access key, the panel's restart, a panel that comes after the program, and no
// tooltip.
#include "xfce_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "icon_on_screen.h"
#include "screen_change.h"
#include "tests/tray/desktop_session.h"

namespace panel_test {
namespace {

using tray_test::DesktopSession;
using tray_test::WaitUntil;

constexpr int IconTimeoutMs = 30000;
constexpr int MenuTimeoutMs = 20000;
constexpr int ExitTimeoutMs = 20000;
// Hosts show a tooltip after half a second or so of rest.
constexpr int TooltipRestMs = 3000;

QString Number(int value) {
  return QString::number(value);
}

// Everything below the panel: where its popups show.
QRect BelowPanel() {
  return QRect(0, XfcePanel::SizePx + 1, 800, 600 - XfcePanel::SizePx - 1);
}

class XfcePanelTest : public ::testing::Test {
 protected:
  std::optional<QRect> Icon() const {
    return FindPicture(session_.ScreenImage(), XfcePanel::Strip(), XfcePanel::IconSizePx);
  }

  std::optional<QRect> WaitForIcon() const {
    std::optional<QRect> icon;
    WaitUntil([&] { return (icon = Icon()).has_value(); }, IconTimeoutMs);
    return icon;
  }

  bool IconGone() const {
    return WaitUntil([&] { return !Icon(); }, IconTimeoutMs);
  }

  // Whether the panel's watcher knows our item and the icon is not docked by XEmbed instead.
  bool ShownAsItem() const {
    const QString ours = QStringLiteral("StatusNotifierItem-%1-1").arg(session_.ProgramPid());
    for (const QString& item : panel_.RegisteredItems()) {
      if (item.contains(ours)) return !session_.DockedIcon();
    }
    return false;
  }

  void StartProgramAndWaitForItsName() {
    session_.StartProgram();
    const QString name =
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(session_.ProgramPid());
    ASSERT_TRUE(WaitUntil([&] { return panel_.OnBus(name); }, tray_test::StartTimeoutMs));
  }

  // Right-clicks the icon (a left click only activates the item) and waits for the host's menu
  // to be drawn below the panel; where it is drawn.
  std::optional<QRect> OpenMenu(const QRect& icon) {
    const QImage before = session_.ScreenImage();
    session_.Xdotool({QStringLiteral("mousemove"), Number(icon.center().x()),
                      Number(icon.center().y()), QStringLiteral("click"), QStringLiteral("3")});
    std::optional<QRect> menu;
    WaitUntil(
        [&] {
          menu = ChangedArea(before, session_.ScreenImage(), BelowPanel());
          return menu && menu->height() >= XfcePanel::IconSizePx;
        },
        MenuTimeoutMs);
    return menu;
  }

  // The panel's menu library calls EventGroup, which it does not look up first; other hosts read
  // the objects' descriptions, which is when Qt tells of the methods it left out.
  void ExpectWholeMenuInterface() const {
    const QString service =
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(session_.ProgramPid());
    EXPECT_TRUE(panel_.Introspect(service, QStringLiteral("/StatusNotifierItem"))
                    .contains(QStringLiteral("ContextMenu")));
    EXPECT_TRUE(panel_.Introspect(service, QStringLiteral("/MenuBar"))
                    .contains(QStringLiteral("\"EventGroup\"")));
    EXPECT_EQ(session_.ProgramLog().find("Skipped method"), std::string::npos)
        << session_.ProgramLog();
  }

  DesktopSession session_;
  XfcePanel panel_{session_};
};

void ClickMenuItem(DesktopSession& session, const QRect& menu) {
  session.Xdotool({QStringLiteral("mousemove"), Number(menu.center().x()),
                   Number(menu.center().y()), QStringLiteral("click"), QStringLiteral("1")});
}

void PressQ(DesktopSession& session, const QRect&) {
  session.Xdotool({QStringLiteral("key"), QStringLiteral("q")});
}

struct QuitChoice {
  const char* name;
  std::function<void(DesktopSession&, const QRect& menu)> choose;
};

void PrintTo(const QuitChoice& choice, std::ostream* out) {
  *out << choice.name;
}

class XfcePanelQuitTest : public XfcePanelTest, public ::testing::WithParamInterface<QuitChoice> {};

TEST_P(XfcePanelQuitTest, IconAtAreaSize_MenuOpens_QuitEndsProgramAndIconGoes) {
  ASSERT_TRUE(panel_.Start());
  StartProgramAndWaitForItsName();
  const std::optional<QRect> icon = WaitForIcon();
  session_.Screenshot(QStringLiteral("xfce-panel-icon"));
  ASSERT_TRUE(icon) << "no " << XfcePanel::IconSizePx << " px icon in the panel";
  EXPECT_TRUE(ShownAsItem());
  ExpectWholeMenuInterface();

  const std::optional<QRect> menu = OpenMenu(*icon);
  session_.Screenshot(QStringLiteral("xfce-panel-menu-") + GetParam().name);
  ASSERT_TRUE(menu) << "no menu below the panel";
  // Under the icon, one item high.
  EXPECT_LE(menu->left(), icon->right());
  EXPECT_LT(menu->height(), 3 * XfcePanel::SizePx);

  GetParam().choose(session_, *menu);
  EXPECT_EQ(session_.WaitForProgramExit(ExitTimeoutMs), 0);
  EXPECT_TRUE(IconGone());
}

INSTANTIATE_TEST_SUITE_P(Choices, XfcePanelQuitTest,
                         ::testing::Values(QuitChoice{"pointer", ClickMenuItem},
                                           QuitChoice{"q_key", PressQ}),
                         [](const ::testing::TestParamInfo<QuitChoice>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(XfcePanelTest, LatePanelShowsIcon_NoTooltip_RestartBringsBackIconAndMenu) {
  StartProgramAndWaitForItsName();
  ASSERT_TRUE(panel_.Start());
  std::optional<QRect> icon = WaitForIcon();
  ASSERT_TRUE(icon) << "the panel started after the program shows no icon";
  EXPECT_TRUE(WaitUntil([&] { return ShownAsItem(); }, IconTimeoutMs));
  ExpectWholeMenuInterface();

  const QImage before = session_.ScreenImage();
  session_.Xdotool(
      {QStringLiteral("mousemove"), Number(icon->center().x()), Number(icon->center().y())});
  // The button lights up under the pointer: the pointer has reached the icon.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return ChangedArea(before, session_.ScreenImage(), icon->adjusted(-4, -4, 4, 4))
            .has_value();
      },
      tray_test::ReactionTimeoutMs));
  EXPECT_FALSE(WaitUntil(
      [&] { return ChangedArea(before, session_.ScreenImage(), BelowPanel()).has_value(); },
      TooltipRestMs))
      << "something showed below the panel while the pointer rested on the icon";
  session_.Screenshot(QStringLiteral("xfce-panel-pointer-on-icon"));
  session_.Xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")});

  ASSERT_TRUE(panel_.Stop());
  EXPECT_TRUE(IconGone());
  ASSERT_TRUE(session_.ProgramRunning());
  ASSERT_TRUE(panel_.Start());
  icon = WaitForIcon();
  ASSERT_TRUE(icon) << "no icon after the panel's restart";
  EXPECT_TRUE(WaitUntil([&] { return ShownAsItem(); }, IconTimeoutMs));

  const std::optional<QRect> menu = OpenMenu(*icon);
  ASSERT_TRUE(menu) << "no menu after the panel's restart";
  ClickMenuItem(session_, *menu);
  EXPECT_EQ(session_.WaitForProgramExit(ExitTimeoutMs), 0);
}

}  // namespace
}  // namespace panel_test
