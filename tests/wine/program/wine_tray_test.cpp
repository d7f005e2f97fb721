// The program's notification-area icon under Wine, docked in an X tray (trayer): its picture, the
// menu on the right button's press, the other mouse actions, "Quit", and the icon added again when
// a notification area made anew announces itself ("TaskbarCreated").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/artifacts.h"
#include "tests/wine/program/program_checks.h"
#include "tests/wine/program/wine_session.h"
#include "tests/wine/program/x_screen.h"

namespace wine_program_test {
namespace {

using test_support::ChildProcess;
using test_support::ToolResult;

constexpr auto ReactionLimit = 10000ms;
constexpr auto QuietPeriod = 1500ms;

const char* const Program = "C:\\ct\\challenge-tray.exe";
// The X class of the program's windows under Wine.
const char* const ProgramClass = "challenge-tray.exe";
// The icon's hidden window and its identifier in the notification area.
const char* const IconWindowClass = "TCoolTrayIconWindow";
const char* const IconId = "1";
// wine_probe forget-icon's exit code when the notification area holds no such icon to remove.
constexpr int ProbeNoSuchIcon = 1;
// The picture's blue ground and the padlock's gold, as resources/make-icons.py draws them.
const char* const GroundColour = "#1D3F6E";
const char* const PadlockColour = "#F2B630";
constexpr int LeastPixelsOfEachColour = 10;
// The system's small-icon size at 96 DPI, and the picture drawn for it.
const char* const SmallIconAt96Dpi = "16x16 at 96 dpi";
constexpr int SmallIconPx = 16;

struct MenuPlace {
  int left = 0, top = 0, width = 0, height = 0;
};

class WineTrayTest : public testing::Test {
 protected:
  WineSession& Wine() const { return WineSession::Get(); }

  std::optional<XWindow> Docked() const { return DockedIcon(Wine().Display()); }

  bool WaitUntilDocked(bool docked) const {
    return WaitFor([&] { return Docked().has_value() == docked; }, StartLimit);
  }

  bool TrayRunning() const {
    for (const XWindow& window : ViewableWindows(Wine().Display())) {
      if (window.x_class == "trayer") return true;
    }
    return false;
  }

  std::unique_ptr<ChildProcess> StartTrayer(const std::string& log) const {
    auto trayer = Wine().StartTrayer(log);
    EXPECT_TRUE(WaitFor([this] { return TrayRunning(); }, StartLimit)) << Wine().LogOf(log);
    return trayer;
  }

  // The open popup menu's place on the screen, as the system sees it.
  std::optional<MenuPlace> OpenMenu() const {
    const ToolResult seen = Wine().Probe({"menu"});
    MenuPlace place;
    std::istringstream words(seen.output);
    std::string label;
    if (seen.exit_code != 0 ||
        !(words >> label >> place.left >> place.top >> place.width >> place.height)) {
      return std::nullopt;
    }
    return place;
  }

  bool WaitUntilMenuOpen(bool open) const {
    return WaitFor([&] { return OpenMenu().has_value() == open; }, ReactionLimit);
  }

  void Xdotool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "xdotool");
    const ToolResult done = Wine().XTool(arguments);
    EXPECT_EQ(done.exit_code, 0) << testing::PrintToString(arguments) << done.output;
  }

  void PointAt(int x, int y) const { Xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }
  void PointAt(const XWindow& icon) const {
    PointAt(icon.x + icon.width / 2, icon.y + icon.height / 2);
  }

  std::string Artifact(const std::string& name) const {
    return test_support::ArtifactPath("wine-" + name + ".png");
  }

  void Screenshot(const std::string& name) const {
    Wine().XTool({"import", "-window", "root", Artifact(name)});
  }

  // How many pixels of each of the picture's two colours a capture of the icon's window holds;
  // the fewer of the two.
  int LeastColourCount(const XWindow& icon, const std::string& capture) const {
    const ToolResult taken = Wine().XTool({"import", "-window", std::to_string(icon.id), capture});
    if (taken.exit_code != 0) return 0;
    const ToolResult pixels = Wine().XTool({"convert", capture, "-depth", "8", "txt:-"});
    if (pixels.exit_code != 0) return 0;
    int least = std::numeric_limits<int>::max();
    for (const std::string colour : {GroundColour, PadlockColour}) {
      int count = 0;
      for (std::size_t at = pixels.output.find(colour); at != std::string::npos;
           at = pixels.output.find(colour, at + 1)) {
        ++count;
      }
      least = std::min(least, count);
    }
    return least;
  }

