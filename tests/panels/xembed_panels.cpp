#include "xembed_panels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace panel_test {

namespace {

// Transparency off, as in Debian's own tint2rc: tint2 then leaves the icons' drawing to the X
// server. When it composites them itself, it now and then keeps drawing an icon whose window has
// gone (its log says "rendering error for icon").
constexpr char Tint2Config[] = R"(panel_items = S
panel_position = top right horizontal
panel_size = 100% 30
panel_shrink = 1
panel_background_id = 0
disable_transparency = 1
systray_padding = 2 2 2
systray_icon_size = 24
)";

constexpr char LxpanelProfile[] = "tray-only";
constexpr char LxpanelConfig[] = R"(Global {
    edge=top
    align=right
    margin=0
    widthtype=request
    height=30
    iconsize=24
    setdocktype=1
    setpartialstrut=1
}

Plugin {
    type=tray
}
)";

void Write(const QString& path, const char* text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) < 0)
    throw std::runtime_error(("cannot write " + path).toStdString());
}

}  // namespace

void StartTint2(tray_test::DesktopSession& session) {
  const QString config = session.Folder() + QStringLiteral("/config/tint2/tray-only.tint2rc");
  Write(config, Tint2Config);
  // Without a window manager tint2 polls the root window for the number of desktops for about
  // 15 s before it makes its tray; a window manager would have put it there.
  session.Run(
      QStringLiteral("xprop"),
      {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS"),
       QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS"),
       QStringLiteral("1")});
  session.StartCompanion(QStringLiteral("tint2"), QStringLiteral("tint2"),
                         {QStringLiteral("-c"), config});
}

void StartLxpanel(tray_test::DesktopSession& session) {
  Write(session.Folder() + QStringLiteral("/config/lxpanel/%1/panels/panel").arg(LxpanelProfile),
        LxpanelConfig);
  session.StartCompanion(QStringLiteral("lxpanel"), QStringLiteral("lxpanel"),
                         {QStringLiteral("--profile"), QString::fromLatin1(LxpanelProfile)});
}

}  // namespace panel_test
