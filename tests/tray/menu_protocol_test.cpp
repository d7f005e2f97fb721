// The item and its menu over the bus, called the way each family of hosts calls them: the
// libdbusmenu-glib hosts (xfce4-panel, waybar), the libdbusmenu-qt hosts (lxqt-panel,
// plasmashell) and GNOME's AppIndicator extension. Every method and signal they use is exported
// with the signature of the protocol, and choosing "Quit" ends the program in each.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <functional>
#include <memory>
#include <string>

#include "desktop_session.h"
#include "test_watcher.h"
#include "tray/linux/dbus_types.h"

namespace tray_test {
namespace {

const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString MenuPath = QStringLiteral("/MenuBar");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Id the tests expect for the "Quit" entry. The menu's root has id 0, so layouts, property
// requests and events tell the two apart by these numbers.
constexpr int QuitId = 1;

// What libdbusmenu-qt asks for in every layout and property request.
const QStringList QtHostPropertyNames = {
    QStringLiteral("type"),        QStringLiteral("label"),           QStringLiteral("enabled"),
    QStringLiteral("visible"),     QStringLiteral("icon-name"),       QStringLiteral("icon-data"),
    QStringLiteral("toggle-type"), QStringLiteral("toggle-state"),    QStringLiteral("shortcut"),
    QStringLiteral("disposition"), QStringLiteral("children-display")};

// Gives each test its own desktop, bus, watcher and running program. The test body then plays the
// host: it calls the program through host_, while watcher_ only serves to learn the program's bus
// name.
class MenuProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QtDBus can marshal the menu's own structures, such as the event list that Events() wraps,
    // only once their types are registered, so this comes before any call.
    tray::RegisterDBusTypes();
    host_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(session_.BusAddress(), QStringLiteral("host")));
    ASSERT_TRUE(host_->isConnected());
    // The watcher is created before the program starts, so that the program's registration finds
    // an owner of the watcher name and is recorded.
    watcher_ = std::make_unique<TestWatcher>(session_.BusAddress());
    session_.StartProgram();
    // WaitUntil runs the main loop, which lets the watcher's slot receive the registration. The
    // assertion also protects the next line, since last() must not be called on an empty list;
    // when it fails, the test body is skipped but TearDown still runs.
    ASSERT_TRUE(WaitUntil([this] { return !watcher_->Registrations().isEmpty(); }, StartTimeoutMs));
    // A repeated registration is listed again, so the last one is the name the program used most
    // recently.
    item_ = watcher_->Registrations().last();
  }
  void TearDown() override {
    // QtDBus logs this text when it leaves a method out of an object's introspection because it
    // cannot put the parameter types on the bus. Looking for it after each test catches a type
    // that was not registered in the program, even if the test itself never called that method.
    EXPECT_EQ(session_.ProgramLog().find("Skipped method"), std::string::npos)
        << session_.ProgramLog();
    watcher_.reset();
    // A QDBusConnection object is only a handle, so dropping it does not close the connection. The
    // name has to be released as well: connectToBus returns an existing connection of the same
    // name, and the next test would then talk to the bus of this one.
    host_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
  }

  // The reply, or the error, of one call to the program.
  QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                    const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(item_, path, interface, method);
    call.setArguments(arguments);
    // Blocks without running the main loop. A timeout or a refusal comes back as an error message
    // rather than an exception, so callers check the type of the answer, mostly through
    // ExpectReply.
    return host_->call(call, QDBus::Block, ReactionTimeoutMs);
  }
  QDBusMessage Menu(const QString& method, const QVariantList& arguments) {
    return Call(MenuPath, MenuInterface, method, arguments);
  }

  // The interface's description as the program gives it.
  QString Introspection(const QString& path) {
    const QDBusMessage answer = Call(path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                     QStringLiteral("Introspect"), {});
    // An error reply without a string gives text in which no member is found, so the failure
    // surfaces in the test that searches it.
    return answer.arguments().value(0).toString();
  }

  // A timeout or a crash gives no exit code, and an empty optional never equals 0, so only a
  // normal end with code 0 counts.
  bool Quits() { return session_.WaitForProgramExit(StartTimeoutMs) == std::optional<int>(0); }

  // Declared first and so destroyed last: the bus and the program outlive the watcher and the
  // connection that use them.
  DesktopSession session_;
  std::unique_ptr<QDBusConnection> host_;
  std::unique_ptr<TestWatcher> watcher_;
  QString item_;
};

// Wraps a value so that it travels as a D-Bus variant. A bare 0 would be sent as type "i", and the
// call would no longer match the "isvu" signature of Event.
QVariant Variant(const QVariant& value) {
  return QVariant::fromValue(QDBusVariant(value));
}

QVariant Events(const tray::DBusMenuEventList& events) {
  return QVariant::fromValue(events);
}

