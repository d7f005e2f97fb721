// lxqt-panel with its statusnotifier plugin alone, in one panel along the screen's top edge.
#include <QDir>
#include <QFile>

#include "qt_panel_host.h"

namespace panel_test {

namespace {

// This and IconPx repeat panelSize and iconSize of the configuration below, which is plain text;
// change them together, or the search looks in the wrong strip or for the wrong size.
constexpr int PanelHeightPx = 32;
constexpr int IconPx = 22;

constexpr char PanelConfig[] = R"([General]
__userfile__=true

[panel1]
plugins=statusnotifier
position=Top
panelSize=32
iconSize=22
lineCount=1
desktop=0
width=100
width-percent=true
alignment=-1
hidable=false

[statusnotifier]
type=statusnotifier
alignment=Left
)";

void WriteConfig(const tray_test::DesktopSession& session) {
  const QString folder = session.Folder() + QStringLiteral("/config/lxqt");
  QDir().mkpath(folder);
  QFile file(folder + QStringLiteral("/panel.conf"));
  // QFile::write returns -1 on failure, so a negative count is the error case.
  if (!file.open(QIODevice::WriteOnly) || file.write(PanelConfig) < 0)
    throw std::runtime_error("cannot write lxqt-panel's configuration");
}

// The panel brings its own StatusNotifierWatcher.
void NoServices(tray_test::DesktopSession&) {}

qint64 StartPanel(tray_test::DesktopSession& session) {
  // The configuration must be in place before the panel starts and reads it.
  WriteConfig(session);
  return session.StartCompanion(QStringLiteral("lxqt-panel"), QStringLiteral("lxqt-panel"), {})
      .processId();
}

}  // namespace

QtPanelHost LxqtPanel() {
  // The area spans the screen's full width, as width=100 with width-percent does in the
  // configuration.
  return {"LxqtPanel", QRect(0, 0, 800, PanelHeightPx), IconPx, NoServices, StartPanel,
          "lxqt-panel"};
}

}  // namespace panel_test
