// Long texts the window offers other programs on X11, handed over from a thread of their own in
// pieces (the ICCCM's INCR transfer), so that the window's thread never writes them out.
#include "window/x11/x11_selection.h"

#include "logic/threads/workers.h"
#include "window/field/number_mime.h"
#include "window/x11/x11_connection.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using steady = std::chrono::steady_clock;

// A program that stops taking the pieces is given up on after this long.
constexpr auto given_up_after = std::chrono::seconds(10);

// Where a request is answered: a property of the asking program's window, watched from the
// request on (for its deletions and for the window's end).
struct asked_into {
    xcb_window_t window;
    xcb_atom_t property;
    // The sequence number of the request that began the watch. The server gives a program that
    // left its window numbers to the next one: what it tells from before is about a window of
    // the same number that another program had, gone since, or about a request into the same
    // property that this one replaced.
    std::uint32_t watched_from = 0;

    bool since(std::uint32_t sequence) const { return std::int32_t(sequence - watched_from) >= 0; }
};

struct request {
    xcb_selection_request_event_t event;
    offered_text offer;
    asked_into into{};
};

// A text going out in pieces: each is written when the program that asked has taken the last.
struct transfer {
    asked_into into;
    xcb_atom_t type;
    QByteArray bytes;
    qsizetype sent = 0;
    steady::time_point last_step;
};

} // namespace

struct x11_selection_server::server {
    xcb_connection_t* connection = nullptr;
    int wake = -1; // an eventfd: a request came, or the server is to stop
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t utf8_string = XCB_ATOM_NONE;
    xcb_atom_t text = XCB_ATOM_NONE;
    xcb_atom_t plain_text = XCB_ATOM_NONE;
    xcb_atom_t utf8_text = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;

    std::mutex lock;
    std::deque<request> requests; // under the lock
    bool stopping = false;        // under the lock
    std::promise<void> ended;

    ~server()
    {
        if (connection)
            xcb_disconnect(connection);
        if (wake >= 0)
            close(wake);
    }

    bool is_text(xcb_atom_t target) const
    {
        return target == utf8_string || target == XCB_ATOM_STRING || target == text
               || target == plain_text || target == utf8_text;
    }

    void take(const xcb_selection_request_event_t& event, offered_text offer)
    {
        {
            const std::lock_guard hold(lock);
            requests.push_back({event, std::move(offer)});
        }
        signal();
    }

    void stop()
    {
        {
            const std::lock_guard hold(lock);
            stopping = true;
        }
        signal();
    }

    void signal() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
    }

    void run();

private:
    std::vector<request> waiting; // for digits still being made
    std::vector<transfer> transfers;

    void replace(request asked);
    void answer(const xcb_selection_request_event_t& event, xcb_atom_t property) const;
    void begin(const request& asked);
    void step(transfer& sending) const;
    xcb_void_cookie_t watch(xcb_window_t window, bool on) const;
    void release(const std::vector<xcb_window_t>& windows) const;
    template <class Match>
    void forget(const Match& match, bool gone);
    void begin_ready();
    void handle(const xcb_generic_event_t& event);
};

// A program asks for one text into one property at a time: a request into the same property of
// the same window replaces one not finished. The window is watched from now on, so that its end
// ends the request even while the digits are still being made: its number may soon be another
// program's, that would take the answer for its own.
void x11_selection_server::server::replace(request asked)
{
    const xcb_window_t window = asked.event.requestor;
    // A program from before the ICCCM names no property: the target serves as one.
    const xcb_atom_t property =
        asked.event.property != XCB_ATOM_NONE ? asked.event.property : asked.event.target;
    forget(
        [&](const asked_into& into) { return into.window == window && into.property == property; },
        false);
    asked.into = {window, property, watch(window, true).sequence};
    waiting.push_back(std::move(asked));
}

void x11_selection_server::server::answer(const xcb_selection_request_event_t& event,
                                          xcb_atom_t property) const
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = event.time;
    notify.requestor = event.requestor;
    notify.selection = event.selection;
    notify.target = event.target;
    notify.property = property;
    char sent[32] = {}; // an event goes out as 32 bytes
    std::memcpy(sent, &notify, sizeof notify);
    xcb_send_event(connection, 0, event.requestor, XCB_EVENT_MASK_NO_EVENT, sent);
}

