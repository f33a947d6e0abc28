// Keys typed on Wayland with the times a keyboard gives them, for the tests, as wtype types them
// at time 0:
//   timed_keys ARGUMENT...
// with wtype's arguments: -M MODIFIER and -m MODIFIER press and let go of a modifier (ctrl,
// shift, alt), -k NAME types the key of that keysym name, and any other argument its characters.
// Each event carries the milliseconds of the monotonic clock as it is sent. Exits 0 once the
// compositor has taken every key, 2 on an error.
//
// The keyboard is wlroots' virtual keyboard, whose description is not among Debian's protocol
// files: its interfaces are spelled out here.
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// zwp_virtual_keyboard_v1, version 1.
extern const wl_interface keyboard_interface;
// One entry for each argument in the signature "on": the seat is the object passed in, the
// keyboard the object the request creates. libwayland looks up their interfaces here.
const wl_interface* manager_create_types[] = {&wl_seat_interface, &keyboard_interface};
const wl_message manager_requests[] = {
    {"create_virtual_keyboard", "on", manager_create_types},
};
const wl_interface manager_interface = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                        manager_requests, 0, nullptr};
// As long as the longest signature that uses it, "uuuu", since there is one entry per argument.
// None of these arguments is an object, so all stay null.
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr};
const wl_message keyboard_requests[] = {
    {"keymap", "uhu", no_types},
    {"key", "uuu", no_types},
    {"modifiers", "uuuu", no_types},
    {"destroy", "", nullptr},
};
const wl_interface keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 4, keyboard_requests, 0,
                                         nullptr};
// A request's number on the wire is its position in the arrays above, so these must follow any
// change of order there.
constexpr std::uint32_t create_virtual_keyboard = 0, keymap_request = 0, key_request = 1,
                        modifiers_request = 2, destroy_request = 3;

struct client {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

// Runs for each global the compositor announces, while main waits in its first roundtrip. The
// first seat is kept and later ones are ignored.
void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t)
{
    auto& c = *static_cast<client*>(data);
    if (std::string_view(interface) == wl_seat_interface.name && !c.seat)
        c.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::string_view(interface) == manager_interface.name)
        c.manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &manager_interface, 1));
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener = {global, global_remove};

std::uint32_t now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Wayland event times are 32 bits wide: the count wraps to 0 after about 49.7 days of uptime.
    return std::uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// Borrows all three pointers: main creates them and frees them after the last key.
struct typing {
    wl_display* display;
    wl_proxy* keyboard;
    xkb_keymap* keymap;
    // The modifiers now held, one bit per modifier index of the keymap.
    std::uint32_t modifiers = 0;

