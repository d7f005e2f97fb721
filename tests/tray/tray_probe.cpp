// A stand-in for the program around the icon: a hidden owner, the icon, its one-item menu whose
// "Quit" ends the main loop. Lets the tray tests run where the whole program is not built.
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include "tray/linux/cool_tray_icon.h"
#include "tray/linux/program_icon.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QWidget owner;
  auto* icon = new tray::TCoolTrayIcon(&owner);
  icon->SetIcon(tray::ProgramIcon());
  auto* menu = new QMenu(&owner);
  QAction* quit = menu->addAction(QStringLiteral("&Quit"));
  QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
  icon->SetPopupMenu(menu);
  icon->Loaded();
  return QApplication::exec();
}
