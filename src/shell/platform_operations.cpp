/*
 * Answers named operations from the page by turning Qt's window, screen, cursor and dialog state
 * into JSON, and by acting on the window. A call looks its name up in a table of small functions
 * and runs the match, which checks its own arguments and returns a value or an error for the reply
 * callback. The picker takes a separate path because its answer comes later, when the dialog
 * finishes. Counts of the page's event subscriptions are kept between calls, and they decide
 * whether a close request goes to the page, so they must be cleared when the page's listeners are
 * gone.
 */
#include "platform_operations.hpp"

#include "deep_links.hpp"
#include "main_window.hpp"
#include "screen_geometry.hpp"
#include "shell_config.hpp"

#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <fmt/format.h>

namespace tamsi::shell {

namespace {

QJsonValue position_value(QPoint point)
{
    return QJsonObject { { "x", point.x() }, { "y", point.y() } };
}

QJsonValue size_value(QSize size)
{
    return QJsonObject { { "width", size.width() }, { "height", size.height() } };
}

QJsonValue monitor_value(QScreen const* screen)
{
    // With no screen to describe, the page gets JSON null in place of a monitor object.
    if (!screen)
        return QJsonValue::Null;
    QRect const area = physical_geometry(*screen);
    return QJsonObject {
        { "name", screen->name() },
        { "position", position_value(area.topLeft()) },
        { "size", size_value(area.size()) },
        { "scaleFactor", screen->devicePixelRatio() },
    };
}

// Callers need a screen to convert coordinates with, so a window that reports none is measured
// against the primary one.
QScreen const& window_screen(QWidget const& window)
{
    QScreen const* screen = window.screen();
    return screen ? *screen : *QGuiApplication::primaryScreen();
}

// Each side is scaled and rounded on its own: 401 by 301 at a ratio of 1.25 is 501.25 by 376.25,
// which gives 501 by 376.
QSize physical_size(QSize logical, QWidget const& window)
{
    double const ratio = window.devicePixelRatioF();
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

Result<QString> string_arg(QString const& operation, QJsonValue const& args, QString const& key)
{
    // Arguments that are not an object convert to an empty one, so a wrong shape and a missing key
    // both end in the same error below.
    QJsonValue value = args.toObject().value(key);
    if (!value.isString())
        return failure(fmt::format("invalid args `{}` for operation `{}`: expected a string", key.toStdString(), operation.toStdString()));
    return value.toString();
}

Result<int> int_arg(QString const& operation, QJsonValue const& args, QString const& key)
{
    QJsonValue value = args.toObject().value(key);
    double number = value.toDouble();
    if (!value.isDouble() || number != static_cast<double>(static_cast<int>(number)))
        return failure(fmt::format("invalid args `{}` for operation `{}`: expected an integer", key.toStdString(), operation.toStdString()));
    return static_cast<int>(number);
}

Result<bool> bool_arg(QString const& operation, QJsonValue const& args, QString const& key)
{
    QJsonValue value = args.toObject().value(key);
    // Nothing is coerced: the number 1 or the string "true" is refused.
    if (!value.isBool())
        return failure(fmt::format("invalid args `{}` for operation `{}`: expected a boolean", key.toStdString(), operation.toStdString()));
    return value.toBool();
}

}

// Both arguments are kept as references, so the window and the link service must outlive this
// object.
PlatformOperations::PlatformOperations(MainWindow& window, DeepLinkService const& deep_links)
    : m_window(window)
    , m_deep_links(deep_links)
{
}

void PlatformOperations::clear_subscriptions()
{
    // The count and the window's flag go together. If the flag stayed set, close requests would
    // still go to a page that no longer listens, and the window would not close.
    m_subscriptions.clear();
    m_window.set_close_requests_to_page(false);
}

// `change` is 1 to listen and -1 to unlisten. Counting lets several listeners share an event:
// after two listens and one unlisten the count is 1, and the event is still listened to.
Result<QJsonValue> PlatformOperations::subscribe(QJsonValue const& args, int change)
{
    QString name = TAMSI_TRY(string_arg(change > 0 ? "event.listen" : "event.unlisten", args, "event"));
    int& count = m_subscriptions[name];
    // The floor keeps a stray unlisten from cancelling a later listen: from 0 it stays 0, so the
    // next listen reaches 1 and not 0.
    count = std::max(0, count + change);
    // This is the one event whose count has an effect here; other events are emitted whatever
    // their count.
    if (name == QLatin1String(CLOSE_REQUESTED_EVENT))
        m_window.set_close_requests_to_page(count > 0);
    return QJsonValue::Null;
}

void PlatformOperations::open_picker(QJsonValue const& args, OperationReply done)
{
    QJsonObject options = args.toObject();
    // The dialog is on the heap because it outlives this call. Options left out read as empty text
    // or false.
    auto* dialog = new QFileDialog(&m_window, options.value("title").toString(), options.value("defaultPath").toString());
    bool const multiple = options.value("multiple").toBool();
    if (options.value("directory").toBool()) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        // A folder pick takes one folder, so `multiple` widens the choice for files only.
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    // The dialog deletes itself once closed. That deletion is deferred, so the handler below can
    // still read the selection.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::finished, this, [dialog, multiple, done](int result) {
        QStringList chosen = dialog->selectedFiles();
        // The result is tested as well as the list, because a cancelled dialog can still report a
        // selected path.
        if (result != QDialog::Accepted || chosen.isEmpty())
            return done(QJsonValue::Null);
        // The reply's shape follows the request and not the number chosen: with `multiple`, a
        // single path still comes as an array of one.
        if (multiple)
            return done(QJsonArray::fromStringList(chosen));
        done(chosen.first());
    });
    // open() returns at once, so the event loop keeps running and `done` is called from the
    // handler above.
    dialog->open();
}

