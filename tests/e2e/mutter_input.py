"""The keyboard and pointer of the mutter tests: one session of mutter's RemoteDesktop D-Bus API,
kept for the whole test (mutter ends a session when the client that made it leaves the bus).

Reads one request a line on standard input, its words separated by tabs, and answers each with
a line "done" on standard output once mutter has taken all its events, or "error: WHY":
  keys ARGUMENT...   keys typed as wtype takes them: -k KEY (a key's name), -M/-m MODIFIER
                     (ctrl, shift, alt, logo) pressed and let go, any other word typed as text
  move DX DY         the pointer moved by that much (mutter keeps it on the monitor)
  press / release    the pointer's left button
It prints "ready" first, once the session's keyboard is there: the first key of a session adds
its virtual keyboard and reaches no client, so that first key is a Shift of its own.
"""
import ctypes
import sys
import time

from gi.repository import Gio, GLib

BUS_NAME = "org.gnome.Mutter.RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "logo": "Super_L"}
BTN_LEFT = 0x110

xkb = ctypes.CDLL("libxkbcommon.so.0")
xkb.xkb_keysym_from_name.restype = ctypes.c_uint32
xkb.xkb_keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]
xkb.xkb_utf32_to_keysym.restype = ctypes.c_uint32
xkb.xkb_utf32_to_keysym.argtypes = [ctypes.c_uint32]

bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, interface, method, arguments=None):
    return bus.call_sync(BUS_NAME, path, interface, method, arguments, None,
                         Gio.DBusCallFlags.NONE, -1, None)


def keysym(name):
    sym = xkb.xkb_keysym_from_name(name.encode(), 0)
    if sym == 0:
        raise ValueError("no key is named " + name)
    return sym


def key(sym, pressed):
    call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, pressed)))


def tap(sym):
    key(sym, True)
    key(sym, False)


def keys(arguments):
    words = iter(arguments)
    for word in words:
        if word == "-k":
            tap(keysym(next(words)))
        elif word in ("-M", "-m"):
            key(keysym(MODIFIERS[next(words)]), word == "-M")
        else:
            for character in word:
                tap(xkb.xkb_utf32_to_keysym(ord(character)))


def request(words):
    if words[0] == "keys":
        keys(words[1:])
    elif words[0] == "move":
        call(session, SESSION, "NotifyPointerMotionRelative",
             GLib.Variant("(dd)", (float(words[1]), float(words[2]))))
    elif words[0] in ("press", "release"):
        call(session, SESSION, "NotifyPointerButton",
             GLib.Variant("(ib)", (BTN_LEFT, words[0] == "press")))
    else:
        raise ValueError("no request " + words[0])


# mutter owns its name on the bus a moment after its Wayland socket is there: a minute's bound,
# for a hang alone.
end = time.monotonic() + 60
while True:
    try:
        session = call("/org/gnome/Mutter/RemoteDesktop", BUS_NAME, "CreateSession").unpack()[0]
        break
    except GLib.Error as error:
        if time.monotonic() > end:
            sys.exit("no RemoteDesktop session: " + error.message)
        time.sleep(0.1)
call(session, SESSION, "Start")
tap(keysym("Shift_L"))
print("ready", flush=True)

for line in sys.stdin:
    try:
        request(line.rstrip("\n").split("\t"))
        print("done", flush=True)
    except (GLib.Error, ValueError, KeyError, StopIteration, IndexError) as error:
        print("error: %s" % (getattr(error, "message", None) or repr(error)), flush=True)
