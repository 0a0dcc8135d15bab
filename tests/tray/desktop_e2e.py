#!/usr/bin/python3
"""The tray icon and the global hotkeys of the real executable, on a private X server
(with openbox, so that focus and minimizing behave as on a desktop) and a private session
bus. A fake StatusNotifierWatcher stands where the desktop's tray host would be.

Run under: tests/with-display.sh /usr/bin/python3 desktop_e2e.py SCENARIO APP HOLDER
  events: the menu, Activate, the menu choices and the hotkeys, with the page listening
          (through WebKitWebDriver).
  held:   another client holds Ctrl+Shift+S; the program says so, runs on, and "Chiqish"
          ends it with exit code 0.
"""

import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from gi.repository import Gio, GLib

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
</interface></node>"""

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(predicate, limit=15.0, step=0.05):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def group_members(pgid):
    """The processes of the group that still run; a zombie, only waiting for its parent, holds
    no file."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        state, _, pgrp = stat[stat.rindex(")") + 2:].split(" ")[:3]
        if int(pgrp) == pgid and state != "Z":
            members.append(int(entry))
    return members


def end_group(proc, grace=10.0):
    """Ends the process group proc leads (started with start_new_session): the program and
    WebKit's web and network processes, which write in its folders for a moment after it ends.
    Returns once none of them runs, so the folders may be removed."""
    for sig, limit in ((signal.SIGTERM, grace), (signal.SIGKILL, 60.0)):
        if group_members(proc.pid):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                pass
        if wait_for(lambda: proc.poll() is not None and not group_members(proc.pid), limit):
            return
    raise RuntimeError(f"processes {group_members(proc.pid)} outlived SIGKILL")


class Watcher:
    """Owns org.kde.StatusNotifierWatcher on a connection of its own, served by a GLib loop
    on a thread; the test's calls to the item are synchronous from the main thread."""

    def __init__(self):
        self.items = []
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        self.bus.register_object("/StatusNotifierWatcher", node.interfaces[0], self._call, None, None)
        Gio.bus_own_name_on_connection(self.bus, "org.kde.StatusNotifierWatcher",
                                       Gio.BusNameOwnerFlags.NONE, None, None)
        self.loop = GLib.MainLoop()
        threading.Thread(target=self.loop.run, daemon=True).start()

    def _call(self, connection, sender, path, interface, method, params, invocation):
        self.items.append(params.unpack()[0])
        invocation.return_value(None)

    def item_call(self, path, interface, method, args, reply_type=None):
        reply = self.bus.call_sync(self.items[-1], path, interface, method, args,
                                   GLib.VariantType(reply_type) if reply_type else None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply is not None else None

    def prop(self, name):
        return self.item_call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)), "(v)")[0]

    def sni(self, method, x=0, y=0):
        self.item_call("/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                       GLib.Variant("(ii)", (x, y)))

    def layout(self):
        _, (_, _, children) = self.item_call(
            "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
            GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [(c[0], c[1].get("label", ""), c[1].get("type", "")) for c in children]

    def click(self, menu_id):
        self.item_call("/MenuBar", "com.canonical.dbusmenu", "Event",
                       GLib.Variant("(isvu)", (menu_id, "clicked", GLib.Variant("i", 0), 0)))


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def window_state(wid):
    return subprocess.run(["xprop", "-id", wid, "_NET_WM_STATE"], capture_output=True,
                          text=True).stdout


def focused(wid):
    return xdotool("getwindowfocus") == wid


def start_openbox():
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: "window id" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout, 10)
    return wm


def app_env(data_home):
    env = dict(os.environ, XDG_DATA_HOME=data_home, NO_COLOR="1", NO_AT_BRIDGE="1")
    env.pop("KELVODRIM_LOG", None)
    return env


def built_menu(watcher):
    """The menu once the set-up hook has given it to the icon."""
    try:
        entries = watcher.layout()
        return entries if len(entries) == 4 and watcher.prop("ItemIsMenu") is False else None
    except GLib.Error:
        return None


def check_item(watcher):
    check(watcher.items[-1].startswith("org.kde.StatusNotifierItem-"), "item registered by bus name")
    check(watcher.prop("Id") == "main-tray", "Id is main-tray")
    check(watcher.prop("Category") == "ApplicationStatus", "Category")
    check(watcher.prop("Status") == "Active", "Status")
    check(watcher.prop("ToolTip")[2] == "Kelvodrim \u2014 vaqt kuzatuvi", "ToolTip text")
    pixmaps = watcher.prop("IconPixmap")
    check(len(pixmaps) == 1 and pixmaps[0][:2] == (32, 32) and len(pixmaps[0][2]) == 4096,
          "IconPixmap is one 32x32 ARGB picture")
    check(watcher.prop("Menu") == "/MenuBar", "Menu path")


class WebDriver:
    def __init__(self, app, env, log_path):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.log = open(log_path, "w")
        # The program the driver starts, and its web processes, are in the driver's group.
        self.proc = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        wait_for(lambda: self._ready(), 10)
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": app, "args": ["--automation"]}}}}
        self.session = self.request("POST", "/session", caps)["sessionId"]

    def _ready(self):
        try:
            return self.request("GET", "/status").get("ready")
        except OSError:
            return False

    def request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                     method=method, headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=60) as reply:
            return json.loads(reply.read()).get("value")

    def run(self, script, *args, asynchronous=False):
        kind = "async" if asynchronous else "sync"
        return self.request("POST", f"/session/{self.session}/execute/{kind}",
                            {"script": script, "args": list(args)})

    def close(self):
        try:
            self.request("DELETE", f"/session/{self.session}")
        except OSError:
            pass
        end_group(self.proc)
        self.log.close()


