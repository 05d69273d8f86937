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
#   rename:FROM>TO    rename the file FROM over TO, as an editor saves it
#   menu:MENU>ITEM    choose ITEM from the menu bar's MENU
#   pause:SECONDS     keep reading events for a while
#   stops:WINDOW      every control a person can reach with Tab in the showing
#                     window named WINDOW has a name
#   focus:NAME        click the middle of the control named NAME (one that
#                     can take the focus)
#   key:KEYS          type KEYS on the keyboard ("Tab", "Escape", "ctrl+w")
#   tabs:COUNT        press Tab COUNT times; every control it reaches has a
#                     name
#   tabto:NAME:COUNT  press Tab until the control named NAME has the focus,
#                     at most COUNT times
#   focused:NAME      wait until the control named NAME has the focus
#   notfocused:NAME   the control that has the focus is not named NAME
#   heard:NAME        since the last key, the reader was told a new text of
#                     the control named NAME (a text insertion, as a reader
#                     speaks it); that text is kept
#   kept:NAME         the control named NAME still holds the text last heard
#   role:NAME:ROLE    the showing object named NAME has the role ROLE
#                     ("frame", "dialog", ...)
#   checked:NAME      wait until the showing control named NAME says it is
#                     checked (the chosen one of a radio group)
#   selected:NAME     wait until the showing control named NAME says it is
#                     selected (the tab showing, of a tab list)
#   nowindow:NAME     wait until no window named NAME shows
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
state = {"step": None, "since": 0.0, "rc": None, "events": 0, "focused": None, "tabs": 0, "heard": [], "said": [],
         "kept": None, "read": {}}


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
    # A screen switch sends hundreds of events from a few objects. Each is
    # read as it comes; its children, which cost a round trip each, once a
    # second per object, or the reader falls minutes behind the app.
    now = time.monotonic()
    try:
        fresh = now - state["read"].get(event.source, -10.0) >= 1.0
    except TypeError:
        fresh = True
    if fresh:
        try:
            state["read"][event.source] = now
        except TypeError:
            pass
    read(event.source, fresh)
    if isinstance(event.any_data, pyatspi.Accessible):
        read(event.any_data, False)
    # What a reader speaks when a control's text changes: its whole text.
    if event.type.startswith("object:text-changed:insert"):
        try:
            state["said"].append((event.source.name or "", text_of(event.source)))
        except Exception:
            pass
    # What a reader speaks when the keyboard focus moves.
    if event.type.startswith("object:state-changed:focused") and event.detail1 == 1:
        try:
            spoken = (event.source.name or "", event.source.getRoleName())
        except Exception:
            return
        state["focused"] = spoken
        state["heard"].append(spoken)


def text_of(acc):
    text = acc.queryText()
    return text.getText(0, text.characterCount)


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


def find(root, pattern, showing=True, role=None, rows=False, action=None, focusable=False):
    # A list's rows are its items, never a control to press: they are
    # looked at only when `rows` is asked for. When a showing object is
    # asked for, nothing under a hidden one is (the screens Qt keeps in a
    # stack, closed windows): each question is a round trip to the app.
    found = []
    lists = (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE)
    items = (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM)

    def walk(acc, depth):
        if found or acc is None or depth > 40:
            return
        try:
            shows = None
            if showing and depth > 0:
                shows = acc.getState().contains(pyatspi.STATE_SHOWING)
                if not shows:
                    return
            acc_role = acc.getRole()
            if (
                matches(acc.name or "", pattern)
                and (role is None or acc_role == role)
                and (not showing or shows or acc.getState().contains(pyatspi.STATE_SHOWING))
                and (not rows or acc_role in items or action is not None)
                and (action is None or action in action_names(acc))
                and (not focusable or acc.getState().contains(pyatspi.STATE_FOCUSABLE))
            ):
                found.append(acc)
                return
            if acc_role in lists and not rows:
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


def windows(root):
    found = []
    try:
        for i in range(root.childCount):
            w = root.getChildAtIndex(i)
            if w is not None and w.getState().contains(pyatspi.STATE_SHOWING):
                found.append(w)
    except Exception:
        pass
    return found


def focused_object(root):
    found = []

    def walk(acc, depth):
        if found or acc is None or depth > 40:
            return
        try:
            st = acc.getState()
            if not st.contains(pyatspi.STATE_SHOWING):
                return
            if st.contains(pyatspi.STATE_FOCUSED):
                found.append(acc)
                return
            if acc.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE):
                return
            for i in range(acc.childCount):
                walk(acc.getChildAtIndex(i), depth + 1)
        except Exception:
            return

    walk(root, 0)
    return found[0] if found else None


