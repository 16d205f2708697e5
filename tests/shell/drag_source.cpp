// A stand-in for a file manager in the end-to-end tests: drops files onto a window through the
// X drag-and-drop protocol (XDND), as file managers do, and prints how the drop ended.
// Usage: tamsi_drag_source WINDOW X Y FILE...   (WINDOW an X window id, X and Y on the screen)

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Interns the names once, so that the event loop can compare incoming message types as plain
// numbers. Passing False for only_if_exists makes the server create a name it does not know yet,
// so no member ends up as None merely because nobody used the name before.
struct Atoms {
    Atom selection, enter, position, status, drop, finished, action_copy, uri_list;
    explicit Atoms(Display* display)
        : selection(XInternAtom(display, "XdndSelection", False))
        , enter(XInternAtom(display, "XdndEnter", False))
        , position(XInternAtom(display, "XdndPosition", False))
        , status(XInternAtom(display, "XdndStatus", False))
        , drop(XInternAtom(display, "XdndDrop", False))
        , finished(XInternAtom(display, "XdndFinished", False))
        , action_copy(XInternAtom(display, "XdndActionCopy", False))
        , uri_list(XInternAtom(display, "text/uri-list", False))
    {
    }
};

// Sends one client message of five longs. The empty event mask makes the server deliver it to the
// client that created the target window, and the flush sends it out at once instead of leaving it
// in Xlib's buffer.
void send_message(Display* display, Window target, Atom type, long const (&data)[5])
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    // Format 32 data is passed to Xlib as an array of long, even where long has 64 bits.
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// "file://" and the path, every byte outside the unreserved set escaped.
std::string file_uri(std::string const& path)
{
    std::string uri = "file://";
    // Unsigned, because std::isalnum is undefined for negative values, and a sign-extended byte
    // would print as more than two hex digits. "é" in UTF-8 becomes "%C3%A9".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the terminating null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

}

// Exits with 0 once the target reports the drop finished, even if it refused the files, so a
// caller has to read the printed line to tell the two apart. Bad usage gives 2, and the other
// failures handled here give 1.
int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WINDOW X Y FILE...\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // Base 0 takes the id in decimal or, with a 0x prefix, in hexadecimal.
    Window target = std::strtoul(argv[1], nullptr, 0);
    long x = std::strtol(argv[2], nullptr, 10);
    long y = std::strtol(argv[3], nullptr, 10);
    std::string uris;
    for (int i = 4; i < argc; ++i)
        uris += file_uri(argv[i]) + "\r\n";

    Atoms atoms(display);
    // Never mapped, so it stays invisible. It owns the selection and is the address the target
    // answers to; its size is 1 by 1 because X rejects a zero size.
    Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Ownership comes before the first message, since the target may ask for the data as soon as
    // it hears of the drag.
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    // Version 5, and the one type offered.
    send_message(display, target, atoms.enter, { static_cast<long>(source), 5L << 24, static_cast<long>(atoms.uri_list), 0, 0 });
    // The position packs x into the high and y into the low 16 bits: 100 and 50 give 6553650. A y
    // outside 0 to 65535 would spill into the bits of x.
    send_message(display, target, atoms.position, { static_cast<long>(source), 0, (x << 16) | y, CurrentTime, static_cast<long>(atoms.action_copy) });

    bool dropped = false;
    // One limit for the whole exchange, not for each message.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks when the queue is empty, which would keep the loop from noticing the
        // deadline.
        if (!XPending(display)) {
            struct timespec pause { 0, 10'000'000 };
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == atoms.status && !dropped) {
            // Bit 0 says whether the target would take a drop at this position.
            if (!(event.xclient.data.l[1] & 1)) {
                std::printf("refused over the window\n");
                return 1;
            }
            // Later status messages are then ignored, so the drop is sent once.
            dropped = true;
            send_message(display, target, atoms.drop, { static_cast<long>(source), 0, CurrentTime, 0, 0 });
        } else if (event.type == SelectionRequest) {
            // The target asks for the files; they go into the property it names.
            XSelectionRequestEvent const& request = event.xselectionrequest;
            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion failed; it stands for any type other
            // than the one offered.
            reply.xselection.property = None;
            if (request.target == atoms.uri_list) {
                // The data has to be in the property before the notification goes out, because the
                // target reads it on that signal. With format 8 the length counts bytes.
                XChangeProperty(display, request.requestor, request.property, atoms.uri_list, 8, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(uris.data()), static_cast<int>(uris.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            std::printf("dropped %s\n", event.xclient.data.l[1] & 1 ? "and accepted" : "and refused");
            std::fflush(stdout);
            XCloseDisplay(display);
            return 0;
        }
    }
    std::printf("no answer from the window\n");
    return 1;
}
