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

struct request {
    xcb_selection_request_event_t event;
    offered_text offer;
};

// A text going out in pieces: each is written when the program that asked has taken the last.
struct transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    QByteArray bytes;
    qsizetype sent = 0;
    steady::time_point last_step;
    // The sequence number of its first request: an error about the window from before it is
    // about a window of the same number that another program had, gone since.
    unsigned first_request = 0;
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
    template <class Gone>
    void drop(const Gone& gone);
    void handle(const xcb_generic_event_t& event);
};

// A program asks for one text into one property at a time: a request into the same property of
// the same window replaces one not finished. The window may even be another program's by now,
// the server giving a program that left its numbers to the next one.
void x11_selection_server::server::replace(request asked)
{
    const xcb_window_t window = asked.event.requestor;
    const xcb_atom_t property = asked.event.property;
    std::erase_if(waiting, [&](const request& r) {
        return r.event.requestor == window && r.event.property == property;
    });
    drop([&](const transfer& t) { return t.requestor == window && t.property == property; });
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
    const std::uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    return xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

void x11_selection_server::server::begin(const request& asked)
{
    const xcb_selection_request_event_t& event = asked.event;
    // A program from before the ICCCM names no property: the target serves as one.
    const xcb_atom_t property = event.property != XCB_ATOM_NONE ? event.property : event.target;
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
    const xcb_void_cookie_t first = watch(event.requestor, true);
    const std::uint32_t length = static_cast<std::uint32_t>(
        std::min<qsizetype>(bytes.size(), std::numeric_limits<std::uint32_t>::max()));
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, event.requestor, property, incr, 32, 1,
                        &length);
    answer(event, property);
    transfers.push_back({event.requestor, property, type, bytes, 0, steady::now(), first.sequence});
}

void x11_selection_server::server::step(transfer& sending) const
{
    const qsizetype piece = std::min(served_piece_bytes, sending.bytes.size() - sending.sent);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, sending.requestor, sending.property,
                        sending.type, 8, static_cast<std::uint32_t>(piece),
                        sending.bytes.constData() + sending.sent);
    sending.sent += piece;
    sending.last_step = steady::now();
}

// Ends the transfers that are gone, and the watch on a window that has no other.
template <class Gone>
void x11_selection_server::server::drop(const Gone& gone)
{
    const auto first = std::remove_if(transfers.begin(), transfers.end(), gone);
    for (auto it = first; it != transfers.end(); ++it) {
        const xcb_window_t window = it->requestor;
        if (std::none_of(transfers.begin(), first,
                         [window](const transfer& t) { return t.requestor == window; }))
            watch(window, false);
    }
    transfers.erase(first, transfers.end());
}

void x11_selection_server::server::handle(const xcb_generic_event_t& event)
{
    if (event.response_type == 0) { // an error: the program's window is gone, most likely
        // The server gives a program that left its window numbers to the next: an error about a
        // piece written for the one that left may come once the next has asked from a window
        // of the same number, and that transfer goes on.
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
        drop([&](const transfer& t) {
            return t.requestor == error.resource_id
                   && std::int32_t(error.full_sequence - t.first_request) >= 0;
        });
        return;
    }
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return;
    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (notify.state != XCB_PROPERTY_DELETE)
        return;
    bool finished = false;
    for (transfer& sending : transfers) {
        if (sending.requestor != notify.window || sending.property != notify.atom)
            continue;
        finished = sending.sent == sending.bytes.size(); // the empty piece went last time
        step(sending);
    }
    if (finished)
        drop([&](const transfer& t) {
            return t.requestor == notify.window && t.property == notify.atom;
        });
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
        const auto ready = [](const request& asked) {
            return !asked.offer.digits.valid()
                   || asked.offer.digits.wait_for(std::chrono::seconds(0))
                          == std::future_status::ready;
        };
        for (const request& asked : waiting)
            if (ready(asked))
                begin(asked);
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(), ready), waiting.end());
        xcb_flush(connection);

        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            handle(*event);
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            break;
        const steady::time_point now = steady::now();
        drop([now](const transfer& t) { return now - t.last_step > given_up_after; });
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
