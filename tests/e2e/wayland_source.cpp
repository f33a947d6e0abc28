// Another program's text on Wayland, for the tests, as a client of the compositor:
//   wayland_source silent
// offers a text as the clipboard and never writes it. Prints "offered" once the text is the
// clipboard and "asked" at each request for it, whose pipe it holds open, unwritten, until it
// ends. Exits 0 when another program takes the clipboard, 2 on an error.
//   wayland_source serve FILE [WAY...]
// offers the file's text (UTF-8) as the clipboard as "silent" does, and at each request prints
// "asked", then writes the text and closes the pipe, in the ways given:
//   work=SECONDS   first works on the processor that long, as a program that makes its text
//                  slowly does
//   sleep=SECONDS  first sleeps that long
//   part           writes the first half only, and holds the pipe open, unwritten, until it ends
//   once           serves the first request only: a later one's pipe is closed at once
//   latin1         offers the text as STRING alone, as an X11 program does through Xwayland, and
//                  writes it in Latin-1
//   wayland_source read WAY
// asks for the clipboard's text (UTF-8) and reads its first 64 KiB, then prints "read" and, by
// the way given, prints "ended" and exits 0 once the program that writes has closed its end:
//   stall          reads no more meanwhile
//   shut           asks into a socket, not a pipe, and shuts its reading down: a write after
//                  that fails with EPIPE, which no poll foretells; then takes what had come
//   wayland_source drag FILE
// drags the file's text from a window of its own (app id "wayland_source") with a pointer of
// its own. Prints "shown" once the window is, then reads "WIDTH HEIGHT X Y TO_X TO_Y" on its
// standard input: the output's size, a point of its window and the point to drop onto. It
// presses there, drags, and lets go once the window under the pointer accepts the text. At the
// request for the text it prints "asked" and writes a byte every tenth of a second until a line
// "go" comes on its standard input, then the rest; it prints "dropped" when the drop is done and
// exits 0, or 1 when the drag is cancelled.
//   Where the compositor has no virtual pointer (mutter), the seat's own pointer is moved from
// outside, and the window fills the screen, so that a point anywhere is on it: the source
// prints "pointer" once the seat has a pointer (it may have one only from the first motion on)
// and the source's own is made, "at X Y" at each place the pointer takes on its window, and
// starts the drag at the press of the left button; then its window goes, showing what lies
// below, while the drag goes on. It prints "dragging" then, and "accepted" once the window
// under the pointer accepts the text, to let go there; then as above.
//
// The clipboard is set through wlroots' data control protocol, as wl-copy sets it: that needs no
// window and no press. The pointer is wlroots' virtual pointer, as a headless compositor has
// none, or on KWin, which has no virtual pointer, KWin's fake input. Neither description is among Debian's protocol files, so their interfaces are spelled
// out here.
#include "xdg-shell-client-protocol.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

