// The thread that serves the long selections: each request watched from its coming to its end,
// each text written in pieces as the program that asked takes them.
#include "window/x11/x11_serving.h"

#include "window/x11/x11_connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>

namespace {

using steady = std::chrono::steady_clock;

// A program that stops taking the pieces is given up on after this long.
constexpr auto given_up_after = std::chrono::seconds(10);

// Erases the requests or transfers that match, noting the window of each.
template <class Item, class Match>
void take_out(std::vector<Item>& items, std::vector<xcb_window_t>& windows, const Match& match)
{
    std::erase_if(items, [&](const Item& item) {
        if (!match(item))
            return false;
        windows.push_back(item.into.window);
        return true;
    });
}

} // namespace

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
        [&](const asked_into& into) { return into.window == window && into.property == property; });
    // The window stays watched: the watch starts again, for the sequence number it is from.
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

// Ends the requests and transfers that match, and gives their windows, whose watch the caller
// ends where it is no longer needed and the window not gone.
template <class Match>
std::vector<xcb_window_t> x11_selection_server::server::forget(const Match& match)
{
    std::vector<xcb_window_t> windows;
    take_out(waiting, windows, [&](const request& r) { return match(r.into); });
    take_out(transfers, windows, [&](const transfer& t) { return match(t.into); });
    return windows;
}

// Serves the requests whose digits are made.
void x11_selection_server::server::begin_ready()
{
    const auto ready = [](const request& asked) {
        return !asked.offer.digits.valid()
               || asked.offer.digits.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    std::vector<xcb_window_t> windows;
    take_out(waiting, windows, [&](const request& asked) {
        if (!ready(asked))
            return false;
        begin(asked);
        return true;
    });
    release(windows); // those answered in one piece
}

void x11_selection_server::server::handle(const xcb_generic_event_t& event)
{
    const std::uint32_t sequence = event.full_sequence;
    const auto window_gone = [&](xcb_window_t window) { // its watch went with it
        forget(
            [&](const asked_into& into) { return into.window == window && into.since(sequence); });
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
        release(forget(taken));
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
        take_out(transfers, given_up,
                 [&](const transfer& t) { return now - t.last_step > given_up_after; });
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
