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
struct TDBusImage {
  int width = 0;
  int height = 0;
  QByteArray pixels;
};
using TDBusImageList = QList<TDBusImage>;

// An item's tooltip, (sa(iiay)ss): icon name, pictures, title and text.
struct TDBusToolTip {
  QString icon_name;
  TDBusImageList images;
  QString title;
  QString text;
};

// A menu entry and its children, (ia{sv}av); each child travels as a variant of the same type.
struct TDBusMenuLayout {
  int id = 0;
  QVariantMap properties;
  QList<QDBusVariant> children;
};

// The properties of one menu entry, (ia{sv}).
struct TDBusMenuItem {
  int id = 0;
  QVariantMap properties;
};
using TDBusMenuItemList = QList<TDBusMenuItem>;

// Property names removed from one menu entry, (ias).
struct TDBusMenuItemKeys {
  int id = 0;
  QStringList properties;
};
using TDBusMenuItemKeysList = QList<TDBusMenuItemKeys>;

// One user action on a menu entry, (isvu).
struct TDBusMenuEvent {
  int id = 0;
  QString event_id;
  QDBusVariant data;
  uint timestamp = 0;
};
using TDBusMenuEventList = QList<TDBusMenuEvent>;

// Makes the types above known to QtDBus; call before exporting an object that uses them.
void RegisterDBusTypes();

// Every size that the icon holds, each as ARGB32 in network byte order.
TDBusImageList ToDBusImages(const QIcon& icon);

QDBusArgument& operator<<(QDBusArgument& argument, const TDBusImage& image);
const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusImage& image);
QDBusArgument& operator<<(QDBusArgument& argument, const TDBusToolTip& tool_tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusToolTip& tool_tip);
QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuEvent& event);

}  // namespace tray

Q_DECLARE_METATYPE(tray::TDBusImage)
Q_DECLARE_METATYPE(tray::TDBusToolTip)
Q_DECLARE_METATYPE(tray::TDBusMenuLayout)
Q_DECLARE_METATYPE(tray::TDBusMenuItem)
Q_DECLARE_METATYPE(tray::TDBusMenuItemKeys)
Q_DECLARE_METATYPE(tray::TDBusMenuEvent)