namespace {

// zwlr_data_control_v1, version 1: the manager, the device, the source and the offer.
extern const wl_interface control_manager_interface;
extern const wl_interface control_device_interface;
extern const wl_interface control_source_interface;
extern const wl_interface control_offer_interface;

const wl_interface* manager_create_source_types[] = {&control_source_interface};
const wl_interface* manager_get_device_types[] = {&control_device_interface, &wl_seat_interface};
const wl_message manager_requests[] = {
    {"create_data_source", "n", manager_create_source_types},
    {"get_data_device", "no", manager_get_device_types},
    {"destroy", "", nullptr},
};
const wl_interface control_manager_interface = {
    "zwlr_data_control_manager_v1", 1, 3, manager_requests, 0, nullptr};

const wl_interface* device_set_selection_types[] = {&control_source_interface};
const wl_interface* device_offer_types[] = {&control_offer_interface};
const wl_interface* device_selection_types[] = {&control_offer_interface};
const wl_message device_requests[] = {
    {"set_selection", "?o", device_set_selection_types},
    {"destroy", "", nullptr},
};
const wl_message device_events[] = {
    {"data_offer", "n", device_offer_types},
    {"selection", "?o", device_selection_types},
    {"finished", "", nullptr},
};
const wl_interface control_device_interface = {
    "zwlr_data_control_device_v1", 1, 2, device_requests, 3, device_events};

const wl_interface* no_types[] = {nullptr, nullptr};
const wl_message source_requests[] = {
    {"offer", "s", no_types},
    {"destroy", "", nullptr},
};
const wl_message source_events[] = {
    {"send", "sh", no_types},
    {"cancelled", "", nullptr},
};
const wl_interface control_source_interface = {
    "zwlr_data_control_source_v1", 1, 2, source_requests, 2, source_events};

const wl_message offer_requests[] = {
    {"receive", "sh", no_types},
    {"destroy", "", nullptr},
};
const wl_message offer_events[] = {
    {"offer", "s", no_types},
};
const wl_interface control_offer_interface = {
    "zwlr_data_control_offer_v1", 1, 2, offer_requests, 1, offer_events};

// zwlr_virtual_pointer_v1, version 1: the requests used here come first.
extern const wl_interface virtual_pointer_interface;
const wl_interface* pointer_manager_create_types[] = {&wl_seat_interface,
                                                      &virtual_pointer_interface};
const wl_message pointer_manager_requests[] = {
    {"create_virtual_pointer", "?on", pointer_manager_create_types},
    {"destroy", "", nullptr},
};
const wl_interface pointer_manager_interface = {"zwlr_virtual_pointer_manager_v1", 1, 2,
                                                pointer_manager_requests,          0, nullptr};
const wl_interface* no_pointer_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_message virtual_pointer_requests[] = {
    {"motion", "uff", no_pointer_types},
    {"motion_absolute", "uuuuu", no_pointer_types},
    {"button", "uuu", no_pointer_types},
    {"axis", "uuf", no_pointer_types},
    {"frame", "", nullptr},
    {"axis_source", "u", no_pointer_types},
    {"axis_stop", "uu", no_pointer_types},
    {"axis_discrete", "uufi", no_pointer_types},
    {"destroy", "", nullptr},
};
const wl_interface virtual_pointer_interface = {"zwlr_virtual_pointer_v1", 1, 9,
                                                virtual_pointer_requests,  0, nullptr};

// org_kde_kwin_fake_input, version 3: the requests up to the absolute motion.
const wl_message fake_input_requests[] = {
    {"authenticate", "ss", no_pointer_types}, {"pointer_motion", "ff", no_pointer_types},
    {"button", "uu", no_pointer_types},       {"axis", "uf", no_pointer_types},
    {"touch_down", "2uff", no_pointer_types}, {"touch_motion", "2uff", no_pointer_types},
    {"touch_up", "2u", no_pointer_types},     {"touch_cancel", "2", no_pointer_types},
    {"touch_frame", "2", no_pointer_types},   {"pointer_motion_absolute", "3ff", no_pointer_types},
};
const wl_interface fake_input_interface = {"org_kde_kwin_fake_input", 3, 10,
                                           fake_input_requests,       0, nullptr};
constexpr std::uint32_t fake_authenticate = 0, fake_button = 2, fake_motion_absolute = 9;

constexpr std::uint32_t create_data_source = 0, get_data_device = 1, set_selection = 0,
                        source_offer = 0, offer_receive = 0, create_virtual_pointer = 0,
                        motion_absolute = 1, pointer_button = 2, pointer_frame = 4;

constexpr std::array offered_types = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                      "STRING", "TEXT"};

struct listener_of_source {
    void (*send)(void*, wl_proxy*, const char*, std::int32_t);
    void (*cancelled)(void*, wl_proxy*);
};

struct listener_of_device {
    void (*data_offer)(void*, wl_proxy*, wl_proxy*);
    void (*selection)(void*, wl_proxy*, wl_proxy*);
    void (*finished)(void*, wl_proxy*);
};