// Checks are non-fatal, so a test goes on after a wrong reply. The signature is that of the whole
// reply: "" for a method that returns nothing, "aiai" for one that returns two lists of ids.
void ExpectReply(const QDBusMessage& answer, const char* signature, const std::string& what) {
  EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage)
      << what << ": " << answer.errorMessage().toStdString();
  EXPECT_EQ(answer.signature(), QString::fromLatin1(signature)) << what;
}

// A list of ids in the answer, which QtDBus hands over either demarshalled or as an argument.
QList<int> IdsOf(const QDBusMessage& answer, int index) {
  return qdbus_cast<QList<int>>(answer.arguments().value(index));
}

// GetLayout answers "u(ia{sv}av)": argument 0 is the layout's revision, argument 1 the root entry.
tray::DBusMenuLayout LayoutOf(const QDBusMessage& answer) {
  return qdbus_cast<tray::DBusMenuLayout>(answer.arguments().value(1).value<QDBusArgument>());
}

// Children travel as "av", each entry packed in its own variant, so a layout is unpacked one level
// at a time: out of the variant first, then from the raw argument into the structure.
tray::DBusMenuLayout ChildOf(const tray::DBusMenuLayout& layout, int index) {
  return qdbus_cast<tray::DBusMenuLayout>(
      layout.children.value(index).variant().value<QDBusArgument>());
}

// Every method and signal that some host uses, with the protocol's argument signature.
TEST_F(MenuProtocolTest, Introspection_ListsEveryMethodAndSignalHostsUse) {
  struct Member {
    const char* path;
    const char* kind;
    const char* name;
    const char* signature;  // the "in" arguments of a method, or a signal's arguments
  };
  const Member members[] = {
      {"/MenuBar", "method", "GetLayout", "iias"},
      {"/MenuBar", "method", "GetGroupProperties", "aias"},
      {"/MenuBar", "method", "GetProperty", "is"},
      {"/MenuBar", "method", "Event", "isvu"},
      {"/MenuBar", "method", "EventGroup", "a(isvu)"},
      {"/MenuBar", "method", "AboutToShow", "i"},
      {"/MenuBar", "method", "AboutToShowGroup", "ai"},
      {"/MenuBar", "signal", "ItemsPropertiesUpdated", "a(ia{sv})a(ias)"},
      {"/MenuBar", "signal", "LayoutUpdated", "ui"},
      {"/MenuBar", "signal", "ItemActivationRequested", "iu"},
      {"/StatusNotifierItem", "method", "ContextMenu", "ii"},
      {"/StatusNotifierItem", "method", "Activate", "ii"},
      {"/StatusNotifierItem", "method", "SecondaryActivate", "ii"},
      {"/StatusNotifierItem", "method", "Scroll", "is"},
      {"/StatusNotifierItem", "method", "ProvideXdgActivationToken", "s"},
      {"/StatusNotifierItem", "signal", "NewIcon", ""},
      {"/StatusNotifierItem", "signal", "NewToolTip", ""},
      {"/StatusNotifierItem", "signal", "NewStatus", "s"},
  };
  for (const Member& member : members) {
    const QString xml = Introspection(QString::fromLatin1(member.path));
    // The description, one member after another: "<method name="X">" up to its end tag.
    const QString start =
        QStringLiteral("<%1 name=\"%2\"")
            .arg(QString::fromLatin1(member.kind), QString::fromLatin1(member.name));
    // The search text includes the closing quote of the name, so looking for "Event" does not stop
    // at "EventGroup", nor "AboutToShow" at "AboutToShowGroup".
    const qsizetype from = xml.indexOf(start);
    ASSERT_GE(from, 0) << member.name << " is not exported";
    const qsizetype tag_end = xml.indexOf(u'>', from);
    // A member without arguments, such as NewIcon, may be a single tag ending in "/>". It has no
    // end tag of its own, and searching for one would run into the next member and collect its
    // types.
    const qsizetype to = xml.at(tag_end - 1) == u'/'
                             ? tag_end
                             : xml.indexOf(QStringLiteral("</%1>").arg(member.kind), from);
    const QString description = xml.mid(from, to - from);
    QString signature;
    // Joins the argument types in the order they are listed. For GetLayout the inputs "i", "i" and
    // "as" give "iias", while the two outputs are passed over.
    for (qsizetype at = description.indexOf(QStringLiteral("type=\"")); at >= 0;
         at = description.indexOf(QStringLiteral("type=\""), at + 1)) {
      const qsizetype line_end = description.indexOf(u'>', at);
      // Only methods have results to leave out. A signal's arguments all belong to its signature,
      // whatever direction they are marked with.
      if (description.mid(at, line_end - at).contains(QStringLiteral("direction=\"out\"")) &&
          QString::fromLatin1(member.kind) == QLatin1String("method"))
        continue;
      // The opening type=" is 6 characters long, so this is the first character of the type
      // itself.
      const qsizetype value = at + 6;
      signature += description.mid(value, description.indexOf(u'"', value) - value);
    }
    EXPECT_EQ(signature.toStdString(), member.signature) << member.name;
  }
}

