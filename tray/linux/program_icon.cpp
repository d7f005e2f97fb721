#include <QString>

#include "tray/icon.h"
#include "tray/linux/native_icon.h"

// The resources sit in a static library; naming their initialiser keeps the linker from dropping
// them. The macro declares the initialiser where it stands, so this stays outside any namespace.
static void LoadIconResources() {
  Q_INIT_RESOURCE(resources);
}

namespace {

constexpr int IconSizesPx[] = {16, 32, 48};

}  // namespace

namespace tray {

TIcon ProgramIcon() {
  LoadIconResources();
  QIcon icon;
  for (const int size_px : IconSizesPx) {
    icon.addFile(QStringLiteral(":/icons/challenge-tray-%1.png").arg(size_px),
                 QSize(size_px, size_px));
  }
  return TIcon(std::make_shared<const TIcon::Native>(std::move(icon)));
}

}  // namespace tray
