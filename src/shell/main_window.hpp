#pragma once

#include "commands/window_operations.hpp"

#include <QJsonArray>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

namespace tamsi::shell {

// The page of the window: it stays on the embedded front end, loads its document once (no reload,
// no going back or forward) and opens no other windows.
class AppPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

    // How a link that asks for a new window is opened outside the program.
    using LinkOpener = std::function<void(QUrl const&)>;
    void set_link_opener(LinkOpener opener) { m_link_opener = std::move(opener); }

protected:
    bool acceptNavigationRequest(QUrl const& url, NavigationType type, bool is_main_frame) override;
    // A link that asks for a new window (a catalog pack's author page) opens in the user's browser.
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    LinkOpener m_link_opener;
    // The main frame has had its document; it takes no other.
    bool m_document_loaded { false };
};

// The program's one window, "main": frameless, transparent, fixed in size, always on top when
// created and hidden until the page shows it. The page draws everything visible.
class MainWindow : public QWebEngineView, public WindowOperations {
    Q_OBJECT
public:
    explicit MainWindow(QWebEngineProfile* profile);

    // The start-up window step: the launch size in logical pixels, centred on the window's screen,
    // and the frame attributes of the window system.
    Result<void> apply_launch_geometry(QSize size);

    Result<void> move_to_physical_position(std::int32_t x, std::int32_t y) override;

    // Shows the window (restoring it when minimized), raises it and gives it the keyboard focus.
    void show_and_focus();
    // Closes the window for good; the program ends with it.
    void destroy_window();
    // While the page listens, a close request (the window manager's close, Alt+F4) goes to the page
    // instead of closing the window.
    void set_close_requests_to_page(bool to_page) { m_close_requests_to_page = to_page; }
    void set_always_on_top(bool on_top);

signals:
    void closeRequested();
    // Something from another program was dropped onto the window: each local file or folder as
    // { "path", "folder" }, nothing for the parts that are not local files (text, web links).
    void itemsDropped(QJsonArray const& items);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Drags from other programs end here rather than in the page, which cannot learn a dropped
    // file's path; drags that start in the page stay the page's. The web engine takes drags in a
    // child widget of its own, so they are caught on their way to any widget of the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_close_requests_to_page { false };
    bool m_destroying { false };
    // Whether the drag over the window now came from another program.
    bool m_outside_drag { false };

    // True when the event was an outside drag's, handled here.
    bool take_outside_drag(QEvent* event);
};

// Sets the window-manager attributes that keep the frameless window's corners square and its
// border uncoloured. Results are ignored: older systems keep their own look. Only Windows has them.
void apply_window_frame_attributes(QWidget& window);

}
