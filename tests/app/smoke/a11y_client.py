# An AT-SPI client that reads the app as a screen reader does: it listens to
# every object, window and focus event and reads what each names (name, role,
# state, parent, relations, children), and it drives the app through
# accessible actions only.
# Usage: a11y_client.py PID STEP...   where PID is the app's process and a STEP is
#   press:NAME        press the first showing control named NAME
#   wait:NAME         wait until a control named NAME shows
#   act:ACTION:NAME   do ACTION (a list row's "Toggle") on the first showing
#                     object named NAME that offers it, list rows included
#   item:NAME         wait until a list row named NAME shows
#   noitem:NAME       wait until no list row named NAME shows
#   file:PATH         wait until PATH exists
#   nofile:PATH       wait until PATH is gone
#   menu:MENU>ITEM    choose ITEM from the menu bar's MENU
#   pause:SECONDS     keep reading events for a while
# A NAME is a shell-style pattern: "*" matches any run of characters.
# Exits 0 when every step was done, 1 on a step that failed or timed out, 2
# when the app ended before the steps were over (a crash).
import fnmatch
import os
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "tavro-app"
STEP_TIMEOUT = 60.0
pid = int(sys.argv[1])
steps = list(sys.argv[2:])
state = {"step": None, "since": 0.0, "rc": None, "events": 0}


def log(text):
    print("a11y_client: " + text, flush=True)


def app_alive():
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def read(acc, children=True):
    # What a screen reader asks of an object an event names. Errors are the
    # app's to avoid crashing on, not the reader's to report.
    if acc is None:
        return
    try:
        acc.name
        acc.description
        acc.getRole()
        acc.getState()
        acc.getIndexInParent()
        parent = acc.parent
        if parent is not None:
            parent.name
        acc.getRelationSet()
        if children:
            for i in range(min(acc.childCount, 50)):
                read(acc.getChildAtIndex(i), False)
    except Exception:
        pass


def on_event(event):
    state["events"] += 1
    read(event.source)
    if isinstance(event.any_data, pyatspi.Accessible):
        read(event.any_data, False)


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == APP:
                # Qt announces too few changes for the client's cache to stay
                # true (hidden pages read as showing, old names stay): the
                # app itself is asked every time.
                a.set_cache_mask(pyatspi.Atspi.Cache.NONE)
                return a
        except Exception:
            continue
    return None


def matches(name, pattern):
    return fnmatch.fnmatchcase(name, pattern)


def action_names(acc):
    try:
        action = acc.queryAction()
        return [action.getName(i) for i in range(action.nActions)]
    except Exception:
        return []


def find(root, pattern, showing=True, role=None, rows=False, action=None):
    # A list's rows are its items, never a control to press: they are
    # looked at only when `rows` is asked for.
    found = []

    def walk(acc, depth):
        if found or acc is None or depth > 40:
            return
        try:
            is_list = acc.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE)
            is_row = acc.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM)
            if (
                matches(acc.name or "", pattern)
                and (role is None or acc.getRole() == role)
                and (not showing or acc.getState().contains(pyatspi.STATE_SHOWING))
                and (action is None or action in action_names(acc))
                and (not rows or is_row or action is not None)
            ):
                found.append(acc)
                return
            if is_list and not rows:
                return
            for i in range(acc.childCount):
                walk(acc.getChildAtIndex(i), depth + 1)
        except Exception:
            return

    walk(root, 0)
    return found[0] if found else None


def dump(acc, depth):
    if acc is None or depth > 40:
        return
    try:
        if acc.name and acc.getState().contains(pyatspi.STATE_SHOWING):
            log("%s%s [%s]" % ("  " * min(depth, 10), acc.name, acc.getRoleName()))
        # A list's first rows only.
        count = acc.childCount
        if acc.getRole() == pyatspi.ROLE_LIST:
            count = min(count, 20)
        for i in range(count):
            dump(acc.getChildAtIndex(i), depth + 1)
    except Exception:
        return


def press(target, what, name=None):
    try:
        action = target.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        log("press %r (actions %s)" % (target.name, names))
        action.doAction(names.index(name) if name is not None else 0)
        return True
    except Exception as e:
        log("cannot press %r: %s" % (what, e))
        return False


def finish(rc):
    state["rc"] = rc
    pyatspi.Registry.stop()
    return False


def tick():
    if state["step"] is None and not steps:
        log("all steps done, %d events read" % state["events"])
        return finish(0)
    if not app_alive():
        log("the app ended during step %r" % state["step"])
        return finish(2)
    if state["step"] is None:
        state["step"] = steps.pop(0)
        state["since"] = time.monotonic()
    kind, _, arg = state["step"].partition(":")
    done = False
    a = app()
    if kind == "pause":
        done = time.monotonic() - state["since"] >= float(arg)
    elif a is None:
        pass
    elif kind in ("press", "wait"):
        target = find(a, arg)
        if target is not None:
            if kind == "press" and not press(target, arg):
                return finish(1)
            done = True
    elif kind == "act":
        name, _, pattern = arg.partition(":")
        target = find(a, pattern, rows=True, action=name)
        if target is not None:
            if not press(target, pattern, name):
                return finish(1)
            done = True
    elif kind == "item":
        done = find(a, arg, rows=True) is not None
    elif kind == "noitem":
        done = find(a, arg, rows=True) is None
    elif kind == "file":
        done = os.path.exists(arg)
    elif kind == "nofile":
        done = not os.path.exists(arg)
    elif kind == "menu":
        menu_name, _, item_name = arg.partition(">")
        menu = find(a, menu_name, role=pyatspi.ROLE_MENU_ITEM)
        item = find(menu, item_name, showing=False, role=pyatspi.ROLE_MENU_ITEM) if menu else None
        if item is not None:
            if not press(item, arg):
                return finish(1)
            done = True
    else:
        log("unknown step %r" % state["step"])
        return finish(1)
    if done:
        state["step"] = None
    elif time.monotonic() - state["since"] > STEP_TIMEOUT:
        log("step %r timed out; showing now:" % state["step"])
        dump(a, 0)
        return finish(1)
    return True


# A sanitized build answers slowly; the library's own limit (under a
# second) would read that as no answer.
pyatspi.setTimeout(30000, 60000)
state["since"] = time.monotonic()
pyatspi.Registry.registerEventListener(on_event, "object:", "window:", "focus:")
GLib.timeout_add(150, tick)
pyatspi.Registry.start()
sys.exit(state["rc"] if state["rc"] is not None else 1)
