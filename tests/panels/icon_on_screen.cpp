/*
 * Finds the program's icon in a picture of the screen by sliding the expected picture over every
 * position in an area and keeping the square with the least summed colour difference. Both images
 * are first brought to RGB32, so that their scan lines can be read as QRgb. Nothing is kept
 * between calls except the picture files on disk.
 */
#include "icon_on_screen.h"

#include <cstdlib>
#include <iterator>

namespace panel_test {

namespace {

constexpr int PictureSizesPx[] = {16, 32, 48};

QString PictureFile(int size_px) {
  return QStringLiteral(CTRAY_ICON_DIR "/challenge-tray-%1.png").arg(size_px);
}

// The mean difference a channel between the picture and the square at `origin`, stopping early
// once it cannot beat `best`.
long Difference(const QImage& screen, const QImage& picture, QPoint origin, long best) {
  long total = 0;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* seen = reinterpret_cast<const QRgb*>(screen.constScanLine(origin.y() + y));
    const auto* wanted = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb a = seen[origin.x() + x];
      const QRgb b = wanted[x];
      total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b));
    }
    // Checked once a row. A total returned early is at least `best`, so FindPicture's strict
    // comparison rejects it.
    if (total >= best) return total;
  }
  return total;
}

}  // namespace

QImage ProgramPicture(int size_px) {
  // The smallest picture at least as large, else the largest.
  int source_px = PictureSizesPx[std::size(PictureSizesPx) - 1];
  for (const int candidate : PictureSizesPx) {
    // For 22 px this takes the 32 px picture and scales it down; for 64 px none is large enough,
    // and the 48 px one is scaled up.
    if (candidate >= size_px) {
      source_px = candidate;
      break;
    }
  }
  QImage picture(PictureFile(source_px));
  if (picture.width() != size_px)
    picture = picture.scaled(size_px, size_px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return picture.convertToFormat(QImage::Format_RGB32);
}

std::optional<QRect> FindPicture(const QImage& screen, const QRect& area, int size_px,
                                 int tolerance) {
  const QImage seen = screen.convertToFormat(QImage::Format_RGB32);
  const QImage picture = ProgramPicture(size_px);
  const QRect within = area.intersected(seen.rect());
  const long channels = 3L * size_px * size_px;
  // A sum over all channels, as Difference returns. For 16 px and a tolerance of 24 it is 24 * 768
  // + 1 = 18433, so an average of exactly 24 still passes.
  long best = tolerance * channels + 1;
  std::optional<QRect> found;
  // QRect::bottom() is the last row inside, hence the + 1: in an area 40 px high from 0, a 24 px
  // square starts at rows 0 to 16.
  for (int y = within.top(); y + size_px <= within.bottom() + 1; ++y) {
    for (int x = within.left(); x + size_px <= within.right() + 1; ++x) {
      const long difference = Difference(seen, picture, {x, y}, best);
      if (difference < best) {
        best = difference;
        found = QRect(x, y, size_px, size_px);
      }
    }
  }
  return found;
}

std::optional<FoundPicture> FindPictureAtAnySize(const QImage& screen, const QRect& area,
                                                 std::initializer_list<int> sizes_px) {
  // The order of the sizes matters: the first within the tolerance is returned, even if a later
  // one would match better.
  for (const int size_px : sizes_px) {
    if (const auto where = FindPicture(screen, area, size_px)) return FoundPicture{*where, size_px};
  }
  return std::nullopt;
}

}  // namespace panel_test