LISTEN = """
const done = arguments[arguments.length - 1];
const shell = window.__KELVODRIM_SHELL__;
window.__seen = [];
Promise.all(arguments[0].map((event) => shell.invoke("plugin:event|listen", {
  event, target: { kind: "Any" },
  handler: shell.transformCallback((e) => window.__seen.push([e.event, e.payload])),
}))).then(() => done(true), (e) => done(String(e)));
"""


def seen(driver, settle=0.6):
    time.sleep(settle)
    result = driver.run("const s = window.__seen; window.__seen = []; return s;")
    return [tuple(x) for x in result]


def scenario_events(app, holder, data_home):
    wm = start_openbox()
    watcher = Watcher()
    log_path = os.path.join(data_home, "driver.log")
    driver = WebDriver(app, app_env(data_home), log_path)
    try:
        check(wait_for(lambda: watcher.items, 15), "the item registers with the watcher")
        check_item(watcher)
        entries = wait_for(lambda: built_menu(watcher), 15)
        check(entries is not None, "set-up gave the icon its menu, left-click menu off")
        entries = entries or watcher.layout()
        check([e[1] for e in entries] == ["Ko'rsatish", "Timer'ni start/stop (Ctrl+Shift+S)", "",
                                          "Chiqish"] and entries[2][2] == "separator",
              "four entries, the separator third")
        ids = {e[1]: e[0] for e in entries}

        listening = driver.run(LISTEN, ["tray:toggle-timer", "hotkey:toggle-timer",
                                        "hotkey:manual-entry"], asynchronous=True)
        check(listening is True, f"the page listens ({listening})")

        wid = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^Kelvodrim$").split("\n")[0], 10)
        xdotool("windowminimize", wid)
        check(wait_for(lambda: "HIDDEN" in window_state(wid), 5), "the window is minimized")
        watcher.sni("Activate", 10, 10)
        check(wait_for(lambda: focused(wid) and "HIDDEN" not in window_state(wid), 5),
              "Activate (left click) restores and focuses the window")

        watcher.sni("ContextMenu", 10, 10)
        watcher.click(ids["Timer'ni start/stop (Ctrl+Shift+S)"])
        check(seen(driver) == [("tray:toggle-timer", None)],
              "the toggle item emits tray:toggle-timer once, payload null")

        xdotool("windowminimize", wid)
        wait_for(lambda: "HIDDEN" in window_state(wid), 5)
        watcher.click(ids["Ko'rsatish"])
        check(wait_for(lambda: focused(wid) and "HIDDEN" not in window_state(wid), 5),
              "Ko'rsatish restores and focuses the window")

        check(wait_for(lambda: "global shortcuts registered" in open(log_path).read(), 5),
              "global shortcuts registered is logged")
        xdotool("windowminimize", wid)
        wait_for(lambda: "HIDDEN" in window_state(wid) and not focused(wid), 5)
        xdotool("key", "ctrl+shift+s")
        check(seen(driver) == [("hotkey:toggle-timer", None)], "Ctrl+Shift+S emits once")
        xdotool("keydown", "ctrl+shift+s", "sleep", "1.5", "keyup", "ctrl+shift+s")
        check(seen(driver) == [("hotkey:toggle-timer", None)], "a held Ctrl+Shift+S emits once")
        check("HIDDEN" in window_state(wid), "Ctrl+Shift+S leaves a minimized window alone")

        xdotool("key", "ctrl+shift+m")
        check(seen(driver) == [("hotkey:manual-entry", None)], "Ctrl+Shift+M emits manual-entry")
        check(wait_for(lambda: focused(wid), 5), "Ctrl+Shift+M shows and focuses the window")
    finally:
        driver.close()
        wm.terminate()


def scenario_held(app, holder, data_home):
    wm = start_openbox()
    grab = subprocess.Popen([holder, "s"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    check(grab.stdout.readline().strip() == "held", "another client holds Ctrl+Shift+S")
    watcher = Watcher()
    log_path = os.path.join(data_home, "app.log")
    with open(log_path, "w") as log:
        proc = subprocess.Popen([app], env=app_env(data_home), stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True)
    try:
        check(wait_for(lambda: watcher.items, 15), "the item registers with the watcher")
        entries = wait_for(lambda: built_menu(watcher), 15) or []
        lines = wait_for(lambda: "hotkey register failed" in open(log_path).read() and
                         open(log_path).read(), 10) or open(log_path).read()
        check("WARN kelvodrim: hotkey register failed err=" in lines, "hotkey register failed logged")
        check("global shortcuts registered" not in lines, "global shortcuts registered not logged")
        time.sleep(0.5)
        check(proc.poll() is None, "the program runs on")
        quit_ids = [e[0] for e in entries if e[1] == "Chiqish"]
        check(len(quit_ids) == 1, "the menu has Chiqish")
        if quit_ids:
            watcher.click(quit_ids[0])
        try:
            code = proc.wait(10)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, f"Chiqish ends the program with exit code 0 (got {code})")
    finally:
        end_group(proc)
        grab.stdin.close()
        grab.wait(5)
        wm.terminate()
        if failures:
            print(open(log_path).read())


def main():
    scenario, app, holder = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as data_home:
        {"events": scenario_events, "held": scenario_held}[scenario](app, holder, data_home)
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