xcb_void_cookie_t x11_selection_server::server::watch(xcb_window_t window, bool on) const
{
    const std::uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
                                  : XCB_EVENT_MASK_NO_EVENT;
    return xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

void x11_selection_server::server::begin(const request& asked)
{
    const xcb_selection_request_event_t& event = asked.event;
    const xcb_atom_t property = asked.into.property;
    const bool latin1 = event.target == XCB_ATOM_STRING || event.target == text;
    const QByteArray bytes = asked.offer.digits.valid() ? asked.offer.digits.get()
                             : latin1                   ? asked.offer.text.toLatin1()
                                                        : asked.offer.text.toUtf8();
    if (bytes.isEmpty()) { // digits that could not be made
        answer(event, XCB_ATOM_NONE);
        return;
    }
    const xcb_atom_t type = event.target == text ? xcb_atom_t{XCB_ATOM_STRING} : event.target;
    if (bytes.size() <= served_piece_bytes) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, event.requestor, property, type, 8,
                            static_cast<std::uint32_t>(bytes.size()), bytes.constData());
        answer(event, property);
        return;
    }
    // Its length first, as a lower bound where it does not fit; then a piece each time the
    // program deletes the property, and an empty piece at the end.
    const std::uint32_t length = static_cast<std::uint32_t>(
        std::min<qsizetype>(bytes.size(), std::numeric_limits<std::uint32_t>::max()));
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, event.requestor, property, incr, 32, 1,
                        &length);
    answer(event, property);
    transfers.push_back({asked.into, type, bytes, 0, steady::now()});
}

void x11_selection_server::server::step(transfer& sending) const
{
    const qsizetype piece = std::min(served_piece_bytes, sending.bytes.size() - sending.sent);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, sending.into.window,
                        sending.into.property, sending.type, 8, static_cast<std::uint32_t>(piece),
                        sending.bytes.constData() + sending.sent);
    sending.sent += piece;
    sending.last_step = steady::now();
}

// Ends the watch on the windows left with no request and no transfer.
void x11_selection_server::server::release(const std::vector<xcb_window_t>& windows) const
{
    const auto in_use = [&](xcb_window_t window) {
        return std::any_of(waiting.begin(), waiting.end(),
                           [&](const request& r) { return r.into.window == window; })
               || std::any_of(transfers.begin(), transfers.end(),
                              [&](const transfer& t) { return t.into.window == window; });
    };
    for (auto it = windows.begin(); it != windows.end(); ++it)
        if (std::find(windows.begin(), it, *it) == it && !in_use(*it))
            watch(*it, false);
}

// Ends the requests and transfers that match; the watch on their windows too, unless the windows
// are gone.
template <class Match>
void x11_selection_server::server::forget(const Match& match, bool gone)
{
    std::vector<xcb_window_t> windows;
    const auto matched = [&](const asked_into& into) {
        if (!match(into))
            return false;
        windows.push_back(into.window);
        return true;
    };
    std::erase_if(waiting, [&](const request& r) { return matched(r.into); });
    std::erase_if(transfers, [&](const transfer& t) { return matched(t.into); });
    if (!gone)
        release(windows);
}

