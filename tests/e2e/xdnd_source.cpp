// The drag of xdnd_source.h. XDND as its source sees it:
//   XdndEnter     to the target: the source's window, the protocol's version, the text's types
//                 (the first three; all of them in the XdndTypeList property of that window)
//   XdndPosition  to the target: the pointer on the root window, a timestamp, the action asked
//   XdndStatus    from it: whether it would take a drop there
//   XdndDrop      to it: the drop, with the timestamp to fetch the text by
//   XdndFinished  from it: done with the drop, and (version 5) whether it took it
// The text itself is the selection XdndSelection, which the source owns: the target asks for
// it as for the clipboard, from any window of its own, and a long text goes in pieces by the
// ICCCM's INCR transfer.
#include "xdnd_source.h"

#include <X11/Xatom.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <poll.h>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

constexpr long xdnd_version = 5;
constexpr long lowest_version = 3; // older ones are not spoken here
// The target has this long for each answer and for taking each piece of the text.
constexpr auto given_up_after = std::chrono::seconds(120);
// A text longer than this goes in pieces of at most piece_bytes, each as short as a request
// to the server has to be.
constexpr std::size_t incr_above_bytes = 256 * 1024;
constexpr std::size_t piece_bytes = 1024 * 1024;

// X errors on a drag's connection are noted for the drag, which decides what each means (a
// requestor whose window is gone: its transfer ends). Errors on other connections go to the
// handler there was before.
struct noted_error {
    XID resource;
    unsigned char code;
};
thread_local Display* noting_on = nullptr;
thread_local std::vector<noted_error>* noted = nullptr;
XErrorHandler previous_handler = nullptr;

int note_error(Display* display, XErrorEvent* error)
{
    if (display != noting_on)
        return previous_handler(display, error);
    noted->push_back({error->resourceid, error->error_code});
    return 0;
}

// Where the drop goes: the window that takes it, where its messages are sent (that window, or
// the proxy it names) and the version they speak.
struct drop_window {
    Window window = None;
    Window send_to = None;
    long version = 0;
};

// A text going out in pieces into one property of one window: the next piece is written when
// the requestor has deleted the last, and an empty one ends it.
struct transfer {
    Window requestor;
    Atom property;
    Atom type;
    const std::string* text;
    std::size_t sent = 0;
};

// A property's one 32-bit item of `type`, or nothing.
std::optional<unsigned long> property_item(Display* d, Window window, Atom property, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> item;
    if (XGetWindowProperty(d, window, property, 0, 1, False, type, &actual, &format, &items, &left,
                           &data)
            == Success
        && actual == type && format == 32 && items == 1)
        item = *reinterpret_cast<unsigned long*>(data); // Xlib hands 32-bit items out as longs
    if (data != nullptr)
        XFree(data);
    return item;
}

// Whether X time `t` is not before `since`: the server's clock wraps around at 32 bits.
bool not_before(Time t, Time since)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(t - since)) >= 0;
}

class drag {
public:
    drag(Display* display, const std::string& text, drop_record* record);
    ~drag();
    drag(const drag&) = delete;
    drag& operator=(const drag&) = delete;

    int run(Window target, int x, int y, const std::function<void()>& dropped);

private:
    Display* d;
    const std::string& text;
    drop_record* record; // or none
    Window root;
    Window window = None; // the source's own, the owner of XdndSelection
    std::size_t piece = piece_bytes;
    std::size_t incr_above = incr_above_bytes;

    Atom xdnd_aware, xdnd_proxy, xdnd_enter, xdnd_position, xdnd_status, xdnd_leave, xdnd_drop,
        xdnd_finished, xdnd_selection, xdnd_type_list, xdnd_action_copy, targets, incr,
        time_property;
    Atom types[4]; // the text's, the most telling first

    std::vector<noted_error> errors;
    Time owned_since = CurrentTime;
    drop_window to;
    std::vector<transfer> transfers;
    std::optional<long> status_flags;   // the last XdndStatus's
    std::optional<long> finished_flags; // XdndFinished's
    bool broken = false;                // the target's window is gone
    steady::time_point last_word;       // the target's last answer or step of a transfer