struct client {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr; // data control
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_data_device_manager* data_manager = nullptr;
    wl_proxy* pointer_manager = nullptr;
    wl_proxy* fake_input = nullptr; // KWin's, offered to a program its desktop file allows
    std::vector<int> held; // the pipes asked for, never written
    bool done = false;
    // What "serve" writes, and how.
    bool serving = false;
    std::string text_served;
    double work_seconds = 0;
    unsigned sleep_ms = 0;
    bool part = false;
    bool once = false;
    bool latin1 = false;
    int requests = 0;
    // What "read" reads: the clipboard's offer, once the compositor has told of it.
    wl_proxy* selection = nullptr;
    bool selection_told = false;

    // The drag's state.
    bool configured = false;
    std::int32_t width = 0, height = 0; // as the compositor asks, 0 for the window's own
    bool has_pointer = false;
    bool entered = false;
    std::uint32_t pressed = 0; // the serial of the press on the window
    bool accepted = false;
    bool cancelled = false;
    std::string text;
};

void capabilities(void* data, wl_seat*, std::uint32_t caps)
{
    static_cast<client*>(data)->has_pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
}
const wl_seat_listener seat_listener = [] {
    wl_seat_listener events{};
    events.capabilities = capabilities;
    return events;
}();

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version)
{
    auto& c = *static_cast<client*>(data);
    if (std::string_view(interface) == wl_seat_interface.name && !c.seat) {
        c.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(c.seat, &seat_listener, &c);
    }
    else if (std::string_view(interface) == control_manager_interface.name)
        c.manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &control_manager_interface, 1));
    else if (std::string_view(interface) == wl_compositor_interface.name)
        c.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::string_view(interface) == wl_shm_interface.name)
        c.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::string_view(interface) == xdg_wm_base_interface.name)
        c.shell =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (std::string_view(interface) == wl_data_device_manager_interface.name)
        c.data_manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, 3));
    else if (std::string_view(interface) == pointer_manager_interface.name)
        c.pointer_manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &pointer_manager_interface, 1));
    else if (std::string_view(interface) == fake_input_interface.name && version >= 3)
        c.fake_input =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &fake_input_interface, 3));
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener = {global, global_remove};

// Processor time spent, as a program at work spends it.
void work_for(double seconds)
{
    const std::clock_t end = std::clock() + std::clock_t(seconds * CLOCKS_PER_SEC);
    volatile unsigned long spin = 0;
    while (std::clock() < end)
        for (int i = 0; i < 100000; ++i)
            spin = spin + 1;
}

// UTF-8 as Latin-1, for the characters Latin-1 has.
std::string to_latin1(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            bytes += char(c);
        } else if ((c & 0xe0) == 0xc0 && i + 1 < text.size()) {
            bytes += char(((c & 0x1f) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3f));
        }
    }
    return bytes;
}

void write_all(int fd, const std::string& bytes)
{
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            return;
        written += std::size_t(n);
    }
}

void send(void* data, wl_proxy*, const char*, std::int32_t fd)
{
    auto& c = *static_cast<client*>(data);
    std::printf("asked\n");
    std::fflush(stdout);
    if (!c.serving || (c.once && c.requests > 0)) {
        if (c.serving)
            close(fd);
        else
            c.held.push_back(fd);
        ++c.requests;
        return;
    }
    ++c.requests;
    work_for(c.work_seconds);
    if (c.sleep_ms)
        poll(nullptr, 0, int(c.sleep_ms));
    const std::string bytes = c.latin1 ? to_latin1(c.text_served) : c.text_served;
    if (c.part) {
        write_all(fd, bytes.substr(0, bytes.size() / 2));
        c.held.push_back(fd);
        return;
    }
    write_all(fd, bytes);
    close(fd);
}
void cancelled(void* data, wl_proxy*)
{
    static_cast<client*>(data)->done = true;
}
const listener_of_source source_listener = {send, cancelled};

