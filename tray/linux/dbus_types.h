#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

class QIcon;

// The structured values of the StatusNotifierItem and com.canonical.dbusmenu interfaces, with
// their D-Bus marshalling.
namespace tray {

// One picture of an item, (iiay): ARGB32 pixels in network byte order, row after row.
struct DBusImage {
  int width = 0;
  int height = 0;
  QByteArray pixels;
};
using DBusImageList = QList<DBusImage>;

// An item's tooltip, (sa(iiay)ss): icon name, pictures, title and text.
struct DBusToolTip {
  QString icon_name;
  DBusImageList images;
  QString title;
  QString text;
};

// A menu entry and its children, (ia{sv}av); each child travels as a variant of the same type.
struct DBusMenuLayout {
  int id = 0;
  QVariantMap properties;
  QList<QDBusVariant> children;
};

// The properties of one menu entry, (ia{sv}).
struct DBusMenuItem {
  int id = 0;
  QVariantMap properties;
};
using DBusMenuItemList = QList<DBusMenuItem>;

// Property names removed from one menu entry, (ias).
struct DBusMenuItemKeys {
  int id = 0;
  QStringList properties;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// One user action on a menu entry, (isvu).
struct DBusMenuEvent {
  int id = 0;
  QString event_id;
  QDBusVariant data;
  uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

// Makes the types above known to QtDBus; call before exporting an object that uses them.
void RegisterDBusTypes();

// Every size that the icon holds, each as ARGB32 in network byte order.
DBusImageList ToDBusImages(const QIcon& icon);

QDBusArgument& operator<<(QDBusArgument& argument, const DBusImage& image);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusImage& image);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusToolTip& tool_tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusToolTip& tool_tip);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

}  // namespace tray

Q_DECLARE_METATYPE(tray::DBusImage)
Q_DECLARE_METATYPE(tray::DBusToolTip)
Q_DECLARE_METATYPE(tray::DBusMenuLayout)
Q_DECLARE_METATYPE(tray::DBusMenuItem)
Q_DECLARE_METATYPE(tray::DBusMenuItemKeys)
Q_DECLARE_METATYPE(tray::DBusMenuEvent)
