"""States the Wayland transfer test waits for.

answers PID: the calculator of that process answers a call on the accessibility bus, which its
window's thread serves: it prints how long the call took, in milliseconds.
holds PID N: the calculator's field has N characters.
active PID: prints "yes" when the calculator's window is the desktop's active one, which has the
keyboard, else "no".
field PID: prints how many characters the field has, and its first and last ones.
stalled PID: the process's standard input is a pipe filled up, nothing taking from it: a reader
that stopped reading, and the program it reads from has more to write.
"""
import fcntl
import os
import struct
import sys
import termios
import time

# Failure bounds only: every state is waited for.
BOUND = 60


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def window_of(pid, end):
    import pyatspi

    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() != pid:
                continue
            for window in app:
                if window is not None and window.name == "Simple Calculator":
                    return window
        time.sleep(0.1)
    fail("process %d shows no window on the accessibility bus" % pid)


def display_of(pid, end):
    return window_of(pid, end)[0]


def active(pid):
    import pyatspi

    window = window_of(pid, time.monotonic() + BOUND)
    print("yes" if window.getState().contains(pyatspi.STATE_ACTIVE) else "no")


def answers(pid):
    display = display_of(pid, time.monotonic() + BOUND)
    start = time.monotonic()
    display.queryText().characterCount
    print(round((time.monotonic() - start) * 1000, 1))


def holds(pid, count):
    end = time.monotonic() + BOUND
    display = display_of(pid, end)
    while time.monotonic() < end:
        held = display.queryText().characterCount
        if held == count:
            return
        time.sleep(0.1)
    fail("the field of process %d has %d characters, not %d" % (pid, held, count))


def field(pid):
    text = display_of(pid, time.monotonic() + 10).queryText()
    count = text.characterCount
    if count <= 40:
        print("the field holds %d characters: '%s'" % (count, text.getText(0, count)))
    else:
        print("the field holds %d characters: '%s...%s'"
              % (count, text.getText(0, 20), text.getText(count - 20, count)))


def stalled(pid):
    # The pipe opened again through /proc: a read end of its own, never read from.
    fd = os.open("/proc/%d/fd/0" % pid, os.O_RDONLY | os.O_NONBLOCK)
    capacity = fcntl.fcntl(fd, 1032)  # F_GETPIPE_SZ
    end = time.monotonic() + BOUND
    while time.monotonic() < end:
        held = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
        if held >= capacity:
            return
        time.sleep(0.05)
    fail("the pipe into process %d holds %d bytes, not %d" % (pid, held, capacity))


{"answers": answers, "active": active, "holds": holds, "field": field, "stalled": stalled}[sys.argv[1]](*map(int, sys.argv[2:]))
