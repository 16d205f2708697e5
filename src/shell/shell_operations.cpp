/*
 * Answers the page's named requests to the shell. A call for the picker goes to a dialog, whose
 * reply waits for the user; any other name is looked up in a static table, and the result of the
 * function found there goes straight to the reply. Table functions read their arguments through a
 * check of the JSON type, so a wrong one becomes an error reply. Calls share the subscription
 * counts by event name, and the count for close requests also sets a switch in the window.
 */
#include "shell_operations.hpp"

#include "deep_links.hpp"
#include "folder_portal.hpp"
#include "main_window.hpp"
#include "screen_geometry.hpp"
#include "shell_config.hpp"

#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>

#include <fmt/format.h>

namespace tamsi::shell {

namespace {

QJsonValue position_value(QPoint point)
{
    return QJsonObject { { "x", point.x() }, { "y", point.y() } };
}

QScreen const& window_screen(QWidget const& window)
{
    QScreen const* screen = window.screen();
    return screen ? *screen : *QGuiApplication::primaryScreen();
}

// The wording for argument()'s error text. The general case can say "a string" because argument()
// admits only QString and bool.
template <class T>
constexpr std::string_view EXPECTED_ARGUMENT = "a string";
template <>
constexpr std::string_view EXPECTED_ARGUMENT<bool> = "a boolean";

}

namespace {

// Operations that need only the window.
template <class Query>
auto on_window(Query query)
{
    // Fits a callable that takes only the window to the table's signature. The stated return type
    // turns either a QJsonValue or a bare QJsonValue::Null into a Result.
    return [query](ShellOperations&, MainWindow& window, ShellOperations::Call const&) -> Result<QJsonValue> { return query(window); };
}

}

template <class T>
Result<T> ShellOperations::Call::argument(QString const& key) const
{
    // Any other type would be tested and read as a boolean below, so it is stopped at compile
    // time.
    static_assert(std::is_same_v<T, QString> || std::is_same_v<T, bool>);
    QJsonValue value = args.value(key);
    // A missing key yields an undefined value, which is neither type and so fails here too.
    // Nothing is converted: the number 1 is no boolean.
    bool fits = std::is_same_v<T, QString> ? value.isString() : value.isBool();
    if (!fits)
        return failure(fmt::format("invalid args `{}` for operation `{}`: expected {}", key.toStdString(), operation.toStdString(), EXPECTED_ARGUMENT<T>));
    if constexpr (std::is_same_v<T, QString>)
        return value.toString();
    else
        return value.toBool();
}

ShellOperations::ShellOperations(MainWindow& window, DeepLinkService const& deep_links)
    : m_window(window)
    , m_deep_links(deep_links)
{
}

void ShellOperations::clear_subscriptions()
{
    // The counts and the window's switch are reset together, since the switch stands for a
    // close-request count above zero.
    m_subscriptions.clear();
    m_window.set_close_requests_to_page(false);
}

Result<QJsonValue> ShellOperations::subscribe(Call const& call, int change)
{
    QString name = TAMSI_TRY(call.argument<QString>("event"));
    int& count = m_subscriptions[name];
    // Held at zero, so an unlisten without a listen cannot cancel a later one: 0 - 1 stays 0, and
    // the next listen gives 1. After two listens and one unlisten the count is 1 and the event
    // still has a listener.
    count = std::max(0, count + change);
    if (name == QLatin1String(CLOSE_REQUESTED_EVENT))
        m_window.set_close_requests_to_page(count > 0);
    return QJsonValue::Null;
}

namespace {

// The page's palette for Qt's own file dialog, where no desktop dialog can be had.
QPalette dialog_palette()
{
    QPalette palette;
    QColor const text(0xff, 0xed, 0xef);
    QColor const window(0x10, 0x0d, 0x0e);
    QColor const base(0x0c, 0x0a, 0x0b);
    QColor const raised(0x19, 0x13, 0x15);
    QColor const accent(0xee, 0xba, 0xbe);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, raised);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, raised);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, raised);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8f, 0x75, 0x79));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, QColor(0x17, 0x13, 0x15));
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::Light, QColor(0x4a, 0x35, 0x39));
    palette.setColor(QPalette::Midlight, QColor(0x3c, 0x2d, 0x30));
    palette.setColor(QPalette::Mid, QColor(0x33, 0x25, 0x28));
    palette.setColor(QPalette::Dark, QColor(0x09, 0x07, 0x08));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // The calls above without a group set the colour for every group, so the disabled ones must
    // come after them or be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8f, 0x75, 0x79));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8f, 0x75, 0x79));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8f, 0x75, 0x79));
    return palette;
}

}

namespace {

// The "filters" option: [{ "name", "extensions": ["zip", "tar.gz", ...] }], as glob patterns.
QList<PortalFileChooser::Filter> picker_filters(QJsonObject const& options)
{
    QList<PortalFileChooser::Filter> filters;
    for (QJsonValue const& value : options.value("filters").toArray()) {
        QJsonObject const filter = value.toObject();
        PortalFileChooser::Filter entry { filter.value("name").toString(), {} };
        for (QJsonValue const& extension : filter.value("extensions").toArray())
            entry.patterns.append(QStringLiteral("*.") + extension.toString());
        // A filter without extensions is dropped, as it would match by no pattern. An extension
        // "tar.gz" has become "*.tar.gz" by now.
        if (!entry.patterns.isEmpty())
            filters.append(entry);
    }
    return filters;
}

}

