#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace tamsi::shell {

// Whether a session bus is running and connected, for asking the desktop portal. Never starts a
// bus: without one, the bus library would try to. Always false on Windows.
bool session_bus_running();

// Asks the desktop's own file chooser for files or a folder through the desktop portal
// (org.freedesktop.portal.FileChooser), so that the desktop's dialog, in the desktop's look,
// does the choosing. Answers false at once when there is no portal to ask; otherwise `done` gets
// the chosen paths later, empty when the user cancelled.
class PortalFileChooser : public QObject {
    Q_OBJECT
public:
    // A choice of file types offered by name: "Cursor archives" with the patterns "*.zip", ...
    struct Filter {
        QString name;
        QStringList patterns;
    };
    struct Options {
        QString title;
        bool directory { false };
        bool multiple { false };
        QList<Filter> filters;
    };
    using Done = std::function<void(QStringList const& paths)>;

    static bool open(Options const& options, Done done);

private:
    explicit PortalFileChooser(Done done);

private slots:
    void response(uint code, QVariantMap const& results);

private:
    Done m_done;
};

}
