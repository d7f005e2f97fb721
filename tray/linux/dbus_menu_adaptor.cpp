#include "tray/linux/dbus_menu_adaptor.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>

namespace tray {

namespace {

QVariantMap Filtered(const QVariantMap& properties, const QStringList& names) {
  if (names.isEmpty()) return properties;
  QVariantMap kept;
  for (const QString& name : names) {
    if (properties.contains(name)) kept.insert(name, properties.value(name));
  }
  return kept;
}

}  // namespace

QString DBusMenuLabel(const QString& text) {
  QString label;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'_') {
      label += QStringLiteral("__");
    } else if (c == u'&') {
      if (i + 1 < text.size() && text.at(i + 1) == u'&') {
        label += u'&';
        ++i;
      } else if (i + 1 < text.size()) {
        label += u'_';
      }
    } else {
      label += c;
    }
  }
  return label;
}

DBusMenuAdaptor::DBusMenuAdaptor(QObject* menu_object) : QDBusAbstractAdaptor(menu_object) {}

void DBusMenuAdaptor::SetMenu(QMenu* menu) {
  menu_ = menu;
  emit LayoutUpdated(++revision_, 0);
}

QAction* DBusMenuAdaptor::ActionOf(int id) const {
  if (!menu_ || id < 1) return nullptr;
  const QList<QAction*> actions = menu_->actions();
  return id <= actions.size() ? actions.at(id - 1) : nullptr;
}

QVariantMap DBusMenuAdaptor::PropertiesOf(int id, const QStringList& names) const {
  QVariantMap properties;
  if (id == 0) {
    properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
  } else if (const QAction* action = ActionOf(id)) {
    if (action->isSeparator()) {
      properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
      properties.insert(QStringLiteral("label"), DBusMenuLabel(action->text()));
    }
    properties.insert(QStringLiteral("enabled"), action->isEnabled());
    properties.insert(QStringLiteral("visible"), action->isVisible());
  }
  return Filtered(properties, names);
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayout& layout) {
  layout = DBusMenuLayout{parentId, PropertiesOf(parentId, propertyNames), {}};
  // Only the root has children; a depth of 0 asks for the entry alone.
  if (parentId == 0 && recursionDepth != 0) {
    for (const int id : EntryIds()) {
      const DBusMenuLayout child{id, PropertiesOf(id, propertyNames), {}};
      layout.children.append(QDBusVariant(QVariant::fromValue(child)));
    }
  }
  return revision_;
}

DBusMenuItemList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                     const QStringList& propertyNames) {
  DBusMenuItemList items;
  // No entry in particular asks for the root's and every entry's.
  for (const int id : ids.isEmpty() ? QList<int>{0} + EntryIds() : ids) {
    if (id == 0 || ActionOf(id)) items.append({id, PropertiesOf(id, propertyNames)});
  }
  return items;
}

QList<int> DBusMenuAdaptor::EntryIds() const {
  QList<int> ids;
  for (int id = 1; menu_ && id <= menu_->actions().size(); ++id) ids.append(id);
  return ids;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
  return QDBusVariant(PropertiesOf(id, {}).value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
  HandleEvent(id, eventId);
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events) {
  QList<int> id_errors;
  for (const DBusMenuEvent& event : events) {
    if (!HandleEvent(event.id, event.event_id)) id_errors.append(event.id);
  }
  return id_errors;
}

bool DBusMenuAdaptor::HandleEvent(int id, const QString& event_id) {
  QAction* action = ActionOf(id);
  if (id != 0 && !action) return false;
  if (action && event_id == QLatin1String("clicked") && action->isEnabled() &&
      !action->isSeparator()) {
    // Like a command chosen from the popup menu, the action runs from the main loop, after the
    // host has had its answer.
    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
  }
  return true;
}

bool DBusMenuAdaptor::AboutToShow(int) {
  return false;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
  idErrors.clear();
  for (const int id : ids) {
    if (id != 0 && !ActionOf(id)) idErrors.append(id);
  }
  return {};
}

}  // namespace tray
