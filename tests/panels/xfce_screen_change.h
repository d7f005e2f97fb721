#pragma once

#include <QImage>
#include <QRect>
#include <optional>

namespace panel_test {

// The smallest rectangle within `area` that holds every pixel in which `before` and `after`
// differ; none when they are alike there.
std::optional<QRect> ChangedArea(const QImage& before, const QImage& after, const QRect& area);

}  // namespace panel_test
