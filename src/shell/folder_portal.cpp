/*
 * Runs a file dialog over D-Bus in two stages: a blocking call that starts the request, and a
 * later Response signal that brings the result. Each call to open creates one object that holds
 * the callback and listens for that request's signal; response hands over the paths and schedules
 * the object's deletion. When the call fails, open deletes the object itself and the callback
 * never runs. On Windows the same functions are stubs that report no bus and no dialog.
 */
#include "folder_portal.hpp"

#ifndef _WIN32
#    include <QDBusArgument>
#    include <QDBusConnection>
#    include <QDBusMetaType>
#    include <QDBusMessage>
#    include <QDBusObjectPath>
#    include <QFileInfo>
#    include <QUrl>
#    include <QUuid>
#endif

namespace tamsi::shell {

PortalFileChooser::PortalFileChooser(Done done)
    : m_done(std::move(done))
{
}

#ifdef _WIN32

bool session_bus_running()
{
    return false;
}

bool PortalFileChooser::open(Options const&, Done)
{
    return false;
}

// The class declares this slot on both platforms, so it needs a body here as well.
void PortalFileChooser::response(uint, QVariantMap const&) { }

#else

namespace {

constexpr char PORTAL_SERVICE[] = "org.freedesktop.portal.Desktop";
constexpr char PORTAL_PATH[] = "/org/freedesktop/portal/desktop";
// A portal that is there answers the call at once; the dialog's answer comes later, as a signal.
constexpr int PORTAL_TIMEOUT_MS = 2000;

// The portal's file type filters, a(sa(us)): each filter's name and its patterns, 0 marking a glob.
struct PortalPattern {
    uint kind { 0 };
    QString pattern;
};

struct PortalFilter {
    QString name;
    QList<PortalPattern> patterns;
};

// The order of the fields here is the wire format, (us); the reading operator below must follow
// the same order.
QDBusArgument& operator<<(QDBusArgument& argument, PortalPattern const& value)
{
    argument.beginStructure();
    argument << value.kind << value.pattern;
    argument.endStructure();
    return argument;
}

// Registering a type with Qt D-Bus needs both directions, although filters are only sent here.
QDBusArgument const& operator>>(QDBusArgument const& argument, PortalPattern& value)
{
    argument.beginStructure();
    argument >> value.kind >> value.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, PortalFilter const& value)
{
    // The list goes through the pattern's own operator, which makes the structure (sa(us)).
    argument.beginStructure();
    argument << value.name << value.patterns;
    argument.endStructure();
    return argument;
}

QDBusArgument const& operator>>(QDBusArgument const& argument, PortalFilter& value)
{
    argument.beginStructure();
    argument >> value.name >> value.patterns;
    argument.endStructure();
    return argument;
}

QVariant portal_filters(QList<PortalFileChooser::Filter> const& filters)
{
    // Runs once, on first use. Qt D-Bus can marshal these types only after they are registered, so
    // this comes before any filter is put into a message.
    static bool const registered = [] {
        qDBusRegisterMetaType<PortalPattern>();
        qDBusRegisterMetaType<QList<PortalPattern>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)registered;
    QList<PortalFilter> list;
    for (auto const& filter : filters) {
        PortalFilter entry { filter.name, {} };
        for (QString const& pattern : filter.patterns)
            entry.patterns.append({ 0, pattern });
        list.append(entry);
    }
    return QVariant::fromValue(list);
}

}

bool session_bus_running()
{
    // Without an address in the environment, a bus counts as present only if its socket exists:
    // for /run/user/1000 that is /run/user/1000/bus. This is tested before sessionBus(), which
    // would itself try to connect.
    QByteArray const runtime = qgetenv("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && (runtime.isEmpty() || !QFileInfo::exists(QString::fromLocal8Bit(runtime + "/bus"))))
        return false;
    return QDBusConnection::sessionBus().isConnected();
}

bool PortalFileChooser::open(Options const& options, Done done)
{
    if (!session_bus_running())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();

    // The request's object path follows from the bus name and a token of ours, so its answer is
    // listened for before the call is made and cannot be missed.
    QString const token = QStringLiteral("tamsi_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    // A bus name of ":1.42" becomes "1_42", since an object path element may hold only letters,
    // digits and underscores. The token keeps to the same characters.
    QString const sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    QString const request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    // The object has no parent: response or the failure branch below must delete it.
    auto* waiter = new PortalFileChooser(std::move(done));
    // The slot is found by its text at run time, so renaming it or changing its parameters means
    // changing the SLOT strings too.
    bus.connect(QString::fromUtf8(PORTAL_SERVICE), request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), waiter,
        SLOT(response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromUtf8(PORTAL_SERVICE), QString::fromUtf8(PORTAL_PATH),
        QStringLiteral("org.freedesktop.portal.FileChooser"), QStringLiteral("OpenFile"));
    QVariantMap settings {
        { QStringLiteral("handle_token"), token },
        { QStringLiteral("modal"), true },
        { QStringLiteral("multiple"), options.multiple },
        { QStringLiteral("directory"), options.directory },
    };
    if (!options.filters.isEmpty())
        settings.insert(QStringLiteral("filters"), portal_filters(options.filters));
    // The empty first argument is the parent window's identifier: the dialog is tied to no window.
    call.setArguments({ QString(), options.title, settings });
    QDBusMessage const reply = bus.call(call, QDBus::Block, PORTAL_TIMEOUT_MS);
    // The callback goes away with the waiter, so after false the caller can ask in another way
    // without a second answer arriving.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        bus.disconnect(QString::fromUtf8(PORTAL_SERVICE), request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), waiter,
            SLOT(response(uint, QVariantMap)));
        delete waiter;
        return false;
    }
    return true;
}

void PortalFileChooser::response(uint code, QVariantMap const& results)
{
    QStringList paths;
    // 0 is a choice; 1 a cancel, 2 any other end.
    if (code == 0) {
        for (QString const& uri : results.value(QStringLiteral("uris")).toStringList())
            paths.append(QUrl(uri).toLocalFile());
    }
    // The callback moves into a local so that it does not depend on this object while it runs.
    // deleteLater is used because the object is still inside its own slot.
    Done done = std::move(m_done);
    deleteLater();
    if (done)
        done(paths);
}

#endif

}
