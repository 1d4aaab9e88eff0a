#!/usr/bin/python3
# The window's native dialogs as the accessibility tree shows them, for the window tests; run with
# Debian's python3 (it needs python3-gi and the AT-SPI typelib) on the session bus the program uses.
#   gtk_dialogs.py show            every open dialog of the program as JSON: title, role, buttons,
#                                  editable texts, checked toggles and combo boxes
#   gtk_dialogs.py press NAME      activates the button NAME in the newest dialog that has one
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

PROGRAM = "penvara"
DIALOG_ROLES = {Atspi.Role.DIALOG, Atspi.Role.ALERT, Atspi.Role.FILE_CHOOSER}


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def dialogs():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app.get_name() == PROGRAM:
            return [w for w in children(app) if w.get_role() in DIALOG_ROLES]
    return []


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def describe(window):
    found = {"title": window.get_name(), "role": window.get_role_name(), "buttons": [], "texts": [],
             "checked": [], "combos": [], "labels": []}
    for node in walk(window):
        if not showing(node):
            continue
        role, states = node.get_role(), node.get_state_set()
        if role == Atspi.Role.PUSH_BUTTON:
            found["buttons"].append(node.get_name())
        elif role == Atspi.Role.TOGGLE_BUTTON and states.contains(Atspi.StateType.CHECKED):
            found["checked"].append(node.get_name())
        elif role == Atspi.Role.COMBO_BOX:
            found["combos"].append(node.get_name())
        elif role == Atspi.Role.LABEL:
            found["labels"].append(node.get_name())
        elif role == Atspi.Role.TEXT and states.contains(Atspi.StateType.EDITABLE):
            text = node.get_text_iface()
            found["texts"].append(text.get_text(0, text.get_character_count()) if text else "")
    return found


def press(name):
    for window in reversed(dialogs()):
        for node in walk(window):
            if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == name and showing(node):
                node.do_action(0)
                return True
    return False


def main(argv):
    if argv[1:2] == ["show"]:
        print(json.dumps([describe(w) for w in dialogs()], ensure_ascii=False))
        return 0
    if argv[1:2] == ["press"] and len(argv) == 3:
        return 0 if press(argv[2]) else 1
    print(__doc__ or "usage: gtk_dialogs.py show | press NAME", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