    bool is_type(Atom target) const;
    Time server_time();
    std::optional<drop_window> drop_window_at(Window top, int root_x, int root_y);
    std::optional<drop_window> takes_drops(Window w);
    void send(Atom type, std::initializer_list<long> data);
    template <class Done>
    bool wait_until(const Done& done);
    void handle(const XEvent& event);
    void answer(const XSelectionRequestEvent& request);
    void start_text(Window requestor, Atom property, Atom type, const std::string& what);
    void next_piece(std::vector<transfer>::iterator sending);
    void end_transfer(std::vector<transfer>::iterator sending);
    void end_transfers_into(Window gone);
    void deal_with_errors();
};

drag::drag(Display* display, const std::string& text, drop_record* record)
    : d(display), text(text), record(record), root(DefaultRootWindow(display))
{
    noting_on = d;
    noted = &errors;
    previous_handler = XSetErrorHandler(note_error);

    const auto atom = [&](const char* name) { return XInternAtom(d, name, False); };
    xdnd_aware = atom("XdndAware");
    xdnd_proxy = atom("XdndProxy");
    xdnd_enter = atom("XdndEnter");
    xdnd_position = atom("XdndPosition");
    xdnd_status = atom("XdndStatus");
    xdnd_leave = atom("XdndLeave");
    xdnd_drop = atom("XdndDrop");
    xdnd_finished = atom("XdndFinished");
    xdnd_selection = atom("XdndSelection");
    xdnd_type_list = atom("XdndTypeList");
    xdnd_action_copy = atom("XdndActionCopy");
    targets = atom("TARGETS");
    incr = atom("INCR");
    time_property = atom("XDND_SOURCE_TIME");
    types[0] = atom("UTF8_STRING");
    types[1] = atom("text/plain;charset=utf-8");
    types[2] = atom("text/plain");
    types[3] = XA_STRING; // Latin-1: the bytes as they are, right for an ASCII text

    // A piece fits in one request with room for its header; so does a text sent at once.
    const long words =
        XExtendedMaxRequestSize(d) > 0 ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
    piece = std::min(piece_bytes, static_cast<std::size_t>(words) * 4 - 64);
    incr_above = std::min(incr_above_bytes, piece);

    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window = XCreateWindow(d, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                           &attributes);
    XChangeProperty(d, window, xdnd_type_list, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types), 4);
}

drag::~drag()
{
    // Destroying the window gives XdndSelection up. A requestor left mid-transfer is no longer
    // watched; errors up to here (its window may be gone) are still this drag's.
    while (!transfers.empty())
        end_transfer(transfers.begin());
    XDestroyWindow(d, window);
    XSync(d, False);
    XSetErrorHandler(previous_handler);
    noting_on = nullptr;
    noted = nullptr;
}

bool drag::is_type(Atom target) const
{
    return std::find(std::begin(types), std::end(types), target) != std::end(types);
}