  // The icon as drawn in the tray shows the program's picture: its ground and its padlock. A
  // docked icon may be painted a moment after it docked, so the capture is taken again until it
  // shows them, within the reaction limit.
  void ExpectProgramPicture(const XWindow& icon, const std::string& name) const {
    const std::string capture = Artifact(name);
    int least = 0;
    WaitFor([&] { return (least = LeastColourCount(icon, capture)) >= LeastPixelsOfEachColour; },
            ReactionLimit);
    EXPECT_GE(least, LeastPixelsOfEachColour) << "the picture's colours " << GroundColour << " and "
                                              << PadlockColour << " in " << capture;
  }

  // How many pixels of the small-icon square in the middle of a capture of the icon's window
  // differ from the 16 px picture; -1 when there is no capture to compare.
  int PixelsDifferingFromSmallPicture(const XWindow& icon, const std::string& capture) const {
    const ToolResult taken = Wine().XTool({"import", "-window", std::to_string(icon.id), capture});
    if (taken.exit_code != 0) return -1;
    const std::string square = std::to_string(SmallIconPx) + "x" + std::to_string(SmallIconPx) +
                               "+" + std::to_string((icon.width - SmallIconPx) / 2) + "+" +
                               std::to_string((icon.height - SmallIconPx) / 2);
    const std::string middle = capture + "-middle.png";
    const ToolResult cropped =
        Wine().XTool({"convert", capture, "-crop", square, "+repage", middle});
    if (cropped.exit_code != 0) return -1;
    // compare's exit code is 1 when the pictures differ; its count goes to its error output.
    const ToolResult compared =
        Wine().XTool({"compare", "-metric", "AE", middle, CTRAY_SMALL_ICON_PNG, "null:"});
    if (!compared.exit_code || *compared.exit_code > 1) return -1;
    return std::atoi(compared.output.c_str());
  }

  // Whether the menu's X window shows at the menu's place: the system may call the menu open a
  // moment before a click there reaches it.
  bool MenuOnTheScreen(const MenuPlace& menu) const {
    for (const XWindow& window : ViewableWindows(Wine().Display())) {
      if (window.x_class == ProgramClass && window.top_level && window.x == menu.left &&
          window.y == menu.top && window.width == menu.width && window.height == menu.height) {
        return true;
      }
    }
    return false;
  }

  // Opens the menu with a right press on the icon and lets the button go; the menu stays open,
  // and shows on the screen when this returns.
  MenuPlace OpenMenuWithRightPress(const XWindow& icon) const {
    PointAt(icon);
    Xdotool({"mousedown", "3"});
    const bool opened = WaitUntilMenuOpen(true);
    Xdotool({"mouseup", "3"});
    EXPECT_TRUE(opened) << "no menu on the right button's press";
    const MenuPlace menu = OpenMenu().value_or(MenuPlace{});
    EXPECT_TRUE(WaitFor([&] { return MenuOnTheScreen(menu); }, ReactionLimit))
        << "the open menu does not show at " << menu.left << "," << menu.top;
    return menu;
  }
};

TEST_F(WineTrayTest, IconDocks_RightPressOpensMenu_OtherActionsDoNothing_QuitEndsWithZero) {
  auto trayer = StartTrayer("trayer.log");
  auto running = StartServing(Program, "tray.log");
  ASSERT_TRUE(WaitUntilDocked(true)) << "the icon did not dock";
  const XWindow icon = *Docked();
  ExpectProgramPicture(icon, "docked-icon");
  ExpectNothingOnTheScreen();

  {
    SCOPED_TRACE("resting on the icon shows no tooltip; other buttons do nothing");
    PointAt(icon);
    std::this_thread::sleep_for(QuietPeriod);
    const std::vector<std::vector<std::string>> clicks = {
        {"click", "1"}, {"click", "--repeat", "2", "--delay", "80", "1"}, {"click", "2"}};
    for (const auto& click : clicks) {
      SCOPED_TRACE(testing::PrintToString(click));
      Xdotool(click);
      std::this_thread::sleep_for(QuietPeriod);
      EXPECT_FALSE(OpenMenu());
      ExpectNothingOnTheScreen();
      ASSERT_TRUE(running->Running());
    }
  }
  {
    SCOPED_TRACE("the right press opens the menu at the pointer, before the release");
    PointAt(icon);
    Xdotool({"mousedown", "3"});
    ASSERT_TRUE(WaitUntilMenuOpen(true)) << "no menu while the right button is held";
    Screenshot("open-menu");
    const MenuPlace menu = *OpenMenu();
    EXPECT_EQ(menu.left, icon.x + icon.width / 2);
    EXPECT_EQ(menu.top, icon.y + icon.height / 2);
    ExpectNothingOnTheScreen(/*menu_open=*/true);
    Xdotool({"mouseup", "3"});
    std::this_thread::sleep_for(QuietPeriod);
    EXPECT_TRUE(OpenMenu()) << "the release closed the menu";
  }
  {
    // A click elsewhere cannot be shown here: without a window manager, Wine's menu never hears
    // of a click outside the program's windows.
    SCOPED_TRACE("Escape closes the menu and nothing else happens");
    Xdotool({"key", "Escape"});
    EXPECT_TRUE(WaitUntilMenuOpen(false));
    std::this_thread::sleep_for(QuietPeriod);
    ASSERT_TRUE(running->Running());
    ExpectNothingOnTheScreen();
  }

  const MenuPlace menu = OpenMenuWithRightPress(icon);
  PointAt(menu.left + menu.width / 2, menu.top + menu.height / 2);
  Xdotool({"click", "1"});
  EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << Wine().LogOf("tray.log");
  ExpectPort80Free();
  EXPECT_TRUE(WaitUntilDocked(false)) << "the icon stayed after the program ended";
}