int silent(wl_display* display, client& c)
{
    wl_proxy* source = wl_proxy_marshal_constructor(c.manager, create_data_source,
                                                    &control_source_interface, nullptr);
    wl_proxy_add_listener(
        source,
        reinterpret_cast<void (**)(void)>(const_cast<listener_of_source*>(&source_listener)), &c);
    if (c.latin1)
        wl_proxy_marshal(source, source_offer, "STRING");
    else
        for (const char* type : offered_types)
            wl_proxy_marshal(source, source_offer, type);
    wl_proxy* device = wl_proxy_marshal_constructor(c.manager, get_data_device,
                                                    &control_device_interface, nullptr, c.seat);
    wl_proxy_marshal(device, set_selection, source);
    if (wl_display_roundtrip(display) < 0)
        return 2;
    std::printf("offered\n");
    std::fflush(stdout);
    while (!c.done)
        if (wl_display_dispatch(display) < 0)
            return 2;
    return 0;
}

bool dispatch_until(wl_display* display, const bool& state)
{
    while (!state)
        if (wl_display_dispatch(display) < 0)
            return false;
    return true;
}

// The clipboard read by another program, which stops reading after its first 64 KiB.
void device_data_offer(void*, wl_proxy*, wl_proxy*) {}
void device_selection(void* data, wl_proxy*, wl_proxy* offer)
{
    auto& c = *static_cast<client*>(data);
    c.selection = offer;
    c.selection_told = true;
}
void device_finished(void*, wl_proxy*) {}
const listener_of_device device_listener = {device_data_offer, device_selection, device_finished};

int read_selection(wl_display* display, client& c, bool shut)
{
    wl_proxy* device = wl_proxy_marshal_constructor(c.manager, get_data_device,
                                                    &control_device_interface, nullptr, c.seat);
    wl_proxy_add_listener(
        device,
        reinterpret_cast<void (**)(void)>(const_cast<listener_of_device*>(&device_listener)), &c);
    if (!dispatch_until(display, c.selection_told) || !c.selection) {
        std::fprintf(stderr, "wayland_source: the clipboard is empty\n");
        return 2;
    }
    int ends[2];
    if ((shut ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) : pipe2(ends, O_CLOEXEC))
        != 0)
        return 2;
    wl_proxy_marshal(c.selection, offer_receive, "text/plain;charset=utf-8", ends[1]);
    wl_display_flush(display);
    close(ends[1]);
    std::array<char, 4096> piece;
    for (std::size_t got = 0; got < 64 * 1024;) {
        const ssize_t n = read(ends[0], piece.data(), piece.size());
        if (n <= 0) {
            std::fprintf(stderr, "wayland_source: the text ended after %zu bytes\n", got);
            return 2;
        }
        got += std::size_t(n);
    }
    std::printf("read\n");
    std::fflush(stdout);
    if (shut) {
        shutdown(ends[0], SHUT_RD);
        while (read(ends[0], piece.data(), piece.size()) > 0) {
        }
    }
    // The writer's end closed: a pipe's reader hears it without reading what is left, and so
    // does a socket's once the writer's end is gone, not just shut.
    for (;;) {
        pollfd end{ends[0], 0, 0};
        if (poll(&end, 1, -1) > 0 && (end.revents & POLLHUP))
            break;
    }
    std::printf("ended\n");
    std::fflush(stdout);
    return 0;
}

// The drag: its window, its pointer, its source.
void ping(void*, xdg_wm_base* shell, std::uint32_t serial)
{
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener shell_listener = {ping};

void surface_configure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<client*>(data)->configured = true;
}
const xdg_surface_listener surface_listener = {surface_configure};

void toplevel_configure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                        wl_array*)
{
    auto& c = *static_cast<client*>(data);
    c.width = width;
    c.height = height;
}
void toplevel_close(void*, xdg_toplevel*) {}
const xdg_toplevel_listener toplevel_listener = [] {
    xdg_toplevel_listener events{};
    events.configure = toplevel_configure;
    events.close = toplevel_close;
    return events;
}();

