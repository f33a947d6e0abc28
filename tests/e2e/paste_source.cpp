// Another program's copy, for the tests: owns the clipboard or the primary selection and serves
// a file's bytes in the given forms, each in one property at once however long (never by INCR),
// noting which client asks:
//   paste_source WINDOW SELECTION TYPES FILE [late SECONDS]
// SELECTION is CLIPBOARD or PRIMARY, TYPES the forms offered (UTF8_STRING,STRING: the names of
// the targets, comma-separated). Prints "owned" once it owns the selection, then a line for each
// request for the text, in any form: "TARGET window" when the requestor is a window of the
// client that made WINDOW (the toolkit's connection of the program that asks), "TARGET apart"
// when it is another client's. With "late", each answer goes out that many seconds after its
// request, and "answered" is printed once the server has taken it. Exits 0 when another program
// takes the selection, 2 on an error.
#include "program_arguments.h"
#include "x_clients.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

// A requestor may be gone by the time its answer goes out; nothing else goes wrong here.
int ignore_error(Display*, XErrorEvent* error)
{
    std::fprintf(stderr, "paste_source: X error %d on 0x%lx\n", error->error_code,
                 error->resourceid);
    return 0;
}

// The server's time now: an empty append to a property of the window, and its PropertyNotify.
Time server_time(Display* d, Window window)
{
    const Atom property = XInternAtom(d, "PASTE_SOURCE_TIME", False);
    XChangeProperty(d, window, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    for (XEvent event;;) {
        XNextEvent(d, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == property)
            return event.xproperty.time;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && !(argc == 7 && std::string(argv[5]) == "late")) {
        std::fprintf(stderr, "usage: paste_source WINDOW SELECTION TYPES FILE [late SECONDS]\n");
        return 2;
    }
    const double late = argc == 7 ? std::atof(argv[6]) : 0;
    Window calculator = 0;
    try {
        calculator = std::stoul(argv[1], nullptr, 0);
    } catch (const std::exception&) {
        std::fprintf(stderr, "paste_source: WINDOW is a number\n");
        return 2;
    }
    const std::optional<std::string> read = file_bytes(argv[4]);
    if (!read) {
        std::fprintf(stderr, "paste_source: cannot read %s\n", argv[4]);
        return 2;
    }
    const std::string& text = *read;

    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "paste_source: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    // The server takes in at a turn what the connection holds: on a loaded machine a long text
    // in one request goes in fewer turns, the more it holds (as far as the system lets it).
    int buffer = 64 << 20;
    setsockopt(ConnectionNumber(d), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // The text in one request: a ChangeProperty's header is six words, and a long one's seven.
    const long words =
        XExtendedMaxRequestSize(d) > 0 ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
    if (text.size() > static_cast<unsigned long>(words - 7) * 4) {
        std::fprintf(stderr, "paste_source: the server takes at most %ld bytes in a request\n",
                     (words - 7) * 4);
        return 2;
    }
    const Atom selection = XInternAtom(d, argv[2], False);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    std::vector<Atom> offered{targets};
    std::istringstream types(argv[3]);
    for (std::string type; std::getline(types, type, ',');)
        offered.push_back(XInternAtom(d, type.c_str(), False));

    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, 0, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    const Time since = server_time(d, window);
    XSetSelectionOwner(d, selection, window, since);
    if (XGetSelectionOwner(d, selection) != window) {
        std::fprintf(stderr, "paste_source: could not own %s\n", argv[2]);
        return 2;
    }
    std::printf("owned\n");
    std::fflush(stdout);

    for (XEvent event;;) {
        XNextEvent(d, &event);
        if (event.type == SelectionClear && event.xselectionclear.selection == selection)
            break;
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.target != targets) { // noted as it comes: answering a long text takes a while
            char* name = XGetAtomName(d, request.target);
            std::printf("%s %s\n", name, client_of(d, request.requestor, calculator));
            std::fflush(stdout);
            XFree(name);
        }
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.time = request.time;
        notify.xselection.property = None;
        const Atom property = request.property != None ? request.property : request.target;
        const bool ours = request.selection == selection;
        const bool offers =
            std::find(offered.begin() + 1, offered.end(), request.target) != offered.end();
        if (ours && request.target == targets) {
            XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()),
                            static_cast<int>(offered.size()));
            notify.xselection.property = property;
        } else if (ours && offers) {
            XChangeProperty(d, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
            notify.xselection.property = property;
        }
        if (late > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(late));
        XSendEvent(d, request.requestor, False, NoEventMask, &notify);
        XFlush(d);
        if (late > 0) {
            XSync(d, False);
            std::printf("answered\n");
            std::fflush(stdout);
        }
    }
    XDestroyWindow(d, window);
    XCloseDisplay(d);
    return 0;
}