// The server's time now: an empty append to a property of the window, and its PropertyNotify.
Time drag::server_time()
{
    XChangeProperty(d, window, time_property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(d);
    std::optional<Time> now;
    for (XEvent event; !now;) {
        XNextEvent(d, &event);
        if (event.type == PropertyNotify && event.xproperty.window == window
            && event.xproperty.atom == time_property)
            now = event.xproperty.time;
    }
    return *now;
}

// `w` when it takes drops: it has XdndAware, or names a proxy that does. A proxy counts when
// it names itself as its proxy, which a window left over from another program does not.
std::optional<drop_window> drag::takes_drops(Window w)
{
    Window send_to = w;
    if (const auto proxy = property_item(d, w, xdnd_proxy, XA_WINDOW))
        if (property_item(d, *proxy, xdnd_proxy, XA_WINDOW) == proxy)
            send_to = *proxy;
    std::optional<unsigned long> version = property_item(d, send_to, xdnd_aware, XA_ATOM);
    if (!version && send_to != w)
        version = property_item(d, w, xdnd_aware, XA_ATOM);
    if (!version)
        return std::nullopt;
    return drop_window{w, send_to, std::min(xdnd_version, static_cast<long>(*version))};
}

// The window that takes drops at (root_x, root_y): `top` itself, or the window there below it
// nearest to it.
std::optional<drop_window> drag::drop_window_at(Window top, int root_x, int root_y)
{
    for (Window w = top; w != None;) {
        if (const auto found = takes_drops(w))
            return found;
        int x = 0;
        int y = 0;
        Window child = None;
        if (!XTranslateCoordinates(d, root, w, root_x, root_y, &x, &y, &child))
            return std::nullopt;
        w = child;
    }
    return std::nullopt;
}

// An XDND message to the window taking the drop. When it has a proxy the message goes there,
// still naming that window.
void drag::send(Atom type, std::initializer_list<long> data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to.window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(d, to.send_to, False, NoEventMask, &event);
}

// Handles events until `done()`; false when the target's window is gone, or when the target
// has said nothing and taken no piece of the text for given_up_after.
template <class Done>
bool drag::wait_until(const Done& done)
{
    last_word = steady::now();
    while (!done()) {
        if (XPending(d) == 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                last_word + given_up_after - steady::now());
            if (left.count() <= 0)
                return false;
            pollfd connection{ConnectionNumber(d), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(left.count()));
            XPending(d); // reads what came; errors among it are noted
            deal_with_errors();
            if (broken)
                return false;
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        handle(event);
        deal_with_errors();
        if (broken)
            return false;
    }
    return true;
}

void drag::handle(const XEvent& event)
{
    switch (event.type) {
    case SelectionRequest:
        last_word = steady::now();
        answer(event.xselectionrequest);
        break;
    case PropertyNotify: // a requestor took a piece (or the INCR announcement) of the text
        if (event.xproperty.state == PropertyDelete) {
            const auto sending = std::find_if(transfers.begin(), transfers.end(), [&](auto& t) {
                return t.requestor == event.xproperty.window && t.property == event.xproperty.atom;
            });
            if (sending != transfers.end()) {
                last_word = steady::now();
                next_piece(sending);
            }
        }
        break;
    case DestroyNotify: // a requestor's window, gone with the transfers into it
        end_transfers_into(event.xdestroywindow.window);
        break;
    case ClientMessage: // one drop is under way: whatever window the target names, it is this
        if (event.xclient.window != window)
            break;
        if (event.xclient.message_type == xdnd_status) {
            last_word = steady::now();
            status_flags = event.xclient.data.l[1];
        } else if (event.xclient.message_type == xdnd_finished) {
            last_word = steady::now();
            finished_flags = event.xclient.data.l[1];
        }
        break;
    default:
        break;
    }
}

// A request for the text: TARGETS, or the text as one of its types. Refused when it is for
// another selection, or from before this drag owned it: a request with CurrentTime, or the
// drop's time (when it came to own the selection) or a later one, is served.
void drag::answer(const XSelectionRequestEvent& request)
{
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.requestor = request.requestor;
    notify.xselection.selection = request.selection;
    notify.xselection.target = request.target;
    notify.xselection.time = request.time;
    notify.xselection.property = None;
    // A requestor that names no property, as the oldest ones do, gets the target's.
    const Atom property = request.property != None ? request.property : request.target;
    const bool ours = request.selection == xdnd_selection
                      && (request.time == CurrentTime || not_before(request.time, owned_since));
    if (ours && request.target == targets) {
        const Atom offered[] = {targets, types[0], types[1], types[2], types[3]};
        XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 5);
        notify.xselection.property = property;
    } else if (ours && is_type(request.target)) {
        const bool other_time = request.time != owned_since;
        start_text(request.requestor, property, request.target,
                   record && record->other_text && other_time ? *record->other_text : text);
        notify.xselection.property = property;
    }
    if (record && is_type(request.target))
        record->requests.push_back(
            {request.requestor, request.selection, request.target, request.time});
    XSendEvent(d, request.requestor, False, NoEventMask, &notify);
}

