// The picture finder that the panels' tests rely on: it finds the icon where it is drawn, at the
// size drawn, and nowhere else.
#include "icon_on_screen.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace panel_test {
namespace {

QImage Desktop(const QImage& picture, QPoint at) {
  QImage screen(320, 40, QImage::Format_RGB32);
  screen.fill(QColor(40, 40, 48));
  QPainter painter(&screen);
  painter.drawImage(at, picture);
  return screen;
}

TEST(IconOnScreen, FindsThePictureWhereDrawnAtItsSizeOnly) {
  for (const int size_px : {16, 22, 24, 32}) {
    const QImage screen = Desktop(ProgramPicture(size_px), {201, 7});
    const auto found = FindPicture(screen, screen.rect(), size_px);
    ASSERT_TRUE(found) << size_px;
    EXPECT_EQ(*found, QRect(201, 7, size_px, size_px));
  }
  const QImage screen = Desktop(ProgramPicture(24), {10, 8});
  EXPECT_FALSE(FindPicture(screen, screen.rect(), 16));
  EXPECT_FALSE(FindPicture(screen, QRect(100, 0, 220, 40), 24)) << "found outside the area";
}

TEST(IconOnScreen, EmptyDesktopOrOtherPicture_NotFound) {
  QImage other = ProgramPicture(24);
  other.invertPixels();
  const QImage screen = Desktop(other, {50, 8});
  EXPECT_FALSE(FindPicture(screen, screen.rect(), 24));
  EXPECT_FALSE(FindPictureAtAnySize(Desktop(QImage(), {0, 0}), screen.rect(), {16, 22, 24}));
}

}  // namespace
}  // namespace panel_test
