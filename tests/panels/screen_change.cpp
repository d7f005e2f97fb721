/*
 * Compares two pictures of the screen pixel by pixel and reports either the bounding rectangle or
 * the number of the changed pixels. Both results come from one shared walk, which applies the
 * threshold and the ignored region and hands each changed position to a callback.
 */
#include "screen_change.h"

#include <cstdlib>
#include <functional>

namespace panel_test {

namespace {

bool Changed(QRgb a, QRgb b, int threshold) {
  const int difference =
      std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  // Strictly more: (10,10,10) against (20,15,10) differs by 15, which is a change at threshold 14
  // but not at 15.
  return difference > threshold;
}

// Calls `seen` for every changed pixel within `area`.
void ForEachChange(const QImage& before, const QImage& after, const QRect& area,
                   const ChangeRule& rule, const std::function<void(QPoint)>& seen) {
  const QImage old_screen = before.convertToFormat(QImage::Format_RGB32);
  const QImage new_screen = after.convertToFormat(QImage::Format_RGB32);
  // Clipping to both pictures keeps the scan line reads below in bounds.
  const QRect within = area & old_screen.rect() & new_screen.rect();
  for (int y = within.top(); y <= within.bottom(); ++y) {
    const auto* old_line = reinterpret_cast<const QRgb*>(old_screen.constScanLine(y));
    const auto* new_line = reinterpret_cast<const QRgb*>(new_screen.constScanLine(y));
    for (int x = within.left(); x <= within.right(); ++x) {
      if (Changed(old_line[x], new_line[x], rule.threshold) && !rule.ignored.contains({x, y}))
        seen({x, y});
    }
  }
}

}  // namespace

std::optional<QRect> ChangedArea(const QImage& before, const QImage& after, const QRect& area,
                                 const ChangeRule& rule) {
  // Here the rule is not applied, so ignored places count too. ChangedPixels has no such case and
  // compares only the part that both pictures share.
  if (before.size() != after.size()) return area & after.rect();
  QRect changed;
  ForEachChange(before, after, area, rule, [&](QPoint at) { changed |= QRect(at, QSize(1, 1)); });
  if (changed.isEmpty()) return std::nullopt;
  return changed;
}

int ChangedPixels(const QImage& before, const QImage& after, const QRect& area,
                  const ChangeRule& rule) {
  int changed = 0;
  ForEachChange(before, after, area, rule, [&](QPoint) { ++changed; });
  return changed;
}

}  // namespace panel_test