// xfce4-panel and waybar: the properties, the whole layout with every property, AboutToShow on
// opening, and the click as an EventGroup.
TEST_F(MenuProtocolTest, GlibHost_LayoutAboutToShowAndEventGroupQuit) {
  const QDBusMessage properties =
      Call(MenuPath, PropertiesInterface, QStringLiteral("GetAll"), {MenuInterface});
  ExpectReply(properties, "a{sv}", "GetAll");
  const QVariantMap menu_properties =
      qdbus_cast<QVariantMap>(properties.arguments().value(0).value<QDBusArgument>());
  EXPECT_EQ(menu_properties.value(QStringLiteral("Version")).toUInt(), 3u);
  EXPECT_EQ(menu_properties.value(QStringLiteral("Status")).toString(), QStringLiteral("normal"));

  // Parent 0 is the root, depth -1 asks for all levels, and an empty list of names asks for every
  // property.
  const QDBusMessage layout = Menu(QStringLiteral("GetLayout"), {0, -1, QStringList()});
  ExpectReply(layout, "u(ia{sv}av)", "GetLayout");
  const tray::DBusMenuLayout root = LayoutOf(layout);
  // Fatal, because the next line unpacks child 0.
  ASSERT_EQ(root.children.size(), 1);
  const tray::DBusMenuLayout quit = ChildOf(root, 0);
  EXPECT_EQ(quit.id, QuitId);
  // In this protocol an underscore marks the access key, where the toolkit's caption uses an
  // ampersand: "&Quit" in the probe is "_Quit" here.
  EXPECT_EQ(quit.properties.value(QStringLiteral("label")).toString(), QStringLiteral("_Quit"));

  const QDBusMessage about = Menu(QStringLiteral("AboutToShow"), {0});
  ExpectReply(about, "b", "AboutToShow");
  ExpectReply(Menu(QStringLiteral("EventGroup"),
                   {Events({{0, QStringLiteral("opened"), QDBusVariant(0), 0}})}),
              "ai", "EventGroup opened");
  ASSERT_TRUE(session_.ProgramRunning()) << "opening the menu ended the program";

  // The click and the closing of the menu arrive in one call, so the program must still answer the
  // whole group although its first event ends it. Both ids exist, hence the empty list of unknown
  // ids.
  const QDBusMessage clicked =
      Menu(QStringLiteral("EventGroup"),
           {Events({{QuitId, QStringLiteral("clicked"), QDBusVariant(0), 0},
                    {0, QStringLiteral("closed"), QDBusVariant(0), 0}})});
  ExpectReply(clicked, "ai", "EventGroup clicked");
  EXPECT_TRUE(IdsOf(clicked, 0).isEmpty());
  EXPECT_TRUE(Quits());
}

// lxqt-panel and plasmashell: a layout of named properties, AboutToShow, the properties of the
// entries in a group, and the click as one Event.
TEST_F(MenuProtocolTest, QtHost_NamedPropertiesGroupPropertiesAndEventQuit) {
  const QDBusMessage layout = Menu(QStringLiteral("GetLayout"), {0, -1, QtHostPropertyNames});
  ExpectReply(layout, "u(ia{sv}av)", "GetLayout");
  const tray::DBusMenuLayout quit = ChildOf(LayoutOf(layout), 0);
  EXPECT_EQ(quit.properties.value(QStringLiteral("label")).toString(), QStringLiteral("_Quit"));
  // The property was among those asked for, yet a plain entry must not carry it: it marks entries
  // that have a submenu.
  EXPECT_FALSE(quit.properties.contains(QStringLiteral("children-display")));

  ExpectReply(Menu(QStringLiteral("AboutToShow"), {0}), "b", "AboutToShow");
  const QDBusMessage group =
      Menu(QStringLiteral("GetGroupProperties"),
           {QVariant::fromValue(QList<int>{QuitId}), QStringList{QStringLiteral("label")}});
  ExpectReply(group, "a(ia{sv})", "GetGroupProperties");
  const auto items =
      qdbus_cast<tray::DBusMenuItemList>(group.arguments().value(0).value<QDBusArgument>());
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items.at(0).id, QuitId);
  // Compares the full set of keys, so a property that was not asked for fails the test as well.
  EXPECT_EQ(items.at(0).properties.keys(), QStringList{QStringLiteral("label")});

  // The timestamp is written 0u because the signature ends in "u"; a plain 0 would be sent as a
  // signed "i".
  ExpectReply(Menu(QStringLiteral("Event"), {0, QStringLiteral("opened"), Variant(0), 0u}), "",
              "Event opened");
  ExpectReply(Menu(QStringLiteral("Event"), {QuitId, QStringLiteral("hovered"), Variant(0), 0u}),
              "", "Event hovered");
  ASSERT_TRUE(session_.ProgramRunning()) << "a hover ended the program";
  ExpectReply(Menu(QStringLiteral("Event"), {QuitId, QStringLiteral("clicked"), Variant(0), 0u}),
              "", "Event clicked");
  EXPECT_TRUE(Quits());
}

