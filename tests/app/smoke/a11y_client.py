# An AT-SPI client that reads the app as a screen reader does: it listens to
# every object and window event and reads each source (name, role, state,
# children), and it drives the app through accessible actions only.
# Usage: a11y_client.py STEP...   where a STEP is
#   press:NAME      press the first showing control named NAME
#   wait:NAME       wait until a control named NAME shows
#   gone:NAME       wait until no control named NAME shows
# A NAME ending in "*" matches every name that begins with the rest.
#   pause:SECONDS   keep reading events for a while
# Exits 0 when every step was done, 1 on a step that timed out, 2 when the
# app left the bus before the steps were over (a crash).
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "tavro-app"
STEP_TIMEOUT = 30.0
steps = list(sys.argv[1:])
state = {"step": None, "since": 0.0, "seen_app": False, "rc": None, "events": 0}


def log(text):
    print("a11y_client: " + text, flush=True)


def read(acc):
    # What a screen reader asks of an event's source.
    try:
        acc.name
        acc.getRole()
        acc.getState()
        for i in range(min(acc.childCount, 50)):
            child = acc.getChildAtIndex(i)
            if child is not None:
                child.name
    except Exception:
        pass


def on_event(event):
    state["events"] += 1
    read(event.source)


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == APP:
                return a
        except Exception:
            continue
    return None


def matches(name, pattern):
    if pattern.endswith("*"):
        return name.startswith(pattern[:-1])
    return name == pattern


def find(root, pattern):
    found = []

    def walk(acc, depth):
        if found or acc is None or depth > 40:
            return
        try:
            name = acc.name or ""
            states = acc.getState()
            if matches(name, pattern) and states.contains(pyatspi.STATE_SHOWING):
                found.append(acc)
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
        for i in range(acc.childCount):
            dump(acc.getChildAtIndex(i), depth + 1)
    except Exception:
        return


def finish(rc):
    state["rc"] = rc
    pyatspi.Registry.stop()
    return False


def tick():
    a = app()
    if a is None:
        if state["seen_app"]:
            log("the app left the bus during step %r" % state["step"])
            return finish(2)
        if time.monotonic() - state["since"] > STEP_TIMEOUT:
            log("the app never appeared on the bus")
            return finish(1)
        return True
    state["seen_app"] = True
    if state["step"] is None:
        if not steps:
            log("all steps done, %d events read" % state["events"])
            return finish(0)
        state["step"] = steps.pop(0)
        state["since"] = time.monotonic()
    kind, _, arg = state["step"].partition(":")
    done = False
    if kind == "pause":
        done = time.monotonic() - state["since"] >= float(arg)
    elif kind in ("press", "wait"):
        target = find(a, arg)
        if target is not None:
            if kind == "press":
                try:
                    action = target.queryAction()
                    names = [action.getName(i) for i in range(action.nActions)]
                    log("press %r (actions %s)" % (target.name, names))
                    action.doAction(0)
                except Exception as e:
                    log("cannot press %r: %s" % (arg, e))
                    return finish(1)
            done = True
    elif kind == "gone":
        done = find(a, arg) is None
    if done:
        state["step"] = None
    elif time.monotonic() - state["since"] > STEP_TIMEOUT:
        log("step %r timed out; showing now:" % state["step"])
        dump(a, 0)
        return finish(1)
    return True


state["since"] = time.monotonic()
pyatspi.Registry.registerEventListener(on_event, "object:", "window:", "focus:")
GLib.timeout_add(150, tick)
pyatspi.Registry.start()
sys.exit(state["rc"] if state["rc"] is not None else 1)
