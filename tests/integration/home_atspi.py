#!/usr/bin/python3
"""The home screen and the camera's dialogs as a screen reader (Orca) meets them over AT-SPI.

    home_atspi.py PROGRAM CAMERA_SIMULATOR

Run inside a private D-Bus session (dbus-run-session) and an empty network namespace with its
loopback up (test_home_atspi_netns does both): starts Xvfb on an abstract socket, the AT-SPI bus,
one simulated camera on 127.0.0.2 and the program with its discovery aimed there, then walks the
program's accessible tree during its first scan and after it. Then, with keys synthesized through
the AT-SPI registry as a screen reader user presses them, it opens the camera's information
dialog, the restore workflow and its admin password box (a wrong password typed and refused),
walking the tree at each.

Fails (exit status 1, one line per fault) on a control shown without a name, on "Refresh" and the
add-camera button told as enabled during the scan (or as disabled after it), on a camera row that
does not say its address and name, on a scan progress that is not a named progress bar, on the
registration entries told as enabled while signed out, on copy buttons not named by what they
copy, on a password field that is no password field or whose text (or the typed password
anywhere) can be read, and on a refused password whose text is not tied to its field.
"""
import os
import subprocess
import sys
import time

CONTROLS = {
    "push button", "toggle button", "check box", "radio button", "page tab", "list item", "list",
    "text", "entry", "password text", "menu item", "progress bar", "combo box", "spin button",
}


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         "-nolisten", "unix"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = os.read(read_end, 64).decode().strip()
    os.close(read_end)
    return xvfb, ":" + display