def unnamed_stops(root):
    # The controls Tab reaches: focusable, showing and enabled. A list's rows
    # are reached with the arrows, not Tab: the list is the stop.
    out = []

    def walk(acc, depth, path):
        if acc is None or depth > 40:
            return
        try:
            role = acc.getRole()
            st = acc.getState()
            if not st.contains(pyatspi.STATE_SHOWING):
                return
            here = path + [acc.getRoleName()]
            if (
                st.contains(pyatspi.STATE_FOCUSABLE)
                and st.contains(pyatspi.STATE_SENSITIVE)
                and not (acc.name or "").strip()
            ):
                out.append("/".join(here[-4:]))
            if role in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE):
                return
            for i in range(acc.childCount):
                walk(acc.getChildAtIndex(i), depth + 1, here)
        except Exception:
            return

    walk(root, 0, [])
    return out


KEYSYMS = {"tab": 0xFF09, "escape": 0xFF1B, "return": 0xFF0D, "down": 0xFF54, "up": 0xFF52, "left": 0xFF51,
           "right": 0xFF53, "space": 0x20}
# The key codes of X's default keyboard map, the one Xvfb starts with.
MODIFIERS = {"ctrl": 37, "shift": 50, "alt": 64}


def keysym(name):
    name = name.lower()
    return KEYSYMS[name] if name in KEYSYMS else ord(name)


def type_keys(keys):
    # As the desktop's keyboard does it: modifiers down, the key, modifiers up.
    parts = keys.split("+")
    mods = [MODIFIERS[m.lower()] for m in parts[:-1]]
    dev = pyatspi.Registry
    for m in mods:
        dev.generateKeyboardEvent(m, None, pyatspi.KEY_PRESS)
    dev.generateKeyboardEvent(keysym(parts[-1]), None, pyatspi.KEY_SYM)
    for m in reversed(mods):
        dev.generateKeyboardEvent(m, None, pyatspi.KEY_RELEASE)


