// The icon in an XEmbed system tray: trayer under Xvfb, no StatusNotifierItem host on the bus.
#include <gtest/gtest.h>

#include "desktop_session.h"

namespace tray_test {
namespace {

// Each test gets a fresh fixture, and with it a session of its own, so no tray, program or pointer
// position carries over. The helpers only report what they find; the tests decide whether to stop.
class XEmbedTrayTest : public ::testing::Test {
 protected:
  // Runs even when a fatal assertion cut the test short, and while session_ still exists, since
  // members are destroyed after it.
  void TearDown() override {
    EXPECT_FALSE(session_.TopLevelEverMapped()) << "a window of the program was shown";
  }

  // Starts the program in the tray and waits for its icon to dock; the icon's window.
  ProgramWindow DockedProgram() {
    session_.StartTrayer();
    session_.StartProgram();
    const std::optional<ProgramWindow> docked = session_.SettledDockedIcon(StartTimeoutMs);
    EXPECT_TRUE(docked) << "the icon did not dock";
    // A fatal assertion can't be used in a function that returns a value, so a missing icon comes
    // back as a default ProgramWindow. Callers therefore check the width before they use the
    // position.
    return docked.value_or(ProgramWindow{});
  }

  // Aims at the middle, with whole-number division: an icon at x 100 with width 25 is pointed at
  // in x 112.
  void PointAt(const ProgramWindow& icon) {
    session_.Xdotool({QStringLiteral("mousemove"), QString::number(icon.x + icon.width / 2),
                      QString::number(icon.y + icon.height / 2)});
  }

  bool Button(const char* action, int button) {
    return session_.Xdotool({QString::fromLatin1(action), QString::number(button)});
  }

  bool MenuOpens() {
    return WaitUntil([this] { return session_.OpenMenu().has_value(); }, ReactionTimeoutMs);
  }

  DesktopSession session_;
};

TEST_F(XEmbedTrayTest, RightPress_OpensMenuBeforeRelease_EscapeOrClickOutsideClose_QQuits) {
  const ProgramWindow icon = DockedProgram();
  ASSERT_GT(icon.width, 0);
  EXPECT_FALSE(session_.MappedTopLevel());
  session_.Screenshot(QStringLiteral("xembed-docked-icon"));

  PointAt(icon);
  // Press and release are sent apart, so that the menu can be seen while the button is still down.
  ASSERT_TRUE(Button("mousedown", 3));
  ASSERT_TRUE(MenuOpens()) << "no menu while the right button is held";
  session_.Screenshot(QStringLiteral("xembed-open-menu"));
  ASSERT_TRUE(Button("mouseup", 3));
  // The menu is already open here, so polling for it would succeed at once; only a pause gives the
  // release time to close it.
  Pause(QuietPeriodMs);
  EXPECT_TRUE(session_.OpenMenu()) << "the release closed the menu";

  session_.Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  EXPECT_TRUE(WaitUntil([this] { return !session_.OpenMenu(); }, ReactionTimeoutMs));
  Pause(QuietPeriodMs);
  EXPECT_TRUE(session_.ProgramRunning());
  EXPECT_FALSE(session_.MappedTopLevel());
  EXPECT_TRUE(session_.DockedIcon());

  // A click outside the menu closes it, and nothing else happens.
  ASSERT_TRUE(Button("mousedown", 3));
  ASSERT_TRUE(MenuOpens());
  Button("mouseup", 3);
  // The point is fixed: the test relies on the menu and the icon both lying away from it.
  session_.Xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("400")});
  Button("click", 1);
  EXPECT_TRUE(WaitUntil([this] { return !session_.OpenMenu(); }, ReactionTimeoutMs));
  Pause(QuietPeriodMs);
  ASSERT_TRUE(session_.ProgramRunning());

  // The click outside left the pointer away from the icon, so it has to be brought back before the
  // next press.
  PointAt(icon);
  ASSERT_TRUE(Button("mousedown", 3));
  ASSERT_TRUE(MenuOpens());
  Button("mouseup", 3);
  session_.Xdotool({QStringLiteral("key"), QStringLiteral("q")});
  // An empty optional never equals 0, so a missing exit code fails here just as a wrong one does.
  EXPECT_EQ(session_.WaitForProgramExit(StartTimeoutMs), std::optional<int>(0));
}

TEST_F(XEmbedTrayTest, RestingLeftAndMiddleClicks_DoNothing_ClickOnQuitEnds) {
  const ProgramWindow icon = DockedProgram();
  ASSERT_GT(icon.width, 0);
  PointAt(icon);
  // Resting on the icon shows no tooltip (it would be a popup window of the program).
  Pause(2 * QuietPeriodMs);
  EXPECT_FALSE(session_.OpenMenu()) << "something popped up while the pointer rested";

  // A single left click, a double left click and a middle click, in this order.
  const QStringList clicks[] = {
      {QStringLiteral("click"), QStringLiteral("1")},
      {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
       QStringLiteral("1")},
      {QStringLiteral("click"), QStringLiteral("2")},
  };
  for (const QStringList& click : clicks) {
    session_.Xdotool(click);
    Pause(QuietPeriodMs);
    EXPECT_FALSE(session_.OpenMenu()) << click.join(' ').toStdString();
    EXPECT_FALSE(session_.MappedTopLevel()) << click.join(' ').toStdString();
    ASSERT_TRUE(session_.ProgramRunning()) << click.join(' ').toStdString();
  }

  ASSERT_TRUE(Button("mousedown", 3));
  ASSERT_TRUE(MenuOpens());
  Button("mouseup", 3);
  const ProgramWindow menu = *session_.OpenMenu();
  // The click goes to the menu's centre, so the entry that ends the program has to lie there;
  // further entries could move it away.
  session_.Xdotool({QStringLiteral("mousemove"), QString::number(menu.x + menu.width / 2),
                    QString::number(menu.y + menu.height / 2)});
  Button("click", 1);
  EXPECT_EQ(session_.WaitForProgramExit(StartTimeoutMs), std::optional<int>(0));
}

TEST_F(XEmbedTrayTest, NoTrayAtStart_IconDocksWhenTrayComes_AndAfterTrayRestart) {
  // The program starts before any tray here, so DockedProgram, which starts the tray first,
  // doesn't fit.
  session_.StartProgram();
  Pause(QuietPeriodMs);
  EXPECT_TRUE(session_.ProgramRunning());
  EXPECT_FALSE(session_.DockedIcon());
  EXPECT_FALSE(session_.MappedTopLevel());

  // The same program process goes through both rounds: round 0 is a tray that comes late, round 1
  // a tray that comes back.
  for (int tray = 0; tray < 2; ++tray) {
    session_.StartTrayer();
    EXPECT_TRUE(WaitUntil([this] { return session_.DockedIcon().has_value(); }, StartTimeoutMs))
        << "tray " << tray;
    EXPECT_FALSE(session_.MappedTopLevel()) << "tray " << tray;
    session_.StopTrayer();
    // The old icon must be gone before the next round, or that round's wait could be met by it
    // instead of a new docking.
    EXPECT_TRUE(WaitUntil([this] { return !session_.DockedIcon(); }, ReactionTimeoutMs));
    // The icon's window falls back to the root window with the tray; it must not stay there.
    Pause(QuietPeriodMs);
    EXPECT_FALSE(session_.OpenMenu()) << "tray " << tray;
  }
  Pause(QuietPeriodMs);
  EXPECT_FALSE(session_.MappedTopLevel());
  EXPECT_TRUE(session_.ProgramRunning());
}

}  // namespace
}  // namespace tray_test