    void send_modifiers()
    {
        // Each request replaces the whole state: held modifiers first, then latched, locked and
        // layout, which stay 0.
        wl_proxy_marshal(keyboard, modifiers_request, modifiers, 0u, 0u, 0u);
    }
    void key(xkb_keycode_t code, bool shifted)
    {
        // Shift is added only if the keysym needs it and it is not already held, and taken off
        // again after the release. A Shift held by -M also stays in place for unshifted keysyms.
        const std::uint32_t shift = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        const std::uint32_t before = modifiers;
        if (shifted && !(modifiers & shift)) {
            modifiers |= shift;
            send_modifiers();
        }
        for (const std::uint32_t state : {1u, 0u}) {
            // XKB keycodes are 8 above the kernel's, which the protocol carries: XKB 38 goes out
            // as 30. State 1 is the press and 0 the release, each stamped with its own time and
            // waited for.
            wl_proxy_marshal(keyboard, key_request, now_ms(), code - 8, state);
            wl_display_roundtrip(display);
        }
        if (modifiers != before) {
            modifiers = before;
            send_modifiers();
        }
    }
    // The key and level that give the keysym, in the first layout.
    bool type(xkb_keysym_t sym)
    {
        // The lowest keycode that gives the keysym wins, and its plain level is tried before the
        // shifted one. On a US layout "A" is found at level 1 of the key that gives "a" at level
        // 0, so that key is sent with Shift.
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
             code <= xkb_keymap_max_keycode(keymap); ++code)
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
                for (int i = 0; i < count; ++i)
                    if (syms[i] == sym) {
                        key(code, level == 1);
                        return true;
                    }
            }
        return false;
    }
    bool modifier(std::string_view name, bool down)
    {
        const char* xkb_name = name == "ctrl"    ? XKB_MOD_NAME_CTRL
                               : name == "shift" ? XKB_MOD_NAME_SHIFT
                               : name == "alt"   ? XKB_MOD_NAME_ALT
                                                 : nullptr;
        if (!xkb_name)
            return false;
        // With the usual order Shift, Lock, Control, ctrl has index 2 and mask 4. Only the state
        // is sent, with no key event for the modifier itself, and repeating -M or -m leaves the
        // mask unchanged.
        const std::uint32_t mask = 1u << xkb_keymap_mod_get_index(keymap, xkb_name);
        modifiers = down ? modifiers | mask : modifiers & ~mask;
        send_modifiers();
        wl_display_roundtrip(display);
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "timed_keys: no Wayland display\n");
        return 2;
    }
    client c;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &c);
    // The globals have been announced once this returns, so c can be checked.
    wl_display_roundtrip(display);
    if (!c.seat || !c.manager) {
        std::fprintf(stderr, "timed_keys: the compositor has no virtual keyboards\n");
        return 2;
    }
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Empty names leave the choice of layout to xkbcommon's defaults.
    xkb_rule_names names{};
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names,
                                                             XKB_KEYMAP_COMPILE_NO_FLAGS)
                                 : nullptr;
    if (!keymap) {
        std::fprintf(stderr, "timed_keys: no keymap\n");
        return 2;
    }
    // The nullptr holds the place of the new object's id, which libwayland fills in.
    auto* keyboard = static_cast<wl_proxy*>(wl_proxy_marshal_constructor(
        c.manager, create_virtual_keyboard, &keyboard_interface, c.seat, nullptr));
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The terminating NUL is part of the keymap as sent, so it is counted in the size.
    const std::string description = std::string(text) + '\0';
    std::free(text);
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, description.data(), description.size()) != ssize_t(description.size())) {
        std::fprintf(stderr, "timed_keys: the keymap could not be written\n");
        return 2;
    }
    wl_proxy_marshal(keyboard, keymap_request, std::uint32_t(XKB_KEYMAP_FORMAT_TEXT_V1), fd,
                     std::uint32_t(description.size()));
    // libwayland duplicates the descriptor while marshalling, so this copy can be closed at once.
    close(fd);
    // The keymap has to reach the compositor before any key, whose code means nothing without it.
    wl_display_roundtrip(display);

    typing keys{display, keyboard, keymap};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        bool done = true;
        // The option takes the next argument by advancing i, so an error names that argument. A
        // last -M or -m with nothing after it is typed as text.
        if ((argument == "-M" || argument == "-m") && i + 1 < argc) {
            done = keys.modifier(argv[++i], argument == "-M");
        } else if (argument == "-k" && i + 1 < argc) {
            done = keys.type(xkb_keysym_from_name(argv[++i], XKB_KEYSYM_CASE_INSENSITIVE));
        } else {
            for (const char character : argument)
                done = done && keys.type(xkb_utf32_to_keysym(std::uint8_t(character)));
        }
        if (!done) {
            std::fprintf(stderr, "timed_keys: cannot type '%s'\n", argv[i]);
            return 2;
        }
    }
    // The request ends the keyboard in the compositor, while wl_proxy_destroy frees only the
    // client's side. The roundtrip then makes sure all requests were handled before the connection
    // closes.
    wl_proxy_marshal(keyboard, destroy_request);
    wl_proxy_destroy(keyboard);
    wl_display_roundtrip(display);
    wl_proxy_destroy(c.manager);
    wl_seat_destroy(c.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return 0;
}
