#!/usr/bin/python3
"""The home screen as a screen reader (Orca) meets it over AT-SPI.

    home_atspi.py PROGRAM CAMERA_SIMULATOR

Run inside a private D-Bus session (dbus-run-session) and an empty network namespace with its
loopback up (test_home_atspi_netns does both): starts Xvfb on an abstract socket, the AT-SPI bus,
one simulated camera on 127.0.0.2 and the program with its discovery aimed there, then walks the
program's accessible tree during its first scan and after it. Fails (exit status 1, one line per
fault) on a control shown without a name, on "Refresh" and the add-camera button told as enabled
during the scan (or as disabled after it), on a camera row that does not say its address and name,
and on a scan progress that is not a named progress bar.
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
            [simulator, "--cameras", "1", "--first-address", "127.0.0.2", "--parts", "ws-discovery"],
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