// Where the pointer is on the window, said when it is moved from outside.
void pointer_at(const client& c, wl_fixed_t x, wl_fixed_t y)
{
    if (c.pointer_manager || c.fake_input)
        return;
    std::printf("at %ld %ld\n", std::lround(wl_fixed_to_double(x)),
                std::lround(wl_fixed_to_double(y)));
    std::fflush(stdout);
}
void pointer_enter(void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y)
{
    auto& c = *static_cast<client*>(data);
    c.entered = true;
    pointer_at(c, x, y);
}
void pointer_leave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void pointer_motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    pointer_at(*static_cast<client*>(data), x, y);
}
void pointer_button_event(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t,
                          std::uint32_t, std::uint32_t state)
{
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
        static_cast<client*>(data)->pressed = serial;
}
void pointer_axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
const wl_pointer_listener pointer_listener = [] {
    wl_pointer_listener events{};
    events.enter = pointer_enter;
    events.leave = pointer_leave;
    events.motion = pointer_motion;
    events.button = pointer_button_event;
    events.axis = pointer_axis;
    return events;
}();

// The text written a byte at a time until "go" comes on standard input, then the rest.
void write_trickling(const std::string& text, int fd)
{
    std::size_t sent = 0;
    bool go = false;
    std::string line;
    while (sent < text.size()) {
        if (!go) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 100) > 0) {
                char c = 0;
                while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
                    line += c;
                go = line == "go";
                line.clear();
            }
        }
        const ssize_t written = write(fd, text.data() + sent, go ? text.size() - sent : 1);
        if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
            // mutter hands the pipe on without blocking: room is waited for.
            pollfd room{fd, POLLOUT, 0};
            poll(&room, 1, -1);
            continue;
        }
        if (written <= 0)
            break;
        sent += std::size_t(written);
    }
    close(fd);
}

void source_target(void* data, wl_data_source*, const char* type)
{
    // KWin names no target with an empty type, not a null one.
    static_cast<client*>(data)->accepted = type && *type;
}
void source_send(void* data, wl_data_source*, const char*, std::int32_t fd)
{
    std::printf("asked\n");
    std::fflush(stdout);
    write_trickling(static_cast<client*>(data)->text, fd);
}
void source_cancelled(void* data, wl_data_source*)
{
    // The compositor may let the source go once the drop is finished, as its end.
    auto& c = *static_cast<client*>(data);
    c.cancelled = !c.done;
    c.done = true;
}
void source_drop_performed(void*, wl_data_source*) {}
void source_finished(void* data, wl_data_source*)
{

    static_cast<client*>(data)->done = true;
}
void source_action(void*, wl_data_source*, std::uint32_t) {}
const wl_data_source_listener drag_source_listener = {source_target,    source_send,
                                                      source_cancelled, source_drop_performed,
                                                      source_finished,  source_action};

