// The program's own protocol objects on Qt's Wayland connection, on an event queue of their own,
// dispatched by a thread of their own: what they do never waits for the window's thread, nor
// the window's for them.
#include "window/wayland/wayland_connection.h"

#include "primary-selection-unstable-v1-client-protocol.h"

#include "window/wayland/input_times.h"
#include "window/wayland/wayland_drags.h"

#include <QGuiApplication>
#include <QPointF>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <wayland-client.h>

namespace {

struct connection_state {
    wayland_connection objects;
    wl_event_queue* queue = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    int wake = -1;                  // an eventfd: a call came
    wl_display* on_queue = nullptr; // the display, for requests whose answers come on the queue

    std::mutex lock;
    std::deque<std::function<void(wayland_connection&)>> calls; // under the lock
};

// Made once, never destroyed: its thread runs until the program ends.
connection_state* running = nullptr;

// The registry: the first seat, and the two selection managers.
void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version)
{
    auto& state = *static_cast<connection_state*>(data);
    // Version 1 of the managers, and 3 of the seat, the first whose devices can be released:
    // events beyond those the program needs never come.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !state.seat)
        state.seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 3u)));
    else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0)
        state.objects.data_manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, 1));
    else if (std::strcmp(interface, zwp_primary_selection_device_manager_v1_interface.name) == 0)
        state.objects.primary_manager =
            static_cast<zwp_primary_selection_device_manager_v1*>(wl_registry_bind(
                registry, name, &zwp_primary_selection_device_manager_v1_interface, 1));
}

void global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener = {global, global_remove};

// How many input events are kept with their times: more than a user types ahead while a press
// runs, whose keys the window's thread takes later.
constexpr std::size_t kept_inputs = 256;

// An input event of the user's: its serial kept, and the calls waiting for it made.
void input(connection_state& state, std::uint32_t serial, std::uint32_t time)
{
    wayland_connection& objects = state.objects;
    objects.serial = serial;
    objects.inputs.push_back({time, serial, objects.input_count++});
    if (objects.inputs.size() > kept_inputs)
        objects.inputs.pop_front();
    for (auto& call : std::exchange(objects.awaiting_input, {}))
        on_wayland_thread([call = std::move(call), event = objects.inputs.back()](
                              wayland_connection& connection) { call(connection, event); });
}

// The serials of the user's input: a selection is set with the serial of the press that asked.
void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t)
{
    close(fd);
}
void keyboard_enter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*)
{
    auto& objects = static_cast<connection_state*>(data)->objects;
    objects.serial = serial;
    objects.focused = true;
}
void keyboard_leave(void* data, wl_keyboard*, std::uint32_t, wl_surface*)
{
    static_cast<connection_state*>(data)->objects.focused = false;
}
void key(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t time, std::uint32_t,
         std::uint32_t)
{
    input(*static_cast<connection_state*>(data), serial, time);
}
void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t)
{
}
const wl_keyboard_listener keyboard_listener = [] {
    wl_keyboard_listener events{};
    events.keymap = keymap;
    events.enter = keyboard_enter;
    events.leave = keyboard_leave;
    events.key = key;
    events.modifiers = modifiers;
    return events;
}();

void pointer_enter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void pointer_leave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void button(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time, std::uint32_t,
            std::uint32_t)
{
    input(*static_cast<connection_state*>(data), serial, time);
}
void axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
const wl_pointer_listener pointer_listener = [] {
    wl_pointer_listener events{};
    events.enter = pointer_enter;
    events.leave = pointer_leave;
    events.motion = motion;
    events.button = button;
    events.axis = axis;
    return events;
}();