// Puts the text into the property, at once or, when long, announced by INCR to go in pieces.
void drag::start_text(Window requestor, Atom property, Atom type, const std::string& what)
{
    // A new request into the same property replaces one not finished.
    const auto same = std::find_if(transfers.begin(), transfers.end(), [&](auto& t) {
        return t.requestor == requestor && t.property == property;
    });
    if (same != transfers.end())
        end_transfer(same);
    if (what.size() <= incr_above) {
        XChangeProperty(d, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(what.data()),
                        static_cast<int>(what.size()));
        return;
    }
    // Watched from before the announcement, so that its deletion is seen: that asks for the
    // first piece. The window may be another program's; the watch is this connection's own.
    // A requestor that gives up may destroy the window instead of taking the next piece.
    XSelectInput(d, requestor, PropertyChangeMask | StructureNotifyMask);
    const long size = static_cast<long>(std::min<std::size_t>(what.size(), INT32_MAX));
    XChangeProperty(d, requestor, property, incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers.push_back({requestor, property, type, &what});
}

// The requestor deleted the property: the next piece, or after the last the empty one.
void drag::next_piece(std::vector<transfer>::iterator sending)
{
    const std::string& what = *sending->text;
    const std::size_t bytes = std::min(piece, what.size() - sending->sent);
    XChangeProperty(d, sending->requestor, sending->property, sending->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(what.data() + sending->sent),
                    static_cast<int>(bytes));
    sending->sent += bytes;
    if (bytes == 0)
        end_transfer(sending);
}

// Ends a transfer into a window still there: the window is watched no longer, unless for
// another.
void drag::end_transfer(std::vector<transfer>::iterator sending)
{
    const Window requestor = sending->requestor;
    transfers.erase(sending);
    const bool still_watched = std::any_of(transfers.begin(), transfers.end(),
                                           [&](auto& t) { return t.requestor == requestor; });
    if (!still_watched)
        XSelectInput(d, requestor, NoEventMask);
}

void drag::end_transfers_into(Window gone)
{
    std::erase_if(transfers, [&](const transfer& t) { return t.requestor == gone; });
}

// An error on a requestor's window: it is gone, and its transfers with it. One on the window
// taking the drop or its proxy: the drop can go no further.
void drag::deal_with_errors()
{
    for (const noted_error& error : errors) {
        end_transfers_into(error.resource);
        if (to.window != None && (error.resource == to.window || error.resource == to.send_to)) {
            std::fprintf(stderr, "xdnd source: X error %d on the target's window 0x%lx\n",
                         error.code, error.resource);
            broken = true;
        }
    }
    errors.clear();
}

int drag::run(Window target, int x, int y, const std::function<void()>& dropped)
{
    const auto give_up = [](const char* why) {
        std::fprintf(stderr, "xdnd source: %s\n", why);
        return drop_failed;
    };
    const auto refuse = [](const char* why) {
        std::fprintf(stderr, "xdnd source: %s\n", why);
        return drop_refused;
    };

    const Time now = server_time();
    XSetSelectionOwner(d, xdnd_selection, window, now);
    if (XGetSelectionOwner(d, xdnd_selection) != window)
        return give_up("could not own XdndSelection");
    owned_since = now;
    if (record)
        record->dropped_at = now;

    int root_x = 0;
    int root_y = 0;
    Window child = None;
    if (!XTranslateCoordinates(d, target, root, x, y, &root_x, &root_y, &child)) {
        XSync(d, False);
        return give_up("no such window, or on another screen");
    }
    const std::optional<drop_window> found = drop_window_at(target, root_x, root_y);
    XSync(d, False);
    errors.clear(); // say, a window on the way that went away meanwhile: no fault of the drop
    if (!found)
        return refuse("no window there takes drops");
    if (found->version < lowest_version)
        return give_up("the window there speaks an XDND older than version 3");
    to = *found;

    send(xdnd_enter,
         {static_cast<long>(window), (to.version << 24) | 1 /* XdndTypeList */,
          static_cast<long>(types[0]), static_cast<long>(types[1]), static_cast<long>(types[2])});
    const long at = ((root_x & 0xffffL) << 16) | (root_y & 0xffffL);
    send(xdnd_position, {static_cast<long>(window), 0, at, static_cast<long>(now),
                         static_cast<long>(xdnd_action_copy)});
    XFlush(d);
    if (!wait_until([&] { return status_flags.has_value(); }))
        return give_up("no XdndStatus from the target");
    if ((*status_flags & 1) == 0) {
        send(xdnd_leave, {static_cast<long>(window), 0});
        XSync(d, False);
        return refuse("the target would not take the drop there");
    }

    send(xdnd_drop, {static_cast<long>(window), 0, static_cast<long>(now)});
    XFlush(d);
    dropped();
    if (!wait_until([&] { return finished_flags.has_value(); }))
        return give_up("no XdndFinished from the target");
    // A target done before it fetched the whole text left a transfer unfinished.
    if (!transfers.empty())
        return give_up("XdndFinished came with the text not all fetched");
    const bool taken = to.version < 5 || (*finished_flags & 1) != 0;
    return taken ? drop_finished : refuse("the target did not take the drop");
}

} // namespace

int drop_text(Display* display, Window target, int x, int y, const std::string& text,
              const std::function<void()>& dropped, drop_record* record)
{
    drag dragging(display, text, record);
    return dragging.run(target, x, y, dropped);
}