def press(target, what, name=None):
    """True once pressed, False when it cannot be; None when the control went
    away between finding and pressing it (a card made anew), to be found again."""
    try:
        action = target.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        log("press %r (actions %s)" % (target.name, names))
        action.doAction(names.index(name) if name is not None else 0)
        return True
    except Exception as e:
        if "No such object path" in str(e):
            log("%r went away before the press: looking again" % what)
            return None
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
    if kind in LOOKING and not look_again():
        return waiting()
    a = app()
    if kind == "pause":
        done = time.monotonic() - state["since"] >= float(arg)
    elif a is None:
        pass
    elif kind in ("press", "wait"):
        target = find(a, arg)
        if target is not None:
            pressed = press(target, arg) if kind == "press" else True
            if pressed is False:
                return finish(1)
            done = pressed is True
    elif kind == "act":
        name, _, pattern = arg.partition(":")
        target = find(a, pattern, rows=True, action=name)
        if target is not None:
            pressed = press(target, pattern, name)
            if pressed is False:
                return finish(1)
            done = pressed is True
    elif kind == "item":
        done = find(a, arg, rows=True) is not None
    elif kind == "noitem":
        done = find(a, arg, rows=True) is None
    elif kind == "file":
        done = os.path.exists(arg)
    elif kind == "nofile":
        done = not os.path.exists(arg)
    elif kind == "rename":
        source, _, target = arg.partition(">")
        os.rename(source, target)
        done = True
    elif kind == "menu":
        menu_name, _, item_name = arg.partition(">")
        menu = find(a, menu_name, role=pyatspi.ROLE_MENU_ITEM)
        item = find(menu, item_name, showing=False, role=pyatspi.ROLE_MENU_ITEM) if menu else None
        if item is not None:
            pressed = press(item, arg)
            if pressed is False:
                return finish(1)
            done = pressed is True
    elif kind == "stops":
        window = next((w for w in windows(a) if matches(w.name or "", arg)), None)
        if window is not None:
            unnamed = unnamed_stops(window)
            if unnamed:
                log("controls without a name in %r: %s" % (arg, "; ".join(unnamed)))
                dump(window, 0)
                return finish(1)
            done = True
    elif kind == "focus":
        # A control, never a label that shares its name.
        target = find(a, arg, focusable=True)
        if target is not None:
            try:
                # A click in the middle of it, as a person gives a control the
                # keyboard; without a window manager X also gives the keys to
                # the window under the pointer.
                box = target.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                x, y = box.x + box.width // 2, box.y + box.height // 2
                pyatspi.Registry.generateMouseEvent(x, y, "abs")
                state["focused"] = None
                pyatspi.Registry.generateMouseEvent(x, y, "b1c")
            except Exception as e:
                log("cannot focus %r: %s" % (arg, e))
                return finish(1)
            done = True
    elif kind == "key":
        if not state.get("typed"):
            state["focused"] = None
            state["said"] = []
            type_keys(arg)
            state["typed"] = True
        # The key has been handled once something took the focus or a moment passed.
        done = state["focused"] is not None or time.monotonic() - state["since"] >= 1.0
        if done:
            state["typed"] = False
    elif kind in ("tabs", "tabto"):
        name, _, count = arg.rpartition(":") if kind == "tabto" else ("", "", arg)
        if state["tabs"] == 0 and not state.get("pressed"):
            state["heard"] = []
        # Every control the focus reached, in the order the reader heard them;
        # one Tab at a time, the next once the last one was heard landing.
        heard, state["heard"] = state["heard"], []
        for spoken, role in heard:
            log("Tab %d: %r [%s]" % (state["tabs"], spoken, role))
            if not spoken.strip():
                log("Tab %d reached a control without a name [%s]" % (state["tabs"], role))
                return finish(1)
            if kind == "tabto" and matches(spoken, name):
                done = True
        if not done and (heard or not state.get("pressed")):
            if state["tabs"] >= int(count):
                if kind == "tabto":
                    log("%r not reached in %s Tabs" % (name, count))
                    return finish(1)
                done = True
            else:
                state["tabs"] += 1
                state["pressed"] = True
                type_keys("Tab")
        if done:
            state["tabs"] = 0
            state["pressed"] = False
    elif kind == "focused":
        holder = focused_object(a)
        if holder is not None:
            state["focused"] = (holder.name or "", holder.getRoleName())
        done = state["focused"] is not None and matches(state["focused"][0], arg)
    elif kind == "notfocused":
        if state["focused"] is not None and matches(state["focused"][0], arg):
            log("the focus is on %r [%s]" % state["focused"])
            return finish(1)
        done = True
    elif kind == "heard":
        for name, text in state["said"]:
            if matches(name, arg) and text and text != state["kept"]:
                log("heard %r: %r" % (name, text))
                state["kept"] = text
                done = True
                break
    elif kind == "kept":
        target = find(a, arg, role=pyatspi.ROLE_ENTRY) or find(a, arg, role=pyatspi.ROLE_TEXT)
        if target is not None:
            text = text_of(target)
            if text != state["kept"]:
                log("%r holds %r, not %r" % (arg, text, state["kept"]))
                return finish(1)
            done = True
    elif kind == "role":
        name, _, role = arg.rpartition(":")
        target = next((w for w in windows(a) if matches(w.name or "", name)), None) or find(a, name)
        if target is not None:
            if target.getRoleName() != role:
                log("%r is a %r, not a %r" % (name, target.getRoleName(), role))
                return finish(1)
            done = True
    elif kind == "checked":
        target = find(a, arg)
        done = target is not None and target.getState().contains(pyatspi.STATE_CHECKED)
    elif kind == "selected":
        target = find(a, arg)
        done = target is not None and target.getState().contains(pyatspi.STATE_SELECTED)
    elif kind == "nowindow":
        done = not any(matches(w.name or "", arg) for w in windows(a))
    else:
        log("unknown step %r" % state["step"])
        return finish(1)
    if done:
        log("%s took %.1f s" % (state["step"], time.monotonic() - state["since"]))
        state["step"] = None
        state["looked"] = None
        return True
    return waiting(a)


def waiting(a=None):
    if time.monotonic() - state["since"] > STEP_TIMEOUT:
        log("step %r timed out; showing now:" % state["step"])
        dump(a if a is not None else app(), 0)
        return finish(1)
    return True


# The steps that look for something in the app's tree; every look walks it
# over the bus, which the app answers on the thread it draws with.
LOOKING = {"press", "wait", "act", "item", "noitem", "menu", "stops", "focused", "role", "nowindow", "kept", "checked",
           "selected"}


def look_again():
    # A step looks once when it starts, then again after the app announced
    # something, or a second later (Qt does not announce every change).
    now = time.monotonic()
    looked = state.get("looked")
    if looked is None or state["events"] != looked[0] or now - looked[1] >= 1.0:
        state["looked"] = (state["events"], now)
        return True
    return False


# A sanitized build answers slowly; the library's own limit (under a
# second) would read that as no answer.
pyatspi.setTimeout(30000, 60000)
state["since"] = time.monotonic()
pyatspi.Registry.registerEventListener(on_event, "object:", "window:", "focus:")
GLib.timeout_add(150, tick)
pyatspi.Registry.start()
sys.exit(state["rc"] if state["rc"] is not None else 1)
