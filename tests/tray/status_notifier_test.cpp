// The icon on a StatusNotifierItem host: our own watcher on a private bus, the program under Xvfb.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <algorithm>
#include <memory>

#include "desktop_session.h"
#include "test_watcher.h"
#include "tests/support/socket_client.h"
#include "tray/linux/dbus_types.h"

namespace tray_test {
namespace {

// The item's own path is fixed here, but the menu's path is not: the tests read it from the item's
// Menu property.
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
// SetUp parks the pointer here, and the tests pass the same point to the item's methods, so a menu
// opened by ContextMenu must have its top left corner at exactly (300, 250).
constexpr int PointerX = 300;
constexpr int PointerY = 250;

// A client on port 80 that has sent half a request, so that the listener holds its connection.
class HalfRequest {
 public:
  // Retries until a connection succeeds or StartTimeoutMs has passed, without reporting failure.
  // Check Connected() before calling Closed(), which dereferences client_ and needs a successful
  // attempt.
  HalfRequest() {
    WaitUntil([this] { return TryConnect(); }, StartTimeoutMs);
  }
  bool Connected() const { return client_ && client_->Connected(); }
  // Whether the server has closed the connection (end of stream or reset).
  bool Closed() const { return client_->PeerClosed(); }

 private:
  bool TryConnect() {
    auto client = std::make_unique<test_support::SocketClient>("127.0.0.1", 80);
    if (!client->Connected()) return false;
    // The blank line that ends the headers is left out, so the request stays incomplete and the
    // server has to wait for more.
    client->Send("GET /.well-known/acme-challenge/token HTTP/1.1\r\nHost: a\r\n");
    client_ = std::move(client);
    return true;
  }

  std::unique_ptr<test_support::SocketClient> client_;
};

// Each test gets a fresh desktop and bus. The watcher is not started in SetUp because some tests
// need the program, or trayer, to come first.
class StatusNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name "client" is global to the process. TearDown has to give it up, or connectToBus in
    // the next test would return this connection to a bus that is gone.
    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(session_.BusAddress(), QStringLiteral("client")));
    ASSERT_TRUE(client_->isConnected());
    tray::RegisterDBusTypes();
    session_.Xdotool(
        {QStringLiteral("mousemove"), QString::number(PointerX), QString::number(PointerY)});
  }
  // The handle in client_ goes before disconnectFromBus, since Qt closes a named connection only
  // when no QDBusConnection refers to it any more.
  void TearDown() override {
    EXPECT_FALSE(session_.TopLevelEverMapped()) << "a window of the program was shown";
    watcher_.reset();
    client_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }

  // The new watcher is built before the assignment frees the old one, and its constructor throws
  // if the bus name is taken. A restart must therefore reset watcher_ first.
  void StartWatcher(bool with_host = true) {
    watcher_ = std::make_unique<TestWatcher>(session_.BusAddress(), with_host);
  }

  // Starts the program (if not yet running) and waits for its registration; the item's name.
  QString RegisteredItem() {
    // Needs a watcher, which is dereferenced below. Registrations belong to the watcher instance,
    // so after a restart the list is empty again and the wait can only be met by a new
    // registration. On a timeout the result is empty, which callers assert against.
    if (!session_.ProgramRunning()) session_.StartProgram();
    const bool registered =
        WaitUntil([this] { return !watcher_->Registrations().isEmpty(); }, StartTimeoutMs);
    EXPECT_TRUE(registered) << "the program did not register its item";
    return registered ? watcher_->Registrations().last() : QString();
  }

  // Blocks without running this process's main loop, so signals for the test are handled only at a
  // later wait. An error or a timeout comes back as a message of another type than ReplyMessage,
  // not as an exception.
  QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                    const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return client_->call(call, QDBus::Block, ReactionTimeoutMs);
  }

  // The property's value as it came over the wire, with its D-Bus signature.
  QDBusArgument Property(const QString& service, const QString& name, const char* signature) {
    const QDBusMessage answer =
        Call(service, ItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {ItemInterface, name});
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << name.toStdString();
    // Get wraps the value in a variant. QtDBus leaves structures and arrays of them undecoded as a
    // QDBusArgument, whose signature is checked here before a cast starts to read it. Strings,
    // booleans and object paths arrive already decoded and go through SimpleProperty instead.
    const QVariant value = answer.arguments().value(0).value<QDBusVariant>().variant();
    const auto argument = value.value<QDBusArgument>();
    EXPECT_EQ(argument.currentSignature(), QString::fromLatin1(signature)) << name.toStdString();
    return argument;
  }

  QVariant SimpleProperty(const QString& service, const QString& name) {
    const QDBusMessage answer =
        Call(service, ItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {ItemInterface, name});
    return answer.arguments().value(0).value<QDBusVariant>().variant();
  }

  tray::DBusMenuLayout MenuLayout(const QString& service) {
    const QString menu_path =
        SimpleProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    // Asks for the root entry (0), to any depth (-1), with all properties (empty list). The reply
    // begins with a revision number, so the layout is argument 1.
    const QDBusMessage answer = Call(service, menu_path, MenuInterface, QStringLiteral("GetLayout"),
                                     {0, -1, QStringList()});
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage);
    const auto argument = answer.arguments().value(1).value<QDBusArgument>();
    EXPECT_EQ(argument.currentSignature(), QStringLiteral("(ia{sv}av)"));
    return qdbus_cast<tray::DBusMenuLayout>(argument);
  }

  // Children travel as variants ("av" in the layout's signature), so each one needs a cast of its
  // own. The index must be in range; the tests check the size first.
  static tray::DBusMenuLayout Child(const tray::DBusMenuLayout& layout, int index) {
    return qdbus_cast<tray::DBusMenuLayout>(
        layout.children.at(index).variant().value<QDBusArgument>());
  }

  // Covers popups, ordinary windows and an icon docked in an XEmbed tray. It looks at this moment
  // only, so the tests pause before it when something might still appear.
  bool NothingShown() const {
    return !session_.OpenMenu() && !session_.MappedTopLevel() && !session_.DockedIcon();
  }

  DesktopSession session_;
  std::unique_ptr<QDBusConnection> client_;
  std::unique_ptr<TestWatcher> watcher_;
};