void ShellOperations::open_picker(QJsonValue const& args, OperationReply done)
{
    // Arguments that are not an object give empty options, which ask for a single existing file
    // with no title or filters.
    QJsonObject options = args.toObject();
    bool const multiple = options.value("multiple").toBool();
    QList<PortalFileChooser::Filter> const filters = picker_filters(options);
    // The desktop's own dialog where a portal offers one.
    PortalFileChooser::Options const portal { options.value("title").toString(), options.value("directory").toBool(), multiple, filters };
    // The callback takes a copy of `done`, because the Qt dialog below still needs it when the
    // portal was not asked.
    bool const asked = PortalFileChooser::open(portal, [multiple, done](QStringList const& chosen) {
        if (chosen.isEmpty())
            return done(QJsonValue::Null);
        // The reply's shape follows the option, not the number chosen: one file with `multiple`
        // set is still an array.
        if (multiple)
            return done(QJsonArray::fromStringList(chosen));
        done(chosen.first());
    });
    if (asked)
        return;

    // Otherwise Qt's own dialog, in the page's colours rather than the light ones of its default.
    auto* dialog = new QFileDialog(&m_window, options.value("title").toString(), options.value("defaultPath").toString());
    // Set before the rest, since the style and palette below work on Qt's own widgets and a native
    // dialog would not take them.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        // setStyle() takes no ownership; as a child of the dialog the style is freed with it.
        style->setParent(dialog);
        dialog->setStyle(style);
        // A style set on a widget does not pass to its children, so each one gets it by hand.
        for (QWidget* child : dialog->findChildren<QWidget*>())
            child->setStyle(style);
    }
    dialog->setPalette(dialog_palette());
    if (options.value("directory").toBool()) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        QStringList names;
        // Qt wants name and patterns in one string: "Archives" with zip and tar.gz becomes
        // "Archives (*.zip *.tar.gz)".
        for (auto const& filter : filters)
            names.append(QStringLiteral("%1 (%2)").arg(filter.name, filter.patterns.join(u' ')));
        if (!names.isEmpty())
            dialog->setNameFilters(names);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::finished, this, [dialog, multiple, done](int result) {
        QStringList chosen = dialog->selectedFiles();
        // The result is checked as well as the list, because a cancelled dialog can still report
        // selected files.
        if (result != QDialog::Accepted || chosen.isEmpty())
            return done(QJsonValue::Null);
        if (multiple)
            return done(QJsonArray::fromStringList(chosen));
        done(chosen.first());
    });
    // Returns at once, where exec() would hold this call until the user had chosen; the reply
    // comes from the finished handler.
    dialog->open();
}

// The table is static and shared, so its functions capture no window or ShellOperations; they use
// the ones passed with each call.
QHash<QString, ShellOperations::Operation> const& ShellOperations::operations()
{
    // The whole set of operations the page may call, besides the picker. Positions and sizes are
    // physical pixels.
    static QHash<QString, Operation> const table {
        // Events: the page listens for close requests and for apply links.
        { "event.listen", [](ShellOperations& self, MainWindow&, Call const& call) { return self.subscribe(call, 1); } },
        { "event.unlisten", [](ShellOperations& self, MainWindow&, Call const& call) { return self.subscribe(call, -1); } },
        // Window queries: the title-bar drag reads where the window is and at what scale.
        { "window.scale_factor", on_window([](MainWindow& window) { return QJsonValue(window.devicePixelRatioF()); }) },
        { "window.outer_position", on_window([](MainWindow& window) { return position_value(to_physical(window.frameGeometry().topLeft(), window_screen(window))); }) },
        // Window actions.
        { "window.show", on_window([](MainWindow& window) { window.show(); return QJsonValue::Null; }) },
        { "window.minimize", on_window([](MainWindow& window) { window.showMinimized(); return QJsonValue::Null; }) },
        { "window.destroy", on_window([](MainWindow& window) { window.destroy_window(); return QJsonValue::Null; }) },
        { "window.set_always_on_top",
            [](ShellOperations&, MainWindow& window, Call const& call) -> Result<QJsonValue> {
                // A missing or wrong argument returns its error from here, before the window is
                // touched.
                window.set_always_on_top(TAMSI_TRY(call.argument<bool>("alwaysOnTop")));
                return QJsonValue::Null;
            } },
        // Deep links.
        { "deep_link.get_current",
            [](ShellOperations& self, MainWindow&, Call const&) {
                QStringList const& links = self.m_deep_links.current();
                return links.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QJsonArray::fromStringList(links));
            } },
    };
    return table;
}

void ShellOperations::call(QString const& operation, QJsonValue const& args, OperationReply done)
{
    // Handled ahead of the lookup because a table operation must return its result, while the
    // picker's arrives later through `done`.
    if (operation == QLatin1String("dialog.open"))
        return open_picker(args, std::move(done));
    auto found = operations().find(operation);
    if (found == operations().end())
        return done(failure(fmt::format("Platform operation {} is not allowed", operation.toStdString())));
    // Call refers to `operation` without copying it, so an operation must not keep the Call after
    // it returns. Arguments that are not an object become an empty one, and argument() then
    // reports the key it lacks.
    done(found.value()(*this, m_window, Call { operation, args.toObject() }));
}

}