// GNOME's AppIndicator extension: the item's properties all at once, the groups of ids, the
// properties of every entry (an empty list of ids), and the click as one Event with a string.
TEST_F(MenuProtocolTest, GnomeExtension_AllPropertiesGroupsAndEventQuit) {
  const QDBusMessage item_properties =
      Call(ItemPath, PropertiesInterface, QStringLiteral("GetAll"), {ItemInterface});
  ExpectReply(item_properties, "a{sv}", "GetAll");
  const QVariantMap item =
      qdbus_cast<QVariantMap>(item_properties.arguments().value(0).value<QDBusArgument>());
  for (const char* name : {"Id", "Category", "Status", "Title", "IconPixmap", "ToolTip", "Menu"})
    EXPECT_TRUE(item.contains(QString::fromLatin1(name))) << name;
  ExpectReply(Call(ItemPath, ItemInterface, QStringLiteral("ProvideXdgActivationToken"),
                   {QStringLiteral("token")}),
              "", "ProvideXdgActivationToken");

  // Id 0 is the root and 7 belongs to no entry. The reply holds two lists, the entries that need
  // an update and the unknown ids; only the second is compared, and it must be exactly {7}.
  const QDBusMessage shown =
      Menu(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{0, 7})});
  ExpectReply(shown, "aiai", "AboutToShowGroup");
  EXPECT_EQ(IdsOf(shown, 1), QList<int>{7}) << "unknown ids";

  // The empty list keeps its type QList<int>, so it still goes out as "ai". No ids means every
  // entry, and no names means every property.
  const QDBusMessage all = Menu(QStringLiteral("GetGroupProperties"),
                                {QVariant::fromValue(QList<int>()), QStringList()});
  ExpectReply(all, "a(ia{sv})", "GetGroupProperties");
  const auto items =
      qdbus_cast<tray::DBusMenuItemList>(all.arguments().value(0).value<QDBusArgument>());
  // Fatal, because at(1) below needs a second item. The root comes first, so index 1 is "Quit".
  ASSERT_EQ(items.size(), 2) << "the root and Quit";
  EXPECT_EQ(items.at(1).properties.value(QStringLiteral("label")).toString(),
            QStringLiteral("_Quit"));

  const QDBusMessage label = Menu(QStringLiteral("GetProperty"), {QuitId, QStringLiteral("label")});
  ExpectReply(label, "v", "GetProperty");
  // A "v" reply arrives as a QDBusVariant and has to be unwrapped before it can be read as a
  // string.
  EXPECT_EQ(label.arguments().value(0).value<QDBusVariant>().variant().toString(),
            QStringLiteral("_Quit"));

  // The event's data is a string here and a number in the other hosts' tests; the click has to
  // work with either.
  ExpectReply(
      Menu(QStringLiteral("Event"), {QuitId, QStringLiteral("clicked"), Variant(QString()), 0u}),
      "", "Event clicked");
  EXPECT_TRUE(Quits());
}

// Events that choose nothing: unknown entries are named back, and nothing ends.
TEST_F(MenuProtocolTest, EventsForUnknownEntriesOrOtherKinds_ChooseNothing) {
  // Ids 5 and -1 exist nowhere, while the hover names a real entry, so the reply lists {5, -1} in
  // the order sent. Neither the unknown clicks nor the hover may choose "Quit".
  const QDBusMessage unknown =
      Menu(QStringLiteral("EventGroup"),
           {Events({{5, QStringLiteral("clicked"), QDBusVariant(0), 0},
                    {QuitId, QStringLiteral("hovered"), QDBusVariant(0), 0},
                    {-1, QStringLiteral("clicked"), QDBusVariant(0), 0}})});
  ExpectReply(unknown, "ai", "EventGroup");
  EXPECT_EQ(IdsOf(unknown, 0), (QList<int>{5, -1}));
  // The root is a known id but not an entry to choose. The reply is not checked; what counts is
  // that the program goes on running.
  Menu(QStringLiteral("Event"), {0, QStringLiteral("clicked"), Variant(0), 0u});
  // An exit could follow the reply with a delay, so the test waits 700 ms before it looks whether
  // the program still runs.
  Pause(QuietPeriodMs);
  EXPECT_TRUE(session_.ProgramRunning());
}

}  // namespace
}  // namespace tray_test
