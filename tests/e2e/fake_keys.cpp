// A keyboard for the tests on KWin, through its fake input protocol (KWin has no virtual
// keyboard protocol, so wtype cannot type there):
//   fake_keys
// reads its standard input a line at a time, each line one argument as wtype takes them
// (-k KEY, -M MODIFIER, -m MODIFIER, or a text typed a character at a time), an empty line
// ending a run of keys. Once the compositor has handled a run's keys it prints "typed", and
// releases any modifier still held. The keyboard stays the compositor's one device for the whole
// session: a keyboard that came with each run would change the seat's devices each time.
// Exits 0 at the end of its input, 1 on a key it has no code for, 2 when the compositor does not
// offer the protocol (KWin offers it only to a program its desktop file allows).
#include "fake-input-client-protocol.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <linux/input-event-codes.h>
#include <string>
#include <string_view>
#include <vector>
#include <wayland-client.h>

namespace {

struct key {
    std::string_view name;
    std::uint32_t code;
    bool shifted = false; // on a US keyboard, KWin's own layout unless told another
};

// The keys by wtype's names and the characters of a text, with their Linux codes.
const key keys[] = {
    {"0", KEY_0},
    {"1", KEY_1},
    {"2", KEY_2},
    {"3", KEY_3},
    {"4", KEY_4},
    {"5", KEY_5},
    {"6", KEY_6},
    {"7", KEY_7},
    {"8", KEY_8},
    {"9", KEY_9},
    {"a", KEY_A},
    {"b", KEY_B},
    {"c", KEY_C},
    {"d", KEY_D},
    {"e", KEY_E},
    {"f", KEY_F},
    {"g", KEY_G},
    {"h", KEY_H},
    {"i", KEY_I},
    {"j", KEY_J},
    {"k", KEY_K},
    {"l", KEY_L},
    {"m", KEY_M},
    {"n", KEY_N},
    {"o", KEY_O},
    {"p", KEY_P},
    {"q", KEY_Q},
    {"r", KEY_R},
    {"s", KEY_S},
    {"t", KEY_T},
    {"u", KEY_U},
    {"v", KEY_V},
    {"w", KEY_W},
    {"x", KEY_X},
    {"y", KEY_Y},
    {"z", KEY_Z},
    {" ", KEY_SPACE},
    {"space", KEY_SPACE},
    {"+", KEY_EQUAL, true},
    {"=", KEY_EQUAL},
    {"-", KEY_MINUS},
    {"*", KEY_8, true},
    {"/", KEY_SLASH},
    {"Tab", KEY_TAB},
    {"Return", KEY_ENTER},
    {"Escape", KEY_ESC},
    {"BackSpace", KEY_BACKSPACE},
    {"Delete", KEY_DELETE},
    {"Home", KEY_HOME},
    {"End", KEY_END},
    {"Left", KEY_LEFT},
    {"Right", KEY_RIGHT},
    {"Up", KEY_UP},
    {"Down", KEY_DOWN},
    {"F4", KEY_F4},
};

const key modifiers[] = {
    {"ctrl", KEY_LEFTCTRL},
    {"shift", KEY_LEFTSHIFT},
    {"alt", KEY_LEFTALT},
    {"logo", KEY_LEFTMETA},
};

const key* find(std::string_view name, const auto& table)
{
    for (const key& k : table)
        if (k.name == name)
            return &k;
    return nullptr;
}

struct client {
    org_kde_kwin_fake_input* input = nullptr;
    std::vector<std::uint32_t> held; // the modifiers pressed and not yet released
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version)
{
    auto& c = *static_cast<client*>(data);
    // Version 4 brought the keyboard.
    if (std::string_view(interface) == org_kde_kwin_fake_input_interface.name && version >= 4)
        c.input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener = {global, global_remove};

void stroke(client& c, const key& k)
{
    if (k.shifted)
        org_kde_kwin_fake_input_keyboard_key(c.input, KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(c.input, k.code, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(c.input, k.code, WL_KEYBOARD_KEY_STATE_RELEASED);
    if (k.shifted)
        org_kde_kwin_fake_input_keyboard_key(c.input, KEY_LEFTSHIFT,
                                             WL_KEYBOARD_KEY_STATE_RELEASED);
}

// Sends one run's keys; false, and nothing sent, on a key without a code.
bool type(client& c, const std::vector<std::string>& arguments)
{
    std::vector<std::pair<int, const key*>> run; // 0 press, 1 release, 2 stroke
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if ((argument == "-k" || argument == "-M" || argument == "-m")
            && i + 1 < arguments.size()) {
            const std::string& name = arguments[++i];
            const key* k = argument == "-k" ? find(name, keys) : find(name, modifiers);
            if (!k) {
                std::fprintf(stderr, "fake_keys: no key called %s\n", name.c_str());
                return false;
            }
            run.emplace_back(argument == "-k" ? 2 : argument == "-M" ? 0 : 1, k);
            continue;
        }
        const std::size_t from = argument == "--" && i + 1 < arguments.size() ? 1 : 0;
        const std::string& text = arguments[i += from];
        for (const char character : text) {
            const key* k = find(std::string_view(&character, 1), keys);
            if (!k) {
                std::fprintf(stderr, "fake_keys: no key types '%c'\n", character);
                return false;
            }
            run.emplace_back(2, k);
        }
    }
    for (const auto& [kind, k] : run) {
        if (kind == 2) {
            stroke(c, *k);
        } else if (kind == 0) {
            org_kde_kwin_fake_input_keyboard_key(c.input, k->code, WL_KEYBOARD_KEY_STATE_PRESSED);
            c.held.push_back(k->code);
        } else {
            org_kde_kwin_fake_input_keyboard_key(c.input, k->code, WL_KEYBOARD_KEY_STATE_RELEASED);
            std::erase(c.held, k->code);
        }
    }
    for (const std::uint32_t code : c.held)
        org_kde_kwin_fake_input_keyboard_key(c.input, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    c.held.clear();
    return true;
}

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "fake_keys: no compositor to connect to\n");
        return 2;
    }
    client c;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &c);
    wl_display_roundtrip(display);
    if (!c.input) {
        std::fprintf(stderr, "fake_keys: the compositor offers no fake input with a keyboard\n");
        return 2;
    }
    // KWin takes no fake input from a client that has not said who it is.
    org_kde_kwin_fake_input_authenticate(c.input, "fake_keys", "typing for the tests");
    wl_display_roundtrip(display);
    std::vector<std::string> arguments;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty()) {
            arguments.push_back(line);
            continue;
        }
        if (!type(c, arguments))
            return 1;
        arguments.clear();
        // Past the round trip, the compositor has handled every key sent before it.
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "fake_keys: the compositor's connection broke\n");
            return 2;
        }
        std::printf("typed\n");
        std::fflush(stdout);
    }
    return 0;
}
