#pragma once

#include "util/result.hpp"

#include <string>

namespace tamsi {

// Hands a folder or a link to the desktop, which shows the folder in its file manager or the link
// in the user's browser; returns once that has been asked for, without waiting for the result.
// The desktop shell supplies one that knows more ways than the platform's shell opener (the
// desktop's portal, its toolkit's services); without one the commands start the shell opener.
class DesktopOpener {
public:
    enum class Target {
        Folder,
        Link,
    };

    virtual ~DesktopOpener() = default;

    // `target` is a folder's path in UTF-8 or an absolute URL. The error is one finished text that
    // says what is missing.
    virtual Result<void> open(Target kind, std::string const& target) = 0;
};

}