TEST_F(StatusNotifierTest, Item_ShowsThreeOpaquePicturesNoTextAndOneQuitEntry) {
  StartWatcher();
  const QString item = RegisteredItem();
  ASSERT_FALSE(item.isEmpty());

  const auto tool_tip =
      qdbus_cast<tray::DBusToolTip>(Property(item, QStringLiteral("ToolTip"), "(sa(iiay)ss)"));
  EXPECT_TRUE(tool_tip.title.isEmpty());
  EXPECT_TRUE(tool_tip.text.isEmpty());
  EXPECT_TRUE(tool_tip.images.isEmpty());
  EXPECT_TRUE(tool_tip.icon_name.isEmpty());
  EXPECT_EQ(SimpleProperty(item, QStringLiteral("Title")), QVariant(QString()));
  EXPECT_EQ(SimpleProperty(item, QStringLiteral("ItemIsMenu")), QVariant(false));
  EXPECT_EQ(SimpleProperty(item, QStringLiteral("Status")), QVariant(QStringLiteral("Active")));

  const auto pictures =
      qdbus_cast<tray::DBusImageList>(Property(item, QStringLiteral("IconPixmap"), "a(iiay)"));
  std::vector<int> sizes;
  for (const tray::DBusImage& picture : pictures) {
    EXPECT_EQ(picture.width, picture.height);
    // Four bytes for each pixel: 16 x 16 needs 1024 bytes, 48 x 48 needs 9216. Stopping here on a
    // mismatch keeps the alpha loop from running on a picture of the wrong size.
    ASSERT_EQ(picture.pixels.size(), qsizetype{4} * picture.width * picture.height);
    // ARGB in network byte order: the first byte of every pixel is its alpha.
    for (qsizetype i = 0; i < picture.pixels.size(); i += 4) {
      ASSERT_EQ(static_cast<unsigned char>(picture.pixels.at(i)), 255)
          << picture.width << " px, byte " << i;
    }
    sizes.push_back(picture.width);
  }
  // The order in which the item offers its sizes does not matter, only the set.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));

  const tray::DBusMenuLayout root = MenuLayout(item);
  ASSERT_EQ(root.children.size(), 1);
  const tray::DBusMenuLayout quit = Child(root, 0);
  // The underscore marks the access key in this menu protocol, as "&" does in the toolkit's
  // "&Quit".
  EXPECT_EQ(quit.properties.value(QStringLiteral("label")), QVariant(QStringLiteral("_Quit")));
  // These two properties may be left out when they are true. A missing one yields an invalid
  // QVariant, which also differs from false and passes.
  EXPECT_NE(quit.properties.value(QStringLiteral("enabled")), QVariant(false));
  EXPECT_NE(quit.properties.value(QStringLiteral("visible")), QVariant(false));
  EXPECT_TRUE(quit.children.isEmpty());

  EXPECT_TRUE(NothingShown());
}