void touch_down(void* data, wl_touch*, std::uint32_t serial, std::uint32_t time, wl_surface*,
                std::int32_t, wl_fixed_t, wl_fixed_t)
{
    input(*static_cast<connection_state*>(data), serial, time);
}
void touch_up(void* data, wl_touch*, std::uint32_t serial, std::uint32_t time, std::int32_t)
{
    input(*static_cast<connection_state*>(data), serial, time);
}
void touch_motion(void*, wl_touch*, std::uint32_t, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void touch_frame(void*, wl_touch*) {}
void touch_cancel(void*, wl_touch*) {}
const wl_touch_listener touch_listener = [] {
    wl_touch_listener events{};
    events.down = touch_down;
    events.up = touch_up;
    events.motion = touch_motion;
    events.frame = touch_frame;
    events.cancel = touch_cancel;
    return events;
}();

// A device of the seat followed: released where the seat no longer has it (only let go of on the
// program's side before version 3), taken where it came. Whether it went.
template <class Device, class Listener>
bool follow(Device*& device, bool present, wl_seat* seat, Device* (*get)(wl_seat*),
            int (*add_listener)(Device*, const Listener*, void*), void (*release)(Device*),
            void (*destroy)(Device*), const Listener& listener, connection_state& state)
{
    if (!present && device) {
        Device* gone = std::exchange(device, nullptr);
        wl_proxy_get_version(reinterpret_cast<wl_proxy*>(seat)) >= WL_KEYBOARD_RELEASE_SINCE_VERSION
            ? release(gone)
            : destroy(gone);
        return true;
    }
    if (present && !device) {
        device = get(seat);
        add_listener(device, &listener, &state);
    }
    return false;
}

// Follows the seat's devices as they come and go: each program that types (an on-screen
// keyboard, a remote desktop, a keyboard that reconnects) may add a keyboard and take it away
// again, and the compositor then sends the input to a new one. A device that went is released,
// one that came is taken, with the window's keyboard focus as the new keyboard is told of it.
void capabilities(void* data, wl_seat* seat, std::uint32_t caps)
{
    auto& state = *static_cast<connection_state*>(data);
    if (follow(state.keyboard, (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0, seat,
               wl_seat_get_keyboard, wl_keyboard_add_listener, wl_keyboard_release,
               wl_keyboard_destroy, keyboard_listener, state))
        state.objects.focused = false;
    follow(state.pointer, (caps & WL_SEAT_CAPABILITY_POINTER) != 0, seat, wl_seat_get_pointer,
           wl_pointer_add_listener, wl_pointer_release, wl_pointer_destroy, pointer_listener,
           state);
    follow(state.touch, (caps & WL_SEAT_CAPABILITY_TOUCH) != 0, seat, wl_seat_get_touch,
           wl_touch_add_listener, wl_touch_release, wl_touch_destroy, touch_listener, state);
}
void seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener = [] {
    wl_seat_listener events{};
    events.capabilities = capabilities;
    events.name = seat_name;
    return events;
}();

// Offers: the types come first, then the selection names the offer.
void offered_type(selection_offer& offer, const char* type)
{
    offer.types.emplace_back(type);
}

void data_offer_type(void* data, wl_data_offer*, const char* type)
{
    offered_type(*static_cast<selection_offer*>(data), type);
}
const wl_data_offer_listener data_offer_listener = [] {
    wl_data_offer_listener events{};
    events.offer = data_offer_type;
    return events;
}();

void primary_offer_type(void* data, zwp_primary_selection_offer_v1*, const char* type)
{
    offered_type(*static_cast<selection_offer*>(data), type);
}
const zwp_primary_selection_offer_v1_listener primary_offer_listener = {primary_offer_type};

void forget(selection_offer* offer)
{
    if (!offer)
        return;
    if (offer->clipboard)
        wl_data_offer_destroy(offer->clipboard);
    if (offer->primary)
        zwp_primary_selection_offer_v1_destroy(offer->primary);
    delete offer;
}

void new_data_offer(void*, wl_data_device*, wl_data_offer* id)
{
    auto* offer = new selection_offer;
    offer->clipboard = id;
    wl_data_offer_add_listener(id, &data_offer_listener, offer);
}

// The call made on the window's thread, where Qt is.
template <class Call>
void on_window_thread(Call call)
{
    QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
}

// A drag over the window. Qt's own device may be told of it as well (wlroots tells every
// device of a program's) or alone (KWin tells the first): Qt follows it then, and this device's
// copy of its offer is kept for the text to be fetched from here once it drops. Where this
// device alone is told (mutter tells the newest), the window's thread hands the drag to Qt from
// here. Which it is, the window's thread sees once all the compositor sent with the entry has
// come in: a round trip after it.
void drag_told(void* data, wl_callback* callback, std::uint32_t)
{
    wl_callback_destroy(callback);
    const auto number = unsigned(reinterpret_cast<std::uintptr_t>(data));
    if (!running) // a drag over the window as it starts: Qt's to follow
        return;
    const wayland_connection::drag_over& drag = running->objects.drag;
    if (drag.number != number || !drag.offer)
        return;
    on_window_thread([number, surface = drag.surface, types = drag.offer->types] {
        own_drag_entered(number, surface, types);
    });
}
const wl_callback_listener drag_told_listener = {drag_told};

void drag_enter(void* data, wl_data_device*, std::uint32_t serial, wl_surface* surface,
                wl_fixed_t x, wl_fixed_t y, wl_data_offer* id)
{
    auto& state = *static_cast<connection_state*>(data);
    wayland_connection::drag_over& drag = state.objects.drag;
    forget(drag.offer);
    forget(std::exchange(state.objects.drop_offer, nullptr));
    drag = {id ? static_cast<selection_offer*>(wl_data_offer_get_user_data(id)) : nullptr,
            drag.number + 1,
            serial,
            surface,
            wl_fixed_to_double(x),
            wl_fixed_to_double(y),
            false};
    if (drag.offer)
        wl_callback_add_listener(wl_display_sync(state.on_queue), &drag_told_listener,
                                 reinterpret_cast<void*>(std::uintptr_t(drag.number)));
}
void drag_leave(void* data, wl_data_device*)
{
    wayland_connection::drag_over& drag = static_cast<connection_state*>(data)->objects.drag;
    if (drag.own)
        on_window_thread([number = drag.number] { own_drag_left(number); });
    forget(std::exchange(drag.offer, nullptr));
    drag.own = false;
}
void drag_motion(void* data, wl_data_device*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    wayland_connection::drag_over& drag = static_cast<connection_state*>(data)->objects.drag;
    drag.x = wl_fixed_to_double(x);
    drag.y = wl_fixed_to_double(y);
    if (drag.own)
        on_window_thread(
            [number = drag.number, at = QPointF(drag.x, drag.y)] { own_drag_moved(number, at); });
}
void drag_drop(void* data, wl_data_device*)
{
    auto& state = *static_cast<connection_state*>(data);
    wayland_connection::drag_over& drag = state.objects.drag;
    if (drag.own)
        on_window_thread(
            [number = drag.number, at = QPointF(drag.x, drag.y)] { own_drag_dropped(number, at); });
    forget(std::exchange(state.objects.drop_offer, std::exchange(drag.offer, nullptr)));
    drag.own = false;
}

void data_selection(void* data, wl_data_device*, wl_data_offer* id)
{
    auto& state = *static_cast<connection_state*>(data);
    ++state.objects.clipboard_heard;
    state.objects.clipboard_heard_after = state.objects.input_count;
    forget(state.objects.clipboard_offer);
    state.objects.clipboard_offer =
        id ? static_cast<selection_offer*>(wl_data_offer_get_user_data(id)) : nullptr;
}
const wl_data_device_listener data_device_listener = {new_data_offer, drag_enter, drag_leave,
                                                      drag_motion,    drag_drop,  data_selection};

void new_primary_offer(void*, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* id)
{
    auto* offer = new selection_offer;
    offer->primary = id;
    zwp_primary_selection_offer_v1_add_listener(id, &primary_offer_listener, offer);
}
void primary_selection(void* data, zwp_primary_selection_device_v1*,
                       zwp_primary_selection_offer_v1* id)
{
    auto& state = *static_cast<connection_state*>(data);
    ++state.objects.primary_heard;
    state.objects.primary_heard_after = state.objects.input_count;
    forget(state.objects.primary_offer);
    state.objects.primary_offer =
        id ? static_cast<selection_offer*>(zwp_primary_selection_offer_v1_get_user_data(id))
           : nullptr;
}
const zwp_primary_selection_device_v1_listener primary_device_listener = {new_primary_offer,
                                                                          primary_selection};

// Dispatches the queue as the other threads that read the connection do: whichever thread reads
// the socket sorts the events into their queues.
void run(connection_state& state)
{
    wl_display* display = state.objects.display;
    for (;;) {
        while (wl_display_prepare_read_queue(display, state.queue) != 0)
            wl_display_dispatch_queue_pending(display, state.queue);
        wl_display_flush(display);
        pollfd sources[2] = {{wl_display_get_fd(display), POLLIN, 0}, {state.wake, POLLIN, 0}};
        poll(sources, 2, -1);
        if (sources[0].revents & POLLIN) {
            if (wl_display_read_events(display) != 0)
                return; // the connection is gone, and the program with it
        } else {
            wl_display_cancel_read(display);
            if (sources[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return;
        }
        wl_display_dispatch_queue_pending(display, state.queue);
        if (sources[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(state.wake, &count, sizeof count);
        }
        std::deque<std::function<void(wayland_connection&)>> calls;
        {
            const std::lock_guard hold(state.lock);
            calls.swap(state.calls);
        }
        for (const auto& call : calls)
            call(state.objects);
    }
}

} // namespace

wayland_connection::input_event wayland_connection::input_at(std::uint32_t time) const
{
    if (inputs.empty())
        return {0, serial, input_count};
    // Virtual keyboards (of programs that type) may send every key at time 0: there, the last.
    if (time == 0)
        return inputs.back();
    // The times wrap round after 49 days: compared by their difference.
    for (auto event = inputs.rbegin(); event != inputs.rend(); ++event)
        if (std::int32_t(event->time - time) <= 0)
            return *event;
    return inputs.back();
}

void wayland_connection::catch_up() const
{
    wl_display_roundtrip_queue(display, running->queue);
}

void wayland_connection::forget_drop()
{
    forget(std::exchange(drop_offer, nullptr));
}

void wayland_connection::take_drag(unsigned number)
{
    if (drag.number != number || !drag.offer)
        return;
    drag.own = true;
    on_window_thread([number, at = QPointF(drag.x, drag.y)] { own_drag_moved(number, at); });
}

void wayland_connection::answer_drag(unsigned number, bool accepted)
{
    if (drag.number != number || !drag.offer || !drag.own)
        return;
    // Any type the offer names: the text is fetched in the type the program likes best.
    wl_data_offer_accept(drag.offer->clipboard, drag.serial,
                         accepted && !drag.offer->types.empty() ? drag.offer->types[0].c_str()
                                                                : nullptr);
}

void start_wayland_connection()
{
    if (running || QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
               : nullptr;
    if (!display)
        return;
    auto* state = new connection_state;
    state->objects.display = display;
    state->queue = wl_display_create_queue(display);
    state->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The registry through a wrapper on the queue: what is bound from it is on the queue too,
    // and Qt's own queue never sees its events.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), state->queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    state->on_queue = wrapper;
    wl_registry_add_listener(registry, &registry_listener, state);
    wl_display_roundtrip_queue(display, state->queue);
    wayland_connection& objects = state->objects;
    if (!state->seat || !objects.data_manager || state->wake < 0) {
        // Qt serves everything, as it does without the program's help.
        wl_registry_destroy(registry);
        wl_proxy_wrapper_destroy(wrapper);
        return;
    }
    wl_seat_add_listener(state->seat, &seat_listener, state);
    objects.data_device = wl_data_device_manager_get_data_device(objects.data_manager, state->seat);
    wl_data_device_add_listener(objects.data_device, &data_device_listener, state);
    if (objects.primary_manager) {
        objects.primary_device = zwp_primary_selection_device_manager_v1_get_device(
            objects.primary_manager, state->seat);
        zwp_primary_selection_device_v1_add_listener(objects.primary_device,
                                                     &primary_device_listener, state);
    }
    wl_display_roundtrip_queue(display, state->queue); // the keyboard and pointer, the selections
    follow_input_times();
    follow_qt_drags();
    running = state;
    std::thread([state] { run(*state); }).detach();
}

bool wayland_connected(bool primary)
{
    return running && (!primary || running->objects.primary_device);
}

bool on_wayland_thread(std::function<void(wayland_connection&)> call)
{
    if (!running)
        return false;
    {
        const std::lock_guard hold(running->lock);
        running->calls.push_back(std::move(call));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(running->wake, &one, sizeof one);
    return true;
}