// The notification area draws its icons at the small-icon size, scaling what it is handed: only
// a picture handed at that size shows as drawn. The 32 px one scaled down differs from the 16 px
// one in more than half of its pixels.
TEST_F(WineTrayTest, DockedIconAt96Dpi_ShowsThe16PxPictureAsDrawn) {
  ASSERT_EQ(Wine().Probe({"small-icon"}).output, SmallIconAt96Dpi);
  auto trayer = StartTrayer("trayer-small.log");
  auto running = StartServing(Program, "small.log");
  ASSERT_TRUE(WaitUntilDocked(true)) << "the icon did not dock";
  const XWindow icon = *Docked();
  ASSERT_GE(icon.width, SmallIconPx);
  ASSERT_GE(icon.height, SmallIconPx);

  // A docked icon may be painted a moment after it docked.
  const std::string capture = Artifact("small-icon");
  int differing = -1;
  WaitFor([&] { return (differing = PixelsDifferingFromSmallPicture(icon, capture)) == 0; },
          ReactionLimit);
  EXPECT_EQ(differing, 0) << "pixels of " << capture << " differ from " << CTRAY_SMALL_ICON_PNG;

  EXPECT_EQ(Wine().Probe({"post", "TApplication", "close"}).exit_code, 0);
  EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << Wine().LogOf("small.log");
}

TEST_F(WineTrayTest, TaskbarCreatedAfterTheTrayWasMadeAnew_AddsTheIconAgain) {
  auto trayer = StartTrayer("trayer-first.log");
  auto running = StartServing(Program, "taskbar.log");
  ASSERT_TRUE(WaitUntilDocked(true)) << "the icon did not dock";

  // A notification area made anew knows nothing of the icons of the one before it. Wine would
  // dock the icon in the new tray by itself, so the test makes it forget the icon, as a new one
  // would. Wine hears of the tray's end in its own time: the icon leaves the tray first, and the
  // removal is asked again until Wine says it holds no such icon (a removal it has done, or the
  // icon gone already).
  trayer.reset();
  ASSERT_TRUE(WaitUntilDocked(false)) << "the icon stayed docked after the tray ended";
  ToolResult forgotten;
  const bool forgot = WaitFor(
      [&] {
        forgotten = Wine().Probe({"forget-icon", IconWindowClass, IconId});
        return forgotten.exit_code == ProbeNoSuchIcon;
      },
      ReactionLimit);
  ASSERT_TRUE(forgot) << "Wine still holds the icon: forget-icon ended with "
                      << forgotten.exit_code.value_or(-1) << " " << forgotten.output;
  trayer = StartTrayer("trayer-second.log");
  std::this_thread::sleep_for(QuietPeriod);
  ASSERT_FALSE(Docked()) << "the icon docked although the tray knew nothing of it";

  const ToolResult announced = Wine().Probe({"taskbar-created"});
  ASSERT_EQ(announced.exit_code, 0) << announced.output;
  ASSERT_TRUE(WaitUntilDocked(true)) << "the icon did not come back";
  const XWindow icon = *Docked();
  ExpectProgramPicture(icon, "icon-again");
  ExpectNothingOnTheScreen();

  // Q, the access key of "Quit", chooses it.
  OpenMenuWithRightPress(icon);
  Xdotool({"key", "q"});
  EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << Wine().LogOf("taskbar.log");
  EXPECT_TRUE(WaitUntilDocked(false)) << "the icon stayed after the program ended";
}

}  // namespace
}  // namespace wine_program_test
