#include "xfce_screen_change.h"

namespace panel_test {

std::optional<QRect> ChangedArea(const QImage& before, const QImage& after, const QRect& area) {
  const QRect within = area & before.rect() & after.rect();
  QRect changed;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      if (before.pixel(x, y) != after.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    }
  }
  if (changed.isEmpty()) return std::nullopt;
  return changed;
}

}  // namespace panel_test