TEST_F(StatusNotifierTest, ContextMenuOpensMenu_ActivationsDoNothing) {
  StartWatcher();
  const QString item = RegisteredItem();
  ASSERT_FALSE(item.isEmpty());

  // Both methods must be answered normally, not with an error, even though they have no visible
  // effect.
  for (const char* method : {"Activate", "SecondaryActivate"}) {
    const QDBusMessage answer =
        Call(item, ItemPath, ItemInterface, QString::fromLatin1(method), {PointerX, PointerY});
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << method;
  }
  // That nothing happens cannot be waited for as a condition, so the test gives a wrong reaction a
  // fixed time to show.
  Pause(QuietPeriodMs);
  EXPECT_TRUE(NothingShown());
  ASSERT_TRUE(session_.ProgramRunning());

  // The reply is not examined: what counts is the menu on the screen.
  Call(item, ItemPath, ItemInterface, QStringLiteral("ContextMenu"), {PointerX, PointerY});
  ASSERT_TRUE(WaitUntil([this] { return session_.OpenMenu().has_value(); }, ReactionTimeoutMs))
      << "no menu after ContextMenu";
  const ProgramWindow menu = *session_.OpenMenu();
  EXPECT_EQ(menu.x, PointerX);
  EXPECT_EQ(menu.y, PointerY);
  session_.Screenshot(QStringLiteral("status-notifier-context-menu"));
  EXPECT_FALSE(session_.MappedTopLevel());

  session_.Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  EXPECT_TRUE(WaitUntil([this] { return !session_.OpenMenu(); }, ReactionTimeoutMs));
  Pause(QuietPeriodMs);
  EXPECT_TRUE(session_.ProgramRunning());
  EXPECT_TRUE(NothingShown());
}

TEST_F(StatusNotifierTest, QuitEntry_EndsProgramWithCodeZeroAfterListenerStopped) {
  StartWatcher();
  const QString item = RegisteredItem();
  ASSERT_FALSE(item.isEmpty());
  const tray::DBusMenuLayout root = MenuLayout(item);
  ASSERT_EQ(root.children.size(), 1);
  // The id comes from the layout just read, because the click event below must name the entry by
  // it.
  const int quit_id = Child(root, 0).id;

#ifdef CTRAY_TRAY_PROGRAM_LISTENS
  // Connected before Quit is clicked, so that the listener has a client to let go of while it
  // stops.
  HalfRequest client;
  ASSERT_TRUE(client.Connected()) << "the program does not listen on port 80";
#endif
  // The icon is to stay until the listener has let go of every client.
  bool item_left = false;
  // Recorded inside the handler, at the moment the name leaves the bus. Asked after the exit it
  // would prove nothing, as the end of a process closes its sockets anyway.
  bool client_closed_when_item_left = false;
  QDBusServiceWatcher item_watch(item, *client_, QDBusServiceWatcher::WatchForUnregistration);
  // The lambda refers to locals declared before item_watch, so the watch is destroyed first and
  // cannot call it with dead references.
  QObject::connect(&item_watch, &QDBusServiceWatcher::serviceUnregistered, [&] {
    item_left = true;
#ifdef CTRAY_TRAY_PROGRAM_LISTENS
    client_closed_when_item_left = client.Closed();
#else
    // Without a listener there is no client to wait for, so the check below holds as soon as the
    // item leaves.
    client_closed_when_item_left = true;
#endif
  });

  const QString menu_path =
      SimpleProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
  // The arguments are the entry, the event, its data as a variant and a timestamp. The suffix in
  // 0u matters: it is sent as an unsigned integer, which the method's signature asks for.
  Call(item, menu_path, MenuInterface, QStringLiteral("Event"),
       {quit_id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});

  // A crash or a timeout gives no value, which differs from 0 and fails as well.
  EXPECT_EQ(session_.WaitForProgramExit(StartTimeoutMs), std::optional<int>(0));
  // The signal is delivered by the main loop and may still be on its way when the exit is noticed.
  EXPECT_TRUE(WaitUntil([&] { return item_left; }, ReactionTimeoutMs));
  EXPECT_TRUE(client_closed_when_item_left) << "the icon left while a client was still connected";
}

