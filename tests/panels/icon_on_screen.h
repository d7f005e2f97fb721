#pragma once

#include <QImage>
#include <QRect>
#include <optional>

namespace panel_test {

// The program's own picture at `size_px`, as a host makes it from the nearest of the program's
// pictures (16, 32 and 48 px).
QImage ProgramPicture(int size_px);

// Where the program's picture at `size_px` shows within `area` of `screen`: the best-matching
// square whose pixels differ from the picture by at most `tolerance` on average (0-255 a
// channel), hosts scaling the picture in their own ways. None when no square comes close.
std::optional<QRect> FindPicture(const QImage& screen, const QRect& area, int size_px,
                                 int tolerance = 24);

// The first size from `sizes_px` at which the picture shows in `area`, with where; none if none.
struct FoundPicture {
  QRect where;
  int size_px = 0;
};
std::optional<FoundPicture> FindPictureAtAnySize(const QImage& screen, const QRect& area,
                                                 std::initializer_list<int> sizes_px);

}  // namespace panel_test