def walk(node, depth=0):
    """Every accessible below node that is showing, as (role name, name, state set)."""
    if node is None or depth > 60:
        return
    try:
        states = node.getState()
        role = node.getRoleName()
        name = node.name or ""
        count = node.childCount
    except Exception:  # gone while walking (a list row scrolled away)
        return
    import pyatspi
    if not states.contains(pyatspi.STATE_SHOWING):
        return
    yield role, name, states
    for i in range(min(count, 500)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


TYPED_SECRET = "typed-Secret-7"


def press(keysym, times=1):
    import pyatspi
    for _ in range(times):
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        time.sleep(0.15)


def type_text(text):
    import pyatspi
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    time.sleep(0.3)


RETURN, TAB, ESCAPE = 0xff0d, 0xff09, 0xff1b


def nodes_of(app):
    """Every shown accessible with its node, as (node, role, name, states)."""
    found = []

    def visit(node, depth):
        if node is None or depth > 60:
            return
        try:
            # What the program tells now, not what the client kept from before.
            node.clear_cache()
            states = node.getState()
            role = node.getRoleName()
            name = node.name or ""
            count = node.childCount
        except Exception:
            return
        import pyatspi
        if not states.contains(pyatspi.STATE_SHOWING):
            return
        found.append((node, role, name, states))
        for i in range(min(count, 500)):
            try:
                visit(node.getChildAtIndex(i), depth + 1)
            except Exception:
                continue
    visit(app, 0)
    return found


def wait_for(app, predicate, seconds=15):
    """The shown nodes once predicate holds for them (or the last ones after the time)."""
    deadline = time.monotonic() + seconds
    nodes = nodes_of(app)
    while not predicate(nodes) and time.monotonic() < deadline:
        time.sleep(0.2)
        nodes = nodes_of(app)
    return nodes


def focused_name(nodes):
    import pyatspi
    for node, role, name, states in nodes:
        if states.contains(pyatspi.STATE_FOCUSED) and role in CONTROLS:
            return name
    return None


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except Exception:
        return ""


def check_named(nodes, where, faults):
    for node, role, name, states in nodes:
        if role in CONTROLS and not name.strip():
            faults.append(f"{where}: a {role} without a name")


def check_secret(nodes, where, faults):
    """No typed password in any name, description or text; password fields hold no text."""
    for node, role, name, states in nodes:
        try:
            description = node.description or ""
        except Exception:
            description = ""
        if TYPED_SECRET in name or TYPED_SECRET in description or TYPED_SECRET in text_of(node):
            faults.append(f"{where}: the typed password can be read from a {role} '{name}'")
        if role == "password text" and text_of(node):
            faults.append(f"{where}: the password field '{name}' hands out its text")


def walk_dialogs(app, faults):
    """The information dialog, the restore workflow and its admin password box."""
    import pyatspi
    # The camera's row: the list takes the keyboard, Enter opens the row.
    nodes = nodes_of(app)
    rows = [n for n, r, name, s in nodes if r == "list item" and name.startswith("127.0.0.2")]
    if not rows:
        faults.append("no camera row to open")
        return
    lists = [n for n, r, name, s in nodes if r == "list" and any(c == rows[0] for c in
                                                                  [n.getChildAtIndex(i) for i in
                                                                   range(min(n.childCount, 50))])]
    for candidate in lists:
        try:
            candidate.queryComponent().grabFocus()
        except Exception:
            pass
    time.sleep(0.3)
    press(RETURN)
    where = "information dialog"
    nodes = wait_for(app, lambda ns: any(name == "Copy IP address" for n, r, name, s in ns))
    check_named(nodes, where, faults)
    for copied in ("IP address", "device name", "model name", "serial number"):
        if not any(r == "push button" and name == "Copy " + copied for n, r, name, s in nodes):
            faults.append(f"{where}: no button 'Copy {copied}'")
    for entry in ("Register for Nimbora", "Register for Nimbora (replacing)"):
        for n, r, name, s in nodes:
            if name.startswith(entry) and name == entry and s.contains(pyatspi.STATE_ENABLED):
                faults.append(f"{where}: '{entry}' told as enabled while signed out")
    restore = "Restore Nimbora from registration file"
    if focused_name(nodes) != restore:
        faults.append(f"{where}: the keyboard is on '{focused_name(nodes)}', not '{restore}'")
        return

    # The restore's first step, then its admin password box.
    press(RETURN)
    nodes = wait_for(app, lambda ns: focused_name(ns) == "Next")
    check_named(nodes, "restore workflow", faults)
    press(RETURN)
    where = "admin password box"
    nodes = wait_for(app, lambda ns: any(r == "password text" for n, r, name, s in ns))
    fields = [(n, name) for n, r, name, s in nodes if r == "password text"]
    if not fields:
        faults.append(f"{where}: no password field")
        return
    type_text(TYPED_SECRET)
    nodes = nodes_of(app)
    check_named(nodes, where, faults)
    check_secret(nodes, where, faults)
    press(RETURN)
    nodes = wait_for(app, lambda ns: any(r == "password text" and n.description ==
                                         "Password is not correct" for n, r, name, s in ns))
    if not any(r == "password text" and n.description == "Password is not correct"
               for n, r, name, s in nodes):
        faults.append(f"{where}: the refusal is not the password field's description")
    check_secret(nodes, where + " after the refusal", faults)
    press(ESCAPE)
    nodes = wait_for(app, lambda ns: not any(r == "password text" for n, r, name, s in ns))
    if any(r == "password text" for n, r, name, s in nodes):
        faults.append(f"{where}: Escape did not close the box")


def main():
    program, simulator = sys.argv[1], sys.argv[2]
    processes = []
    try:
        xvfb, display = start_xvfb()
        processes.append(xvfb)
        os.environ["DISPLAY"] = display
        bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(bus)
        camera = subprocess.Popen(
            [simulator, "--cameras", "1", "--first-address", "127.0.0.2"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        processes.append(camera)
        if not camera.stdout.readline().startswith("ready"):
            print("the camera simulator did not start")
            return 1
        time.sleep(0.5)  # the bus launcher registers itself
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   NIMBORA_DISCOVERY_BIND="127.0.0.1", NIMBORA_DISCOVERY_TO="127.0.0.2",
                   # The scan's five seconds on the wall clock: the walk looks inside them.
                   NIMBORA_TIME_SCALE="1",
                   LANG="en_US.UTF-8", LANGUAGE="en")
        app_process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        processes.append(app_process)

        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)
        app = None
        deadline = time.monotonic() + 30
        while app is None and time.monotonic() < deadline:
            for i in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(i)
                if candidate is not None and "Nimbora" in (candidate.name or ""):
                    app = candidate
            time.sleep(0.2)
        if app is None:
            print("the program did not appear on the accessibility bus")
            return 1

        faults = []

        def look(during_scan):
            nodes = list(walk(app))
            when = "during the scan" if during_scan else "after the scan"
            for role, name, states in nodes:
                if role in CONTROLS and not name.strip():
                    faults.append(f"{when}: a {role} without a name")
            for button in ("Refresh", "Add camera by specifying IP address"):
                found = [s for r, n, s in nodes if r == "push button" and n == button]
                if not found:
                    faults.append(f"{when}: no button '{button}'")
                    continue
                enabled = found[0].contains(pyatspi.STATE_ENABLED)
                if enabled == during_scan:
                    faults.append(f"{when}: '{button}' told as {'enabled' if enabled else 'disabled'}")
            if during_scan and not any(r == "progress bar" and n for r, n, s in nodes):
                faults.append(f"{when}: no named progress bar")
            return nodes

        # The first scan lasts five seconds from the first frame.
        scanning = []
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            scanning = list(walk(app))
            if any(r == "progress bar" for r, n, s in scanning):
                break
            time.sleep(0.1)
        look(True)
        time.sleep(6.5)
        after = look(False)
        if not any(r == "list item" and n.startswith("127.0.0.2") and "Device name" in n
                   for r, n, s in after):
            faults.append("after the scan: no camera row named by its address and name")
        walk_dialogs(app, faults)
        for fault in faults:
            print(fault)
        print(f"{len(after)} accessible objects shown after the scan, {len(faults)} faults")
        return 1 if faults else 0
    finally:
        for process in reversed(processes):
            process.terminate()
        for process in processes:
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()


if __name__ == "__main__":
    sys.exit(main())
