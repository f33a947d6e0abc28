// The program's own protocol objects on Qt's Wayland connection, on an event queue of their own
// that a thread of their own dispatches: the clipboard and primary selection devices for the
// seat, and the seat's keyboard and pointer for the serial of the user's last press. The data
// device is told of drags too.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct wl_data_device;
struct wl_data_device_manager;
struct wl_data_offer;
struct wl_display;
struct wl_surface;
struct zwp_primary_selection_device_manager_v1;
struct zwp_primary_selection_device_v1;
struct zwp_primary_selection_offer_v1;

// What another program offers as a selection, as the devices last heard of it.
struct selection_offer {
    wl_data_offer* clipboard = nullptr;
    zwp_primary_selection_offer_v1* primary = nullptr;
    std::vector<std::string> types;
};

struct wayland_connection {
    wl_display* display = nullptr;
    wl_data_device_manager* data_manager = nullptr;
    zwp_primary_selection_device_manager_v1* primary_manager =
        nullptr; // where the compositor has it
    wl_data_device* data_device = nullptr;
    zwp_primary_selection_device_v1* primary_device = nullptr;
    unsigned serial = 0;  // of the user's last key, button or touch, or of the keyboard's entry
    bool focused = false; // whether the window has the keyboard
    // The user's input events, counted, and the last of them with their times and serials, oldest
    // first.
    struct input_event {
        std::uint32_t time;
        unsigned serial;
        unsigned long count; // how many came before it
    };
    unsigned long input_count = 0;
    std::deque<input_event> inputs;
    // Calls made once the window's next input event comes, with it.
    std::vector<std::function<void(wayland_connection&, input_event)>> awaiting_input;

    // How many selections the devices have heard of: the compositor tells the window with the
    // keyboard of each, its own too.
    unsigned clipboard_heard = 0;
    unsigned primary_heard = 0;
    // How many input events had come when the devices last heard of a selection.
    unsigned long clipboard_heard_after = 0;
    unsigned long primary_heard_after = 0;

    // The selections other programs (or this one) offer now; null when none.
    selection_offer* clipboard_offer = nullptr;
    selection_offer* primary_offer = nullptr;
    // What the last drag dropped onto the window offered, until it is fetched or the next drag
    // comes; null when none.
    selection_offer* drop_offer = nullptr;
    // The drag over the window as this device is told of it: its offer is null when there is
    // none.
    struct drag_over {
        selection_offer* offer = nullptr;
        unsigned number = 0;           // counts the drags that entered
        std::uint32_t serial = 0;      // of the entry
        wl_surface* surface = nullptr; // the one it entered
        double x = 0, y = 0;           // the last point, on that surface
        bool own = false; // the window's thread hands it to Qt: Qt's device is not told
    } drag;

    // The count heard of and the offer now, of the primary selection or else the clipboard.
    unsigned heard(bool primary) const { return primary ? primary_heard : clipboard_heard; }
    const selection_offer* offer(bool primary) const
    {
        return primary ? primary_offer : clipboard_offer;
    }

    unsigned long heard_after(bool primary) const
    {
        return primary ? primary_heard_after : clipboard_heard_after;
    }

    // The user's last input event at the time given (the compositor's, in milliseconds), the
    // press that asked for what the window's thread does then: the last one where the time is
    // unknown (0) or older than those kept. Its serial is the last serial (of the keyboard's
    // entry, say) where there is none.
    input_event input_at(std::uint32_t time) const;

    // Brings the events in that the compositor sent before this call: a press the window's
    // thread has just seen is then known here too.
    void catch_up() const;
    // The drop's offer let go, once its text has been asked for.
    void forget_drop();
    // The drag of that number followed here for the window's thread, from its last point on.
    void take_drag(unsigned number);
    // The window's answer to the drag of that number at its last point: whether it takes the text.
    void answer_drag(unsigned number, bool accepted);
};

// Starts the connection's thread where the window is on Wayland: called on the window's thread
// once the window exists, before the user can press anything. Does nothing elsewhere.
void start_wayland_connection();

// Runs the call on the connection's thread, where alone its objects are used. False where there
// is no connection (not on Wayland, or the compositor lacks the clipboard protocol).
bool on_wayland_thread(std::function<void(wayland_connection&)> call);

// Whether there is a connection for the clipboard, or the primary selection: the window is on
// Wayland and the compositor has the protocol for it.
bool wayland_connected(bool primary);
