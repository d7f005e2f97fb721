#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <functional>

#include "tray/linux/dbus_types.h"

namespace tray {

// The org.kde.StatusNotifierItem interface of our item: a fixed picture, an empty title and an
// empty tooltip, so that no host has any text to show. Of the host's requests only the context
// menu does something; activation, secondary activation and scrolling are ignored.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconThemePath READ IconThemePath)
  Q_PROPERTY(QDBusObjectPath Menu READ Menu)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
  Q_PROPERTY(QString IconName READ IconName)
  Q_PROPERTY(tray::DBusImageList IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ OverlayIconName)
  Q_PROPERTY(tray::DBusImageList OverlayIconPixmap READ OverlayIconPixmap)
  Q_PROPERTY(QString AttentionIconName READ AttentionIconName)
  Q_PROPERTY(tray::DBusImageList AttentionIconPixmap READ AttentionIconPixmap)
  Q_PROPERTY(QString AttentionMovieName READ AttentionMovieName)
  Q_PROPERTY(tray::DBusToolTip ToolTip READ ToolTip)

 public:
  // `item` is the object registered at the item's path; `on_context_menu` runs on the host's
  // context-menu request, on the main thread.
  StatusNotifierItemAdaptor(QObject* item, DBusImageList pictures, QDBusObjectPath menu,
                            std::function<void()> on_context_menu);

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const { return QStringLiteral("challenge-tray"); }
  QString Title() const { return {}; }
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  QString IconThemePath() const { return {}; }
  QDBusObjectPath Menu() const { return menu_; }
  bool ItemIsMenu() const { return false; }
  QString IconName() const { return {}; }
  DBusImageList IconPixmap() const { return pictures_; }
  QString OverlayIconName() const { return {}; }
  DBusImageList OverlayIconPixmap() const { return {}; }
  QString AttentionIconName() const { return {}; }
  DBusImageList AttentionIconPixmap() const { return {}; }
  QString AttentionMovieName() const { return {}; }
  DBusToolTip ToolTip() const { return {}; }

 public slots:
  void ContextMenu(int x, int y);
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void Scroll(int delta, const QString& orientation);
  // Hosts on Wayland hand over a token before they activate an item that may raise a window;
  // with no window to raise, it goes unused.
  void ProvideXdgActivationToken(const QString& token);

 signals:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  DBusImageList pictures_;
  QDBusObjectPath menu_;
  std::function<void()> on_context_menu_;
};

}  // namespace tray
