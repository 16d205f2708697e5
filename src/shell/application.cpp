#include "application.hpp"

#include "app_scheme.hpp"
#include "bridge.hpp"
#include "commands/apply_link.hpp"
#include "deep_links.hpp"
#include "main_window.hpp"
#include "reply_store.hpp"
#include "scheme_registration.hpp"
#include "shell_config.hpp"
#include "shell_desktop_opener.hpp"
#include "shell_operations.hpp"
#include "single_instance.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickWindow>
#include <QThreadPool>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace tamsi::shell {

namespace {

// Start-up failures end the program with this status and a message on standard error.
constexpr int STARTUP_FAILURE_STATUS = 101;

QStringList argument_list(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

int startup_failure(std::string const& error)
{
    std::fputs(fmt::format("error while running {}: {}\n", PRODUCT_NAME, error).c_str(), stderr);
    return STARTUP_FAILURE_STATUS;
}

// The page reaches the bridge through qwebchannel.js, which Qt WebChannel ships as a resource; it is
// put into the page before any of the page's own scripts run.
Result<void> add_web_channel_script(QWebEnginePage& page)
{
    QFile source(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!source.open(QIODevice::ReadOnly))
        return failure("the web channel script is missing from Qt WebChannel");
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(QString::fromUtf8(source.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page.scripts().insert(script);
    return {};
}

// What reaches standard error. The web engine reports at every start how it runs (its sandbox,
// its graphics, its DevTools server, its GPU and its shared contexts): some 25 lines that say
// nothing to whoever started the program, shown only with --verbose or when the user asked the
// usual way (QT_LOGGING_RULES for Qt's categories, logging switches in QTWEBENGINE_CHROMIUM_FLAGS).
// Warnings and errors of the program and of Qt's own modules always pass.
struct MessageFilter {
    bool verbose { false };
    bool opengl_switched_off { false };
    QtMessageHandler next { nullptr };
};
MessageFilter g_message_filter;

// The engine's reports about itself, by their opening words, as Qt WebEngine 6 writes them.
constexpr std::string_view ENGINE_REPORTS[] = {
    "Sandboxing disabled by user.",
    "Remote debugging server started successfully.",
    "No suitable graphics backend found",
};

void filter_message(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    // The engine asks the X11 platform for an OpenGL context once even when OpenGL is switched off;
    // the refusal is expected and says nothing to whoever reads the output.
    if (g_message_filter.opengl_switched_off && type == QtWarningMsg
        && message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")))
        return;
    if (!g_message_filter.verbose) {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        if (context.category && std::string_view(context.category).starts_with("qt.webengine"))
            return;
        for (std::string_view report : ENGINE_REPORTS) {
            if (message.startsWith(QLatin1String(report.data(), static_cast<qsizetype>(report.size()))))
                return;
        }
    }
    g_message_filter.next(type, context, message);
}

constexpr char VERBOSE_OPTION[] = "--verbose";
constexpr char CHROMIUM_FLAGS[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// Takes --verbose out of the arguments, which are otherwise links for the deep-link service or a
// running instance, and answers whether it was there.
bool take_verbose_option(QStringList& arguments)
{
    return arguments.removeAll(QLatin1String(VERBOSE_OPTION)) > 0;
}

// Quiets the engine's own log unless the user asked for it: only its fatal errors reach the
// terminal. Read when the engine starts; answers the value to put back once it has, so that the
// programs the window starts get the environment as it was.
std::optional<QByteArray> quiet_engine_log(bool verbose)
{
    QByteArray const flags = qgetenv(CHROMIUM_FLAGS);
    if (verbose || flags.contains("--log-level") || flags.contains("--enable-logging") || flags.contains("--v="))
        return std::nullopt;
    qputenv(CHROMIUM_FLAGS, flags.isEmpty() ? QByteArray("--log-level=3") : flags + " --log-level=3");
    return flags;
}

void restore_engine_flags(std::optional<QByteArray> const& flags)
{
    if (!flags)
        return;
    if (flags->isEmpty())
        qunsetenv(CHROMIUM_FLAGS);
    else
        qputenv(CHROMIUM_FLAGS, *flags);
}

// The window is one small card that the engine draws in software at the display's frame rate.
// Drawing it without OpenGL spares every start the set-up of OpenGL: loading the driver when the
// application object is made, the engine's shared context, and a context and its shaders when the
// window is first shown. On a machine without a GPU that brings the first frame about 250 ms
// sooner. A choice the user made in the environment still holds.
//
// The X11 platform reads its OpenGL choice from the environment while the application object is
// made, so that choice is set just before and taken back just after: the programs the window starts
// (a file manager, a browser, the desktop's tools) get the environment as it was. Answers whether
// it was set.
bool switch_off_opengl_for_start()
{
    if (qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        return false;
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    return true;
}

// Once the application object is made, and with it the engine's own choice of graphics, which the
// scene graph's backend set here overrides.
void draw_in_software(bool opengl_switched_off)
{
    if (opengl_switched_off)
        qunsetenv("QT_XCB_GL_INTEGRATION");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
}


// The steps before the application object exists: --verbose taken out of `arguments`, the
// engine's log quieted, the app scheme registered (the web engine takes its schemes before the
// application object exists) and OpenGL switched off for the start. Answers what the steps after
// it put back.
struct EarlyStart {
    std::optional<QByteArray> engine_flags;
    bool opengl_switched_off = false;
};

EarlyStart start_before_application(QStringList& arguments)
{
    bool const verbose = take_verbose_option(arguments);
    g_message_filter.verbose = verbose || qEnvironmentVariableIsSet("QT_LOGGING_RULES");
    EarlyStart early { quiet_engine_log(verbose), false };
    register_app_scheme();
    early.opengl_switched_off = switch_off_opengl_for_start();
    g_message_filter.opengl_switched_off = early.opengl_switched_off;
    g_message_filter.next = qInstallMessageHandler(filter_message);
    return early;
}

// Once the application object is made: how it draws and the names it goes by.
void name_application(bool opengl_switched_off)
{
    draw_in_software(opengl_switched_off);
    QApplication::setApplicationName(QString::fromUtf8(PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(TAMSI_VERSION));
    // The installed desktop entry's name: Wayland compositors match the window to it by this.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(APPLICATION_IDENTIFIER));
}

// An author link of a catalog pack opens the way folders and links do; when it cannot, the page
// says so.
void open_author_links_with(MainWindow& window, ShellDesktopOpener& opener, Bridge& bridge)
{
    static_cast<AppPage*>(window.page())->set_link_opener([&opener, &bridge](QUrl const& url) {
        QString const link = url.toString(QUrl::FullyEncoded);
        if (auto opened = opener.open(DesktopOpener::Target::Link, link.toStdString()); !opened) {
            bridge.send_event(QString::fromUtf8(LINK_NOT_OPENED_EVENT),
                QJsonObject { { "url", link }, { "error", QString::fromStdString(opened.error()) } });
        }
    });
}

// The page reaches the bridge through the web channel, under the name "tamsi".
Result<void> offer_bridge_to_page(MainWindow& window, QWebChannel& channel, Bridge& bridge)
{
    channel.registerObject(QStringLiteral("tamsi"), &bridge);
    window.page()->setWebChannel(&channel);
    return add_web_channel_script(*window.page());
}

// What the window, the deep-link service and a second start tell the page, and what a page that
// loads anew starts without.
void connect_events(MainWindow& window, Bridge& bridge, ShellOperations& operations, DeepLinkService& deep_links,
    ReplyStore& replies, SingleInstanceGuard& guard)
{
    QObject::connect(&window, &MainWindow::closeRequested, &bridge,
        [&bridge] { bridge.send_event(QString::fromUtf8(CLOSE_REQUESTED_EVENT), QJsonValue::Null); });
    QObject::connect(&window, &MainWindow::itemsDropped, &bridge,
        [&bridge](QJsonArray const& items) { bridge.send_event(QString::fromUtf8(ITEMS_DROPPED_EVENT), items); });
    QObject::connect(&deep_links, &DeepLinkService::newUrls, &bridge,
        [&bridge](QStringList const& urls) { bridge.send_event(QString::fromUtf8(NEW_URL_EVENT), QJsonArray::fromStringList(urls)); });
    // A page that loads anew subscribes anew.
    QObject::connect(window.page(), &QWebEnginePage::loadStarted, &operations, &ShellOperations::clear_subscriptions);
    // Replies nobody read belong to the page that went; a new page reads none of them.
    QObject::connect(window.page(), &QWebEnginePage::loadStarted, &replies, &ReplyStore::clear);
    QObject::connect(&guard, &SingleInstanceGuard::secondStarted, &window, [&](QStringList const& second_arguments, QString const&) {
        deep_links.handle_second_start(second_arguments);
        window.show_and_focus();
    });
}

// The window's launch size and place, then the page (hidden until the page shows it), then the
// apply-link scheme. The page starts loading in between: the engine loads it on threads of its own
// while the scheme's files are written, and it can show the window only once the event loop runs.
Result<void> place_and_load(MainWindow& window, QStringList const& arguments, Platform const& platform)
{
    std::vector<std::string> plain_arguments;
    for (QString const& argument : arguments)
        plain_arguments.push_back(argument.toStdString());
    QSize const launch_size = started_with_apply_link(plain_arguments) ? APPLY_LINK_LAUNCH_SIZE : MAIN_LAUNCH_SIZE;
    if (auto placed = window.apply_launch_geometry(launch_size); !placed)
        return placed;
    window.load(QUrl(QString::fromUtf8(ENTRY_URL)));
    return register_apply_link_scheme(platform.files, platform.desktop, QCoreApplication::applicationFilePath());
}

// Once the event loop has returned. A listing still running on the pool finishes first (it may be
// clearing an old folder away). The window is gone then and everything the program keeps is on
// disk already (every change to the library is written and synced before its command answers).
// What is left is the web engine's teardown, its processes and threads, which holds nothing of the
// user's and can take seconds: the program ends at once instead. The engine's processes end when
// they lose this one.
[[noreturn]] void end_at_once(Bridge& bridge, SingleInstanceGuard& guard, int status)
{
    bridge.forget_window();
    QThreadPool::globalInstance()->waitForDone();
    guard.release();
    std::fflush(nullptr);
    std::_Exit(status);
}

}

int run(int argc, char** argv)
{
    // A question about the program only: answered before anything starts, so it needs no display
    // and never reaches a running instance.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::fputs(fmt::format("tamsi-cursors {}\n", TAMSI_VERSION).c_str(), stdout);
        return 0;
    }
    QStringList arguments = argument_list(argc, argv);
    EarlyStart const early = start_before_application(arguments);
    QApplication application(argc, argv);
    name_application(early.opengl_switched_off);

    // The guard comes first: a second start hands over its arguments and ends before anything else.
    SingleInstanceGuard guard;
    auto role = guard.acquire(single_instance_socket_path(), SecondStart { arguments, QDir::currentPath() });
    if (!role)
        return startup_failure(role.error());
    if (*role == SingleInstanceGuard::Role::Forwarded)
        return 0;

    DeepLinkService deep_links(arguments);
    Platform const platform = native_platform();
    auto cursor_scheme = make_native_cursor_scheme(platform);

    // A profile without a storage name keeps nothing on disk; the page's files come from the app
    // scheme. The profile and the channel outlive the window's page, which refers to both.
    ReplyStore replies;
    AppSchemeHandler scheme_handler(replies);
    QWebEngineProfile profile;
    // The engine has read its switches now.
    restore_engine_flags(early.engine_flags);
    profile.installUrlSchemeHandler(APP_SCHEME, &scheme_handler);
    QWebChannel channel;

    MainWindow window(&profile);
    ShellOperations operations(window, deep_links);
    ShellDesktopOpener opener(platform.programs, platform.desktop);
    Bridge bridge(Context { platform, *cursor_scheme, &window, &opener }, operations, replies);
    open_author_links_with(window, opener, bridge);
    if (auto offered = offer_bridge_to_page(window, channel, bridge); !offered)
        return startup_failure(offered.error());
    connect_events(window, bridge, operations, deep_links, replies, guard);
    if (auto started = place_and_load(window, arguments, platform); !started)
        return startup_failure(started.error());
    end_at_once(bridge, guard, QApplication::exec());
}

}
