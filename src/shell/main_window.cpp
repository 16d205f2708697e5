#include "main_window.hpp"

#include "reply_store.hpp"
#include "screen_geometry.hpp"
#include "shell_config.hpp"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QJsonObject>
#include <QMimeData>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QWindow>

namespace tamsi::shell {

bool AppPage::acceptNavigationRequest(QUrl const& url, NavigationType type, bool is_main_frame)
{
    // The page's documents only: a reply is read by the page, never shown as a document.
    bool const own = url.scheme() == QLatin1String(APP_SCHEME) && url.host() == QLatin1String(APP_HOST)
        && !url.path().startsWith(QLatin1String(ReplyStore::PATH_PREFIX));
    if (!own || !is_main_frame)
        return own;
    // The window's one document is loaded once: a reload would play the start-up again and lose
    // the page the user is on, and going back or forward leaves it the same way.
    if (type == NavigationTypeReload || type == NavigationTypeBackForward || m_document_loaded)
        return false;
    m_document_loaded = true;
    return true;
}

namespace {

// Stands in for the window a link asked for: it hands the link's HTTPS address to the desktop's
// browser and goes away without loading anything.
class ExternalLinkPage : public QWebEnginePage {
public:
    ExternalLinkPage(QWebEngineProfile* profile, QObject* parent, AppPage::LinkOpener opener)
        : QWebEnginePage(profile, parent)
        , m_opener(std::move(opener))
    {
    }

protected:
    bool acceptNavigationRequest(QUrl const& url, NavigationType, bool) override
    {
        if (url.scheme() == QLatin1String("https")) {
            if (m_opener)
                m_opener(url);
            else
                QDesktopServices::openUrl(url);
        }
        deleteLater();
        return false;
    }

private:
    AppPage::LinkOpener m_opener;
};

}

QWebEnginePage* AppPage::createWindow(WebWindowType)
{
    return new ExternalLinkPage(profile(), this, m_link_opener);
}

MainWindow::MainWindow(QWebEngineProfile* profile)
{
    // Frameless, never maximized (no maximize hint, fixed size), minimizable and closable.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint);
    // The surface is fully transparent: only what the page draws is visible.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QString::fromUtf8(PRODUCT_NAME));
    setObjectName(QString::fromUtf8(WINDOW_LABEL));
    auto* page = new AppPage(profile, this);
    page->setBackgroundColor(Qt::transparent);
    setPage(page);
    // The web engine's own menu (back, reload, save, view source) is not the program's.
    setContextMenuPolicy(Qt::NoContextMenu);
    setFixedSize(MAIN_LAUNCH_SIZE);
    QCoreApplication::instance()->installEventFilter(this);
}

Result<void> MainWindow::apply_launch_geometry(QSize size)
{
    setFixedSize(size);
    QScreen const* monitor = screen();
    if (!monitor)
        return failure("no screen to centre the window on");
    QRect const area = monitor->geometry();
    move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    apply_window_frame_attributes(*this);
    return {};
}

Result<void> MainWindow::move_to_physical_position(std::int32_t x, std::int32_t y)
{
    // move() places the outer top-left corner of a top-level window and leaves its size, its place
    // in the stacking order and the focus alone.
    move(from_physical(QPoint(x, y)));
    return {};
}

void MainWindow::show_and_focus()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::set_always_on_top(bool on_top)
{
    // Changing the widget's flags would hide and recreate the native window; the window handle
    // changes the hint in place.
    if (QWindow* handle = windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, on_top);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
}

void MainWindow::destroy_window()
{
    m_destroying = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_close_requests_to_page && !m_destroying) {
        event->ignore();
        emit closeRequested();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == this || isAncestorOf(widget)) && take_outside_drag(event))
        return true;
    return QWebEngineView::eventFilter(watched, event);
}

bool MainWindow::take_outside_drag(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // A drag the page started has this program's widget as its source.
        m_outside_drag = enter->source() == nullptr;
        if (m_outside_drag)
            enter->acceptProposedAction();
        return m_outside_drag;
    }
    case QEvent::DragMove:
        if (m_outside_drag)
            static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return m_outside_drag;
    case QEvent::DragLeave: {
        bool const outside = m_outside_drag;
        m_outside_drag = false;
        return outside;
    }
    case QEvent::Drop: {
        if (!m_outside_drag)
            return false;
        m_outside_drag = false;
        auto* drop = static_cast<QDropEvent*>(event);
        QJsonArray items;
        for (QUrl const& url : drop->mimeData()->urls()) {
            if (!url.isLocalFile())
                continue;
            QString const path = url.toLocalFile();
            items.append(QJsonObject { { "path", path }, { "folder", QFileInfo(path).isDir() } });
        }
        drop->acceptProposedAction();
        emit itemsDropped(items);
        return true;
    }
    default:
        return false;
    }
}

}