TEST_F(StatusNotifierTest, WatcherRestart_BringsNewRegistration) {
  StartWatcher();
  ASSERT_FALSE(RegisteredItem().isEmpty());
  // The second round shows that the program still follows the watcher after it has recovered once.
  for (int restart = 0; restart < 2; ++restart) {
    watcher_.reset();
    // Leaves the name without an owner for a while, so the program meets a real gap between the
    // two watchers.
    Pause(QuietPeriodMs);
    StartWatcher();
    const QString item = RegisteredItem();
    ASSERT_FALSE(item.isEmpty()) << "restart " << restart;
    // Reading properties again shows that the item still answers after the restart, beyond having
    // registered.
    EXPECT_EQ(
        qdbus_cast<tray::DBusImageList>(Property(item, QStringLiteral("IconPixmap"), "a(iiay)"))
            .size(),
        3);
    EXPECT_TRUE(
        qdbus_cast<tray::DBusToolTip>(Property(item, QStringLiteral("ToolTip"), "(sa(iiay)ss)"))
            .title.isEmpty());
  }
  EXPECT_TRUE(session_.ProgramRunning());
  EXPECT_TRUE(NothingShown());
}

TEST_F(StatusNotifierTest, WatcherStartedAfterProgram_GetsItem) {
  session_.StartProgram();
  // The name is built from the process id: with PID 4321 it is org.kde.StatusNotifierItem-4321-1.
  // It has to be on the bus even though no watcher is there to register with.
  const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(session_.ProgramPid());
  ASSERT_TRUE(WaitUntil([&] { return client_->interface()->isServiceRegistered(name).value(); },
                        StartTimeoutMs));
  Pause(QuietPeriodMs);
  EXPECT_TRUE(NothingShown());
  StartWatcher();
  // The program is already running, so RegisteredItem only waits here and starts no second one.
  EXPECT_EQ(RegisteredItem(), name);
}

// A desktop with both kinds of tray shows the icon once, as an item; without the item's host
// the icon docks in the XEmbed tray, and it leaves that tray again when a host comes back.
TEST_F(StatusNotifierTest, BothTrays_IconShownOnceAndMovesWithTheHost) {
  // Tray and watcher are both there before RegisteredItem starts the program, so it has the choice
  // from its first moment.
  session_.StartTrayer();
  StartWatcher();
  ASSERT_FALSE(RegisteredItem().isEmpty());
  Pause(QuietPeriodMs);
  EXPECT_FALSE(session_.DockedIcon());

  // The watcher is also the host, so both go at once while trayer keeps running.
  watcher_.reset();
  EXPECT_TRUE(WaitUntil([this] { return session_.DockedIcon().has_value(); }, StartTimeoutMs))
      << "no XEmbed icon once the item's host went";

  StartWatcher();
  ASSERT_FALSE(RegisteredItem().isEmpty());
  EXPECT_TRUE(WaitUntil([this] { return !session_.DockedIcon(); }, ReactionTimeoutMs))
      << "the XEmbed icon stayed besides the item";
  EXPECT_FALSE(session_.MappedTopLevel());
}

// A watcher whose host comes only later (the desktop's panel still starting): meanwhile the icon
// docks in the XEmbed tray; once the host is there, the item alone shows.
TEST_F(StatusNotifierTest, WatcherWithoutHost_IconDocksUntilHostRegisters) {
  session_.StartTrayer();
  StartWatcher(false);
  // The item registers even though no host would show it, so a registration alone does not mean
  // that the icon is visible.
  ASSERT_FALSE(RegisteredItem().isEmpty());
  EXPECT_TRUE(WaitUntil([this] { return session_.DockedIcon().has_value(); }, StartTimeoutMs))
      << "no XEmbed icon while no host shows the item";

  // The watcher keeps its bus name, so no change of owner announces the host: the program can
  // learn of it only from the signal or the property.
  watcher_->RegisterHost();
  EXPECT_TRUE(WaitUntil([this] { return !session_.DockedIcon(); }, ReactionTimeoutMs))
      << "the XEmbed icon stayed besides the item";
  EXPECT_TRUE(session_.ProgramRunning());
}

}  // namespace
}  // namespace tray_test
