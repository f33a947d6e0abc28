"""What a screen reader finds of the running calculator over AT-SPI: a frame named by the
window's title, an editable text of one line named "display" whose text and caret it reads,
and the changes it hears when a button is pressed; with TOLD_ACTIONS, what it is told of the
display's actions goes to that file."""
import os
import sys
import time

import pyatspi
from gi.repository import GLib


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def pump(seconds, done=lambda: False):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end and not done():
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def find_frame():
    end = time.monotonic() + 20
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            for window in app or []:
                if window is not None and window.name == "Simple Calculator":
                    return window
        pump(0.2)
    fail("no window named 'Simple Calculator' on the accessibility bus")


frame = find_frame()
if frame.getRole() != pyatspi.ROLE_FRAME:
    fail("the window is a %s, not a frame" % frame.getRoleName())

children = list(frame)
display = children[0]
if display.name != "display" or display.getRole() != pyatspi.ROLE_TEXT:
    fail("the first child is %r, a %s" % (display.name, display.getRoleName()))
states = display.getState()
if not states.contains(pyatspi.STATE_EDITABLE) or states.contains(pyatspi.STATE_MULTI_LINE):
    fail("the display is not one editable line")
buttons = {child.name: child for child in children[1:]}
if len(buttons) != 16 or any(b.getRole() != pyatspi.ROLE_PUSH_BUTTON for b in buttons.values()):
    fail("the buttons are %s" % sorted(buttons))

heard = []
pyatspi.Registry.registerEventListener(
    lambda event: heard.append((event.type, event.any_data)), "object:text-changed:insert")
for name in ("4", "2"):
    buttons[name].queryAction().doAction(0)
    pump(5, lambda: any(data == name for _, data in heard))
text = display.queryText()
shown = text.getText(0, -1)
if shown != "42" or text.caretOffset != 2:
    fail("the display reads %r with the caret at %d" % (shown, text.caretOffset))
if [data for _, data in heard] != ["4", "2"]:
    fail("heard %r" % heard)
# What the reader is told of the display's actions, for a run in another language to compare.
told = os.environ.get("TOLD_ACTIONS")
if told:
    action = display.queryAction()
    with open(told, "w") as out:
        for i in range(action.nActions):
            print("%s: %s" % (action.getName(i), action.getDescription(i)), file=out)
print("screen reader: a frame, the display as editable text, its text, caret and changes")
