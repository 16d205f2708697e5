#pragma once

#include "commands/desktop_opener.hpp"
#include "platform.hpp"

#include <QString>

namespace tamsi::shell {

// Shows folders and links the way the desktop does, trying in turn: the platform's shell opener
// when it is installed (xdg-open; Explorer on Windows), the desktop's portal (the OpenURI
// interface of xdg-desktop-portal over the session bus), then Qt's desktop services, which start a
// browser they know of for a link. When none of them can, the error names the opener that is
// missing and the package that brings it.
class ShellDesktopOpener : public DesktopOpener {
public:
    ShellDesktopOpener(Programs const& programs, Desktop const& desktop);

    Result<void> open(Target kind, std::string const& target) override;

private:
    Programs const& m_programs;
    Desktop const& m_desktop;
};

// The error text when nothing could open `kind`: names `opener` (the shell opener that was not
// found) and what installs it.
std::string no_opener_error(DesktopOpener::Target kind, std::string const& opener);

}
