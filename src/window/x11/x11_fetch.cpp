// The text another program offers as the clipboard or the primary selection on X11, or drops
// onto the window, fetched on a connection of its own, the long ones by the ICCCM's INCR
// transfer.
#include "window/x11/x11_fetch.h"

#include "window/x11/x11_connection.h"

#include <QByteArray>
#include <QGuiApplication>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <xcb/xcb.h>

namespace {

using steady = std::chrono::steady_clock;

// A program that has not answered, or sent the next piece, in this long has none to give: as
// long as Qt waits.
constexpr auto answer_time = std::chrono::seconds(5);

// One connection for every fetch, one fetch at a time, and a window of its own to receive into.
struct fetcher {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    // The selections it fetches: a drop's text is offered as the last.
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t primary = XCB_ATOM_PRIMARY;
    xcb_atom_t dropped = XCB_ATOM_NONE;
    xcb_atom_t utf8_string = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE; // where the text is put for it

    ~fetcher()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

std::unique_ptr<fetcher> connect_fetcher()
{
    auto made = std::make_unique<fetcher>();
    made->connection = connect_to_display();
    xcb_connection_t* c = made->connection;
    if (!c)
        return nullptr;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return nullptr;
    made->window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, made->window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    made->clipboard = intern(c, "CLIPBOARD");
    made->dropped = intern(c, "XdndSelection");
    made->utf8_string = intern(c, "UTF8_STRING");
    made->incr = intern(c, "INCR");
    // A property of its own for each connection: the server may give a new connection the
    // number of one that left, and so the same window number, and an owner that answers a fetch
    // given up on the connection before writes into the window by that number.
    static unsigned connections = 0;
    const unsigned made_before = connections++;
    const std::string property = made_before == 0
                                     ? "SIMPLE_CALCULATOR_PASTE"
                                     : "SIMPLE_CALCULATOR_PASTE_" + std::to_string(made_before);
    made->property = intern(c, property.c_str());
    if (made->property == XCB_ATOM_NONE || xcb_connection_has_error(c))
        return nullptr;
    return made;
}

// The next event for the fetcher's window of the given kind, or null when none came in time.
xcb_generic_event_t* next_event(const fetcher& f, std::uint8_t kind, steady::time_point until)
{
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(f.connection)) {
            if ((event->response_type & 0x7f) == kind)
                return event;
            std::free(event);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - steady::now());
        if (left.count() <= 0 || xcb_connection_has_error(f.connection))
            return nullptr;
        pollfd source{xcb_get_file_descriptor(f.connection), POLLIN, 0};
        poll(&source, 1, static_cast<int>(left.count()));
    }
}

// The property's whole value, appended, and the property deleted; its type, or none.
xcb_atom_t take_property(const fetcher& f, QByteArray& into, std::uint32_t& length)
{
    xcb_atom_t type = XCB_ATOM_NONE;
    length = 0;
    std::uint32_t offset = 0; // in 4-byte units, as the request counts
    for (;;) {
        // Asking for up to 16 MiB a time; the server says what is left after.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(f.connection,
                                   xcb_get_property(f.connection, 1, f.window, f.property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, offset, 4u << 20),
                                   nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        type = reply->type;
        const int bytes = xcb_get_property_value_length(reply);
        if (type != f.incr)
            into.append(static_cast<const char*>(xcb_get_property_value(reply)), bytes);
        length += static_cast<std::uint32_t>(bytes);
        offset += static_cast<std::uint32_t>(bytes) / 4;
        const bool more = reply->bytes_after > 0;
        std::free(reply);
        if (!more)
            return type;
    }
}

// How a fetch ended: with the text, refused by the owner, or given up waiting.
enum class fetched { text, refused, given_up };