// The table is built anew for each call and its functions capture the arguments by reference. That
// holds because the chosen one runs before this method returns; none may be kept for later.
void PlatformOperations::call(QString const& operation, QJsonValue const& args, OperationReply done)
{
    MainWindow& window = m_window;
    using Query = std::function<Result<QJsonValue>()>;
    // The whole set of operations the page may call. Positions and sizes are physical pixels.
    QHash<QString, Query> const operations {
        // Events.
        { "event.listen", [&] { return subscribe(args, 1); } },
        { "event.unlisten", [&] { return subscribe(args, -1); } },
        { "event.emit",
            [&]() -> Result<QJsonValue> {
                // A missing "event" ends the operation with an error before anything is emitted. A
                // missing payload is passed on as an undefined value.
                emit eventEmitted(TAMSI_TRY(string_arg(operation, args, "event")), args.toObject().value("payload"));
                return QJsonValue::Null;
            } },
        { "event.emit_to",
            [&]() -> Result<QJsonValue> {
                QString target = TAMSI_TRY(string_arg(operation, args, "target"));
                // The name is checked before the target is compared, so a missing "event" is an
                // error for other targets too.
                QString name = TAMSI_TRY(string_arg(operation, args, "event"));
                // "main" is the only window; an event for any other target reaches nobody.
                if (target == QLatin1String(WINDOW_LABEL))
                    emit eventEmitted(name, args.toObject().value("payload"));
                return QJsonValue::Null;
            } },
        // Window queries.
        { "window.list", [] { return QJsonValue(QJsonArray { QString::fromUtf8(WINDOW_LABEL) }); } },
        { "window.scale_factor", [&] { return QJsonValue(window.devicePixelRatioF()); } },
        { "window.inner_position", [&] { return position_value(to_physical(window.geometry().topLeft(), window_screen(window))); } },
        { "window.outer_position", [&] { return position_value(to_physical(window.frameGeometry().topLeft(), window_screen(window))); } },
        { "window.inner_size", [&] { return size_value(physical_size(window.size(), window)); } },
        { "window.outer_size", [&] { return size_value(physical_size(window.frameGeometry().size(), window)); } },
        { "window.is_fullscreen", [&] { return QJsonValue(window.isFullScreen()); } },
        { "window.is_minimized", [&] { return QJsonValue(window.isMinimized()); } },
        { "window.is_maximized", [&] { return QJsonValue(window.isMaximized()); } },
        { "window.is_focused", [&] { return QJsonValue(window.isActiveWindow()); } },
        { "window.is_decorated", [&] { return QJsonValue(!window.windowFlags().testFlag(Qt::FramelessWindowHint)); } },
        { "window.is_resizable", [&] { return QJsonValue(window.minimumSize() != window.maximumSize()); } },
        { "window.is_maximizable", [&] { return QJsonValue(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint)); } },
        { "window.is_minimizable", [&] { return QJsonValue(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint)); } },
        { "window.is_closable", [&] { return QJsonValue(window.windowFlags().testFlag(Qt::WindowCloseButtonHint)); } },
        { "window.is_visible", [&] { return QJsonValue(window.isVisible()); } },
        { "window.is_enabled", [&] { return QJsonValue(window.isEnabled()); } },
        { "window.is_always_on_top",
            [&] {
                // The native window's flags are preferred when there is one; before it is created
                // the handle is null and the widget's flags answer.
                QWindow const* handle = window.windowHandle();
                Qt::WindowFlags flags = handle ? handle->flags() : window.windowFlags();
                return QJsonValue(flags.testFlag(Qt::WindowStaysOnTopHint));
            } },
        { "window.title", [&] { return QJsonValue(window.windowTitle()); } },
        { "window.theme",
            [&] { return QJsonValue(window.palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light"); } },
        { "window.current_monitor", [&] { return monitor_value(window.screen()); } },
        { "window.primary_monitor", [] { return monitor_value(QGuiApplication::primaryScreen()); } },
        { "window.available_monitors",
            [] {
                QJsonArray monitors;
                for (QScreen const* screen : QGuiApplication::screens())
                    monitors.append(monitor_value(screen));
                return QJsonValue(monitors);
            } },
        { "window.monitor_from_point",
            [&]() -> Result<QJsonValue> {
                QPoint point(TAMSI_TRY(int_arg(operation, args, "x")), TAMSI_TRY(int_arg(operation, args, "y")));
                for (QScreen const* screen : QGuiApplication::screens()) {
                    // The test is in physical pixels and the first match wins. A monitor 1920 wide
                    // at x 0 holds 0 to 1919, so 1920 belongs to a neighbour.
                    if (physical_geometry(*screen).contains(point))
                        return monitor_value(screen);
                }
                // A point outside every monitor is an ordinary answer, null, and not an error.
                return QJsonValue::Null;
            } },
        { "window.cursor_position",
            [&] {
                QPoint const cursor = QCursor::pos();
                QScreen const* screen = QGuiApplication::screenAt(cursor);
                // Between screens there is no ratio to convert with, so the cursor's logical
                // position is returned unchanged.
                return position_value(screen ? to_physical(cursor, *screen) : cursor);
            } },
        // Window actions.
        { "window.minimize", [&] { window.showMinimized(); return QJsonValue::Null; } },
        { "window.close", [&] { window.close(); return QJsonValue::Null; } },
        { "window.destroy", [&] { window.destroy_window(); return QJsonValue::Null; } },
        { "window.show", [&] { window.show(); return QJsonValue::Null; } },
        { "window.set_always_on_top",
            [&]() -> Result<QJsonValue> {
                window.set_always_on_top(TAMSI_TRY(bool_arg(operation, args, "alwaysOnTop")));
                return QJsonValue::Null;
            } },
        { "window.start_dragging",
            [&] {
                // The window system carries out the move itself. Without a native window nothing
                // moves, and the page still gets null.
                if (QWindow* handle = window.windowHandle())
                    handle->startSystemMove();
                return QJsonValue::Null;
            } },
        { "window.toggle_maximize",
            [&] {
                // Only a maximizable window toggles; "main" is not one, so this leaves it as it is.
                if (window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint))
                    window.isMaximized() ? window.showNormal() : window.showMaximized();
                return QJsonValue::Null;
            } },
        // Deep links.
        { "deep_link.get_current",
            [&] {
                // No links is reported as null, not as an empty array.
                QStringList const& links = m_deep_links.current();
                return links.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QJsonArray::fromStringList(links));
            } },
    };

    // The picker is taken before the lookup because it needs `done` itself, to call after this
    // method has returned.
    if (operation == QLatin1String("dialog.open"))
        return open_picker(args, std::move(done));
    auto found = operations.find(operation);
    // An unknown name is answered with an error, so the caller is not left waiting.
    if (found == operations.end())
        return done(failure(fmt::format("Platform operation {} is not allowed", operation.toStdString())));
    // The second pair of parentheses runs the function found; its value or its error goes to
    // `done` as it is.
    done(found.value()());
}

}
