#pragma once

#include <QDBusAbstractAdaptor>
#include <QPointer>
#include <QStringList>

#include "tray/linux/dbus_types.h"

class QAction;
class QMenu;

namespace tray {

// A menu text as a dbusmenu label: the access key's "&" becomes "_" ("&Quit" gives "_Quit"),
// "&&" a plain "&", and a plain "_" is doubled.
QString DBusMenuLabel(const QString& text);

// The com.canonical.dbusmenu interface for a flat popup menu, so that a StatusNotifierItem host
// can draw the menu itself. Entry n (from 1) is the menu's n-th action; the root is entry 0.
// A "clicked" event triggers the action from the main loop, as a chosen menu command would.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ Version)
  Q_PROPERTY(QString TextDirection READ TextDirection)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

 public:
  explicit DBusMenuAdaptor(QObject* menu_object);

  // The menu to offer; none gives an empty menu. Hosts are told that the layout changed.
  void SetMenu(QMenu* menu);

  uint Version() const { return ProtocolVersion; }
  QString TextDirection() const { return QStringLiteral("ltr"); }
  QString Status() const { return QStringLiteral("normal"); }
  QStringList IconThemePath() const { return {}; }

 public slots:
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 tray::DBusMenuLayout& layout);
  tray::DBusMenuItemList GetGroupProperties(const QList<int>& ids,
                                            const QStringList& propertyNames);
  QDBusVariant GetProperty(int id, const QString& name);
  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
  QList<int> EventGroup(const tray::DBusMenuEventList& events);
  bool AboutToShow(int id);
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

 signals:
  void ItemsPropertiesUpdated(const tray::DBusMenuItemList& updatedProps,
                              const tray::DBusMenuItemKeysList& removedProps);
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  static constexpr uint ProtocolVersion = 3;

  QAction* ActionOf(int id) const;
  // Every entry's id, the root's (0) aside.
  QList<int> EntryIds() const;
  QVariantMap PropertiesOf(int id, const QStringList& names) const;
  bool HandleEvent(int id, const QString& event_id);

  QPointer<QMenu> menu_;
  uint revision_ = 1;
};

}  // namespace tray