// The owner's answer to this request, or null when none came in time. Answers to other requests
// are passed over.
xcb_generic_event_t* answer(const fetcher& f, xcb_atom_t selection, xcb_atom_t target)
{
    const steady::time_point until = steady::now() + answer_time;
    for (;;) {
        xcb_generic_event_t* event = next_event(f, XCB_SELECTION_NOTIFY, until);
        if (!event)
            return nullptr;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        // An answer into another property is a late one to a fetch given up before.
        if (notify->requestor == f.window && notify->selection == selection
            && notify->target == target
            && (notify->property == f.property || notify->property == XCB_ATOM_NONE))
            return event;
        std::free(event);
    }
}

// The selection converted to the target, in bytes.
fetched fetch_as(const fetcher& f, xcb_atom_t selection, xcb_atom_t target, QByteArray& bytes,
                 xcb_timestamp_t time)
{
    while (xcb_generic_event_t* stale = xcb_poll_for_event(f.connection)) // of a fetch before
        std::free(stale);
    xcb_delete_property(f.connection, f.window, f.property);
    xcb_convert_selection(f.connection, f.window, selection, target, f.property, time);
    xcb_flush(f.connection);
    xcb_generic_event_t* answered = answer(f, selection, target);
    if (!answered)
        return fetched::given_up;
    const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(answered);
    const bool given = notify->property != XCB_ATOM_NONE;
    std::free(answered);
    if (!given)
        return fetched::refused;
    std::uint32_t length = 0;
    const xcb_atom_t type = take_property(f, bytes, length);
    xcb_flush(f.connection);
    if (type != f.incr)
        return type != XCB_ATOM_NONE ? fetched::text : fetched::refused;
    // In pieces: each comes as a new value of the property, which deleting it asks for, and an
    // empty one ends the text. The first value is a lower bound on its length.
    for (;;) {
        xcb_generic_event_t* event =
            next_event(f, XCB_PROPERTY_NOTIFY, steady::now() + answer_time);
        if (!event) {
            bytes.clear();
            return fetched::given_up;
        }
        const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        const bool piece = changed->atom == f.property && changed->state == XCB_PROPERTY_NEW_VALUE;
        std::free(event);
        if (!piece)
            continue;
        take_property(f, bytes, length);
        xcb_flush(f.connection);
        if (length == 0)
            return fetched::text;
    }
}

// The selection's text at that time; nothing when there is no connection.
std::optional<QString> fetch_text(xcb_atom_t fetcher::*selection, xcb_timestamp_t time)
{
    static std::mutex one_at_a_time;
    static std::unique_ptr<fetcher> shared;
    const std::lock_guard hold(one_at_a_time);
    if (!shared || xcb_connection_has_error(shared->connection))
        shared = connect_fetcher();
    if (!shared)
        return std::nullopt;
    const fetcher& f = *shared;
    QByteArray bytes;
    // As Qt asks: UTF-8 first, and Latin-1 from a program that gives no UTF-8.
    fetched ended = fetch_as(f, f.*selection, f.utf8_string, bytes, time);
    if (ended == fetched::text)
        return QString::fromUtf8(bytes);
    if (ended == fetched::refused) {
        bytes.clear();
        ended = fetch_as(f, f.*selection, XCB_ATOM_STRING, bytes, time);
        if (ended == fetched::text)
            return QString::fromLatin1(bytes);
    }
    // An owner that answers after the fetch gave up writes into the window of this fetch, still
    // as the next fetch would be asked: that one starts on a connection and a window of its own.
    if (ended == fetched::given_up)
        shared.reset();
    return QString();
}

} // namespace

bool x11_fetch_possible()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

std::optional<QString> x11_fetch_text(bool primary)
{
    return fetch_text(primary ? &fetcher::primary : &fetcher::clipboard, XCB_CURRENT_TIME);
}

// The drop's time says which drop: a program that is dragging again by now may offer another.
std::optional<QString> x11_fetch_drop(std::uint32_t time)
{
    return fetch_text(&fetcher::dropped, time);
}