// Serves the requests whose digits are made.
void x11_selection_server::server::begin_ready()
{
    const auto ready = [](const request& asked) {
        return !asked.offer.digits.valid()
               || asked.offer.digits.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    std::vector<xcb_window_t> windows;
    std::erase_if(waiting, [&](const request& asked) {
        if (!ready(asked))
            return false;
        begin(asked);
        windows.push_back(asked.into.window);
        return true;
    });
    release(windows); // those answered in one piece
}

void x11_selection_server::server::handle(const xcb_generic_event_t& event)
{
    const std::uint32_t sequence = event.full_sequence;
    const auto window_gone = [&](xcb_window_t window) {
        forget(
            [&](const asked_into& into) { return into.window == window && into.since(sequence); },
            true);
    };
    if (event.response_type == 0) { // an error: the program's window is gone, most likely
        window_gone(reinterpret_cast<const xcb_generic_error_t&>(event).resource_id);
        return;
    }
    if ((event.response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
        window_gone(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
        return;
    }
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return;
    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (notify.state != XCB_PROPERTY_DELETE)
        return;
    // The requests are handed over apart from the events: a deletion from before a request
    // (of the value of the one it replaced) may be read only after it was taken.
    const auto taken = [&](const asked_into& into) {
        return into.window == notify.window && into.property == notify.atom && into.since(sequence);
    };
    bool finished = false;
    for (transfer& sending : transfers) {
        if (!taken(sending.into))
            continue;
        finished = sending.sent == sending.bytes.size(); // the empty piece went last time
        step(sending);
    }
    if (finished)
        forget(taken, false);
}

void x11_selection_server::server::run()
{
    for (;;) {
        {
            const std::lock_guard hold(lock);
            if (stopping)
                break;
            for (request& asked : requests)
                replace(std::move(asked));
            requests.clear();
        }
        // What the server told first: a window that went before its request is served is not
        // written into, its number perhaps another program's already.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            handle(*event);
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            break;
        begin_ready();
        const steady::time_point now = steady::now();
        std::vector<xcb_window_t> given_up;
        std::erase_if(transfers, [&](const transfer& t) {
            if (now - t.last_step <= given_up_after)
                return false;
            given_up.push_back(t.into.window);
            return true;
        });
        release(given_up);
        xcb_flush(connection);

        pollfd sources[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wake, POLLIN, 0}};
        // Digits still being made are looked at again soon; otherwise only events wake it.
        const int timeout_ms = waiting.empty() ? (transfers.empty() ? -1 : 1000) : 10;
        poll(sources, 2, timeout_ms);
        if (sources[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wake, &count, sizeof count);
        }
    }
    ended.set_value();
}

namespace {

std::unique_ptr<x11_selection_server::server> connect_server()
{
    auto started = std::make_unique<x11_selection_server::server>();
    started->connection = connect_to_display();
    started->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!started->connection || started->wake < 0)
        return nullptr;
    xcb_connection_t* c = started->connection;
    started->clipboard = intern(c, "CLIPBOARD");
    started->utf8_string = intern(c, "UTF8_STRING");
    started->text = intern(c, "TEXT");
    started->plain_text = intern(c, "text/plain");
    started->utf8_text = intern(c, "text/plain;charset=utf-8");
    started->incr = intern(c, "INCR");
    if (started->incr == XCB_ATOM_NONE)
        return nullptr;
    return started;
}

// Whether the selection's text is long enough to be served apart.
bool is_long(const QMimeData* data)
{
    if (const auto* number = dynamic_cast<const number_mime*>(data))
        return number->length() >= served_apart_length;
    return data && data->hasText() && data->text().size() >= served_apart_length;
}

// What it offers: a number's digits are made from now on.
offered_text offer_of(const QMimeData* data)
{
    if (const auto* number = dynamic_cast<const number_mime*>(data))
        return {number->made_digits(), {}};
    return {{}, data->text()};
}

} // namespace

x11_selection_server::x11_selection_server()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCoreApplication::instance()->installNativeEventFilter(this);
    else
        unavailable = true;
}

x11_selection_server::~x11_selection_server()
{
    if (!unavailable)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (running) {
        std::future<void> ended = running->ended.get_future();
        running->stop();
        ended.wait();
    }
}

bool x11_selection_server::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (unavailable || type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool primary = request.selection == XCB_ATOM_PRIMARY;
    if (!(primary ? clipboard->ownsSelection() : clipboard->ownsClipboard()))
        return false;
    const QMimeData* data =
        clipboard->mimeData(primary ? QClipboard::Selection : QClipboard::Clipboard);
    if (!is_long(data))
        return false;
    if (!running) {
        std::unique_ptr<server> started = connect_server();
        try {
            // It ends before the filter goes, which destroys it here, not on the pool.
            if (started)
                start_work([serving = started.get()] { serving->run(); });
        } catch (...) { // no thread to be had: Qt serves
            started.reset();
        }
        if (!started) {
            unavailable = true;
            return false;
        }
        running = std::move(started);
    }
    if (!primary && request.selection != running->clipboard)
        return false;
    // Only now: the list of formats of a primary selection, asked for with every change of it,
    // must not print it.
    if (!running->is_text(request.target))
        return false;
    running->take(request, offer_of(data));
    return true;
}
