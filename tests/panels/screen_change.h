#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <optional>

namespace panel_test {

// Whether a pixel changed between two pictures of the screen: by more than `threshold`, summed
// over the three channels (0 takes any change).
struct ChangeRule {
  int threshold = 0;
  QRegion ignored;  // where the pointer is drawn, say
};

// The smallest rectangle within `area` that holds every changed pixel; none if none changed.
// Pictures of different sizes have changed everywhere.
std::optional<QRect> ChangedArea(const QImage& before, const QImage& after, const QRect& area,
                                 const ChangeRule& rule = {});

// How many pixels within `area` changed.
int ChangedPixels(const QImage& before, const QImage& after, const QRect& area,
                  const ChangeRule& rule = {});

}  // namespace panel_test
