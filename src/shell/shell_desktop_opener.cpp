#include "shell_desktop_opener.hpp"
#include "folder_portal.hpp"

#include "commands/openers.hpp"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

#ifndef _WIN32
#    include <QDBusConnection>
#    include <QDBusMessage>
#    include <QDBusUnixFileDescriptor>
#    include <QVariantMap>

#    include <fcntl.h>
#    include <unistd.h>
#endif

#include <fmt/format.h>

namespace tamsi::shell {

namespace {

#ifndef _WIN32
// Portal calls answer at once when the portal runs (the desktop then asks the user or opens the
// target on its own); a bus that does not answer within this is treated as having no portal.
constexpr int PORTAL_TIMEOUT_MS = 2000;

// Asks xdg-desktop-portal to open the target: a link with OpenURI, a folder with OpenFile on a
// descriptor of the folder (the portal opens local files only through descriptors it is given).
bool open_through_portal(DesktopOpener::Target kind, std::string const& target)
{
    if (!session_bus_running())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call;
    QVariantList arguments { QString() };
    int folder = -1;
    if (kind == DesktopOpener::Target::Link) {
        call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenURI"));
        arguments << QString::fromStdString(target);
    } else {
        folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return false;
        call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
        arguments << QVariant::fromValue(QDBusUnixFileDescriptor(folder));
    }
    arguments << QVariantMap {};
    call.setArguments(arguments);
    QDBusMessage const reply = bus.call(call, QDBus::Block, PORTAL_TIMEOUT_MS);
    // The message holds its own duplicate of the descriptor.
    if (folder >= 0)
        ::close(folder);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QUrl url_of(DesktopOpener::Target kind, std::string const& target)
{
    QString const text = QString::fromStdString(target);
    return kind == DesktopOpener::Target::Folder ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
}
#endif

}

std::string no_opener_error(DesktopOpener::Target kind, std::string const& opener)
{
    if (kind == DesktopOpener::Target::Folder)
        return fmt::format("{} is not installed (the package xdg-utils brings it), and no desktop portal answered", opener);
    return fmt::format("{} is not installed (the package xdg-utils brings it), no desktop portal answered, and no web browser was found", opener);
}

ShellDesktopOpener::ShellDesktopOpener(Programs const& programs, Desktop const& desktop)
    : m_programs(programs)
    , m_desktop(desktop)
{
}

Result<void> ShellDesktopOpener::open([[maybe_unused]] Target kind, std::string const& target)
{
    std::filesystem::path const opener = m_desktop.shell_opener();
#ifdef _WIN32
    // Explorer is part of Windows.
    std::string const arguments[] = { target };
    return m_programs.start_program(opener, arguments);
#else
    // The shell opener itself first, where it is installed: it follows the user's own choices.
    if (!QStandardPaths::findExecutable(QString::fromStdString(opener.string())).isEmpty())
        return start_shell_opener(m_programs, opener, target);
    if (open_through_portal(kind, target))
        return {};
    if (QDesktopServices::openUrl(url_of(kind, target)))
        return {};
    return failure(no_opener_error(kind, opener.string()));
#endif
}

}