// A white buffer for the window: it is mapped once it has one.
wl_buffer* white_buffer(wl_shm* shm, int width, int height)
{
    const int stride = width * 4, size = stride * height;
    const int fd = memfd_create("wayland_source", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return nullptr;
    void* pixels = mmap(nullptr, std::size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        return nullptr;
    std::memset(pixels, 0xff, std::size_t(size));
    munmap(pixels, std::size_t(size));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// The drag's own pointer: wlroots' virtual pointer, or KWin's fake input.
struct moving_pointer {
    wl_proxy* virtual_pointer = nullptr;
    wl_proxy* fake_input = nullptr;
    std::uint32_t width = 0, height = 0; // the output's, for the virtual pointer

    void to(std::uint32_t x, std::uint32_t y) const
    {
        if (fake_input) {
            wl_proxy_marshal(fake_input, fake_motion_absolute, wl_fixed_from_int(int(x)),
                             wl_fixed_from_int(int(y)));
            return;
        }
        wl_proxy_marshal(virtual_pointer, motion_absolute, 0u, x, y, width, height);
        wl_proxy_marshal(virtual_pointer, pointer_frame);
    }
    void button(std::uint32_t state) const
    {
        if (fake_input) {
            wl_proxy_marshal(fake_input, fake_button, std::uint32_t(BTN_LEFT), state);
            return;
        }
        wl_proxy_marshal(virtual_pointer, pointer_button, 0u, std::uint32_t(BTN_LEFT), state);
        wl_proxy_marshal(virtual_pointer, pointer_frame);
    }
};

// The drag's source, offering the text, and the drag started from the press on the window.
wl_data_source* start_drag(client& c, wl_data_device* device, wl_surface* surface)
{
    wl_data_source* source = wl_data_device_manager_create_data_source(c.data_manager);
    wl_data_source_add_listener(source, &drag_source_listener, &c);
    for (const char* type : offered_types)
        wl_data_source_offer(source, type);
    wl_data_source_set_actions(source, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
    wl_data_device_start_drag(device, source, surface, nullptr, c.pressed);
    return source;
}

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The drag with the seat's pointer, moved from outside, from a window on the whole screen.
int drag_with_seat_pointer(wl_display* display, client& c, wl_surface* surface)
{
    wl_data_device* device = wl_data_device_manager_get_data_device(c.data_manager, c.seat);
    if (wl_display_roundtrip(display) < 0)
        return 2;
    say("shown");
    // The seat may have a pointer only once the first motion has come.
    if (!dispatch_until(display, c.has_pointer))
        return 2;
    wl_pointer* pointer = wl_seat_get_pointer(c.seat);
    wl_pointer_add_listener(pointer, &pointer_listener, &c);
    // A compositor may tell a pointer made over the window nothing until the next motion.
    if (wl_display_roundtrip(display) < 0)
        return 2;
    say("pointer");
    while (c.pressed == 0)
        if (wl_display_dispatch(display) < 0)
            return 2;
    start_drag(c, device, surface);
    wl_surface_attach(surface, nullptr, 0, 0);
    wl_surface_commit(surface);
    if (wl_display_roundtrip(display) < 0)
        return 2;
    say("dragging");
    while (!c.accepted && !c.cancelled)
        if (wl_display_dispatch(display) < 0)
            return 2;
    if (c.accepted)
        say("accepted");
    if (!dispatch_until(display, c.done))
        return 2;
    say(c.cancelled ? "cancelled" : "dropped");
    return c.cancelled ? 1 : 0;
}

int drag(wl_display* display, client& c, const char* file)
{
    std::ifstream in(file, std::ios::binary);
    c.text.assign(std::istreambuf_iterator<char>(in), {});
    if (!in || c.text.empty() || !c.compositor || !c.shm || !c.shell || !c.data_manager) {
        std::fprintf(stderr,
                     "wayland_source: no text, or the compositor lacks what a drag needs\n");
        return 2;
    }
    xdg_wm_base_add_listener(c.shell, &shell_listener, &c);
    wl_surface* surface = wl_compositor_create_surface(c.compositor);
    xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(c.shell, surface);
    xdg_surface_add_listener(shell_surface, &surface_listener, &c);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, &c);
    xdg_toplevel_set_app_id(toplevel, "wayland_source");
    xdg_toplevel_set_title(toplevel, "wayland_source");
    const bool whole_screen = !c.pointer_manager && !c.fake_input;
    if (whole_screen)
        xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(surface);
    if (!dispatch_until(display, c.configured))
        return 2;
    const bool sized = whole_screen && c.width > 0 && c.height > 0;
    wl_buffer* buffer = white_buffer(c.shm, sized ? c.width : 100, sized ? c.height : 100);
    if (!buffer)
        return 2;
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_commit(surface);
    if (whole_screen)
        return drag_with_seat_pointer(display, c, surface);
    // The seat has a pointer once the pointer of the client's own is made, if not before.
    moving_pointer moving;
    if (c.pointer_manager) {
        moving.virtual_pointer = static_cast<wl_proxy*>(
            wl_proxy_marshal_constructor(c.pointer_manager, create_virtual_pointer,
                                         &virtual_pointer_interface, c.seat, nullptr));
    } else {
        // KWin takes no fake input from a client that has not said who it is.
        moving.fake_input = c.fake_input;
        wl_proxy_marshal(c.fake_input, fake_authenticate, "wayland_source", "dragging a text");
    }
    if (!dispatch_until(display, c.has_pointer))
        return 2;
    wl_pointer* pointer = wl_seat_get_pointer(c.seat);
    wl_pointer_add_listener(pointer, &pointer_listener, &c);
    wl_data_device* device = wl_data_device_manager_get_data_device(c.data_manager, c.seat);
    if (wl_display_roundtrip(display) < 0)
        return 2;
    std::printf("shown\n");
    std::fflush(stdout);

    std::uint32_t width = 0, height = 0, x = 0, y = 0, to_x = 0, to_y = 0;
    if (std::scanf("%u %u %u %u %u %u", &width, &height, &x, &y, &to_x, &to_y) != 6) {
        std::fprintf(stderr, "wayland_source: no points to drag between\n");
        return 2;
    }
    // The rest of that line, so that "go" comes alone.
    for (int ch = 0; ch != '\n' && ch != EOF;)
        ch = std::getchar();
    moving.width = width;
    moving.height = height;
    moving.to(x, y);
    if (!dispatch_until(display, c.entered))
        return 2;
    moving.button(WL_POINTER_BUTTON_STATE_PRESSED);
    while (c.pressed == 0)
        if (wl_display_dispatch(display) < 0)
            return 2;
    start_drag(c, device, surface);
    wl_display_roundtrip(display);
    // Through the middle to the point, as a hand moves: each step is a motion the window sees.
    moving.to((x + to_x) / 2, (y + to_y) / 2);
    wl_display_roundtrip(display);
    moving.to(to_x, to_y);
    while (!c.accepted && !c.cancelled)
        if (wl_display_dispatch(display) < 0)
            return 2;
    moving.button(WL_POINTER_BUTTON_STATE_RELEASED);
    if (!dispatch_until(display, c.done))
        return 2;
    std::printf(c.cancelled ? "cancelled\n" : "dropped\n");
    std::fflush(stdout);
    return c.cancelled ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool serving = argc >= 3 && std::string_view(argv[1]) == "serve";
    const bool silent_source = serving || (argc == 2 && std::string_view(argv[1]) == "silent");
    const bool reading =
        argc == 3 && std::string_view(argv[1]) == "read"
        && (std::string_view(argv[2]) == "stall" || std::string_view(argv[2]) == "shut");
    if (!silent_source && !reading && !(argc == 3 && std::string_view(argv[1]) == "drag")) {
        std::fprintf(stderr, "usage: wayland_source silent | wayland_source serve FILE [WAY...]"
                             " | wayland_source read stall|shut | wayland_source drag FILE\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_source: no compositor to connect to\n");
        return 2;
    }
    client c;
    if (serving) {
        c.serving = true;
        std::ifstream file(argv[2], std::ios::binary);
        c.text_served.assign(std::istreambuf_iterator<char>(file), {});
        for (int i = 3; i < argc; ++i) {
            const std::string_view way = argv[i];
            if (way.substr(0, 5) == "work=")
                c.work_seconds = std::atof(argv[i] + 5);
            else if (way.substr(0, 6) == "sleep=")
                c.sleep_ms = unsigned(std::atof(argv[i] + 6) * 1000);
            else if (way == "part")
                c.part = true;
            else if (way == "once")
                c.once = true;
            else if (way == "latin1")
                c.latin1 = true;
            else {
                std::fprintf(stderr, "wayland_source: no way to serve called %s\n", argv[i]);
                return 2;
            }
        }
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &c);
    wl_display_roundtrip(display);
    if (!c.seat || ((silent_source || reading) && !c.manager)) {
        std::fprintf(stderr, "wayland_source: the compositor has no seat or no data control\n");
        return 2;
    }
    if (reading)
        return read_selection(display, c, std::string_view(argv[2]) == "shut");
    return silent_source ? silent(display, c) : drag(display, c, argv[2]);
}
