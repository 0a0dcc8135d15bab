#!/usr/bin/python3
"""Prints the Expenses invoice of the built pages to PDF in a real WebKitGTK view and checks
that only the invoice block is on the page, dark on white.

Usage: print_invoice.py <page build> <work dir>   (run under tests/with-display.sh)
The page build is the one the program embeds (the build made it); it is served from an
in-memory scheme and given a fake shell page object that answers the commands the Expenses
screen sends. The PDF and its rendering go into the work dir.
"""
import json
import mimetypes
import os
import re
import subprocess
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gio, GLib, Gtk, WebKit2  # noqa: E402

DIST, WORK_DIR = os.path.abspath(sys.argv[1]), sys.argv[2]
PDF = os.path.join(WORK_DIR, "invoice.pdf")

PROJECT = {
    "id": "P1", "name": "Web", "color": "#6366F1", "isArchived": False, "hourlyRate": 5000000,
    "currency": "UZS", "createdAt": "2026-06-01T08:00:00Z", "updatedAt": "2026-06-01T08:00:00Z",
}
FAKE_SHELL = """
(() => {
  const now = Date.now();
  const entry = {
    id: "E1", projectId: "P1", taskId: null, description: null,
    startedAt: new Date(now - 5400000).toISOString(), endedAt: new Date(now).toISOString(),
    durationSec: 5400, isBillable: true, source: "timer",
    createdAt: "2026-06-01T08:00:00Z", updatedAt: "2026-06-01T08:00:00Z",
  };
  const answers = {
    list_projects: [%s], list_entries_in_range: [entry], list_activity_snapshots: [],
    get_running_entry: null, "plugin:event|listen": 1, "plugin:event|unlisten": null,
  };
  window.__KELVODRIM_SHELL__ = {
    invoke: (cmd) => cmd in answers ? Promise.resolve(answers[cmd]) : Promise.reject("Command " + cmd + " not found"),
    transformCallback: () => 1,
    unregisterCallback: () => {},
  };
})();
""" % json.dumps(PROJECT)

# Texts of the invoice block, and texts of the page around it that must not be printed.
# Amounts are matched without the locale's grouping, which depends on the web view's locale.
INSIDE = ["FAKTURA", "Sana:", "Kelvodrim", "Vaqt kuzatuvi", "Davr:", "Loyiha Soat Tarif Summa", "Web 1h 30m",
          "50000.00 UZS 75000.00 UZS", "Jami: 75000.00 UZS"]
OUTSIDE = ["Xarajatlar", "Joriy hafta", "Billable soatlardan", "Chop etish", "Yopish", "Tracker", "Sozlamalar"]


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def serve(request):
    path = os.path.normpath(request.get_path()).lstrip("/") or "index.html"
    full = os.path.join(DIST, path)
    if not full.startswith(DIST + os.sep) or not os.path.isfile(full):
        request.finish_error(GLib.Error.new_literal(Gio.io_error_quark(), "not found", Gio.IOErrorEnum.NOT_FOUND))
        return
    with open(full, "rb") as f:
        data = f.read()
    stream = Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(data))
    kind = mimetypes.guess_type(full)[0] or "application/octet-stream"
    request.finish(stream, len(data), "text/javascript" if full.endswith(".js") else kind)


class Run:
    def __init__(self):
        self.error = None
        ctx = WebKit2.WebContext.new()
        sm = ctx.get_security_manager()
        sm.register_uri_scheme_as_secure("kelvodrim")
        sm.register_uri_scheme_as_cors_enabled("kelvodrim")
        ctx.register_uri_scheme("kelvodrim", serve)
        manager = WebKit2.UserContentManager()
        manager.add_script(WebKit2.UserScript.new(
            FAKE_SHELL, WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START, None, None))
        self.view = WebKit2.WebView(web_context=ctx, user_content_manager=manager)
        self.view.get_settings().set_enable_write_console_messages_to_stdout(True)
        self.window = Gtk.Window()
        self.window.set_default_size(1100, 720)
        self.window.add(self.view)
        self.window.show_all()
        self.steps = iter([
            ("document.querySelector('h1')?.textContent === 'Xarajatlar' && "
             "[...document.querySelectorAll('button')].some(b => b.textContent === 'Faktura' && !b.disabled)",
             "[...document.querySelectorAll('button')].find(b => b.textContent === 'Faktura').click()"),
            ("!!document.querySelector('#print-invoice') && "
             "getComputedStyle(document.querySelector('[role=dialog]')).opacity === '1'", None),
        ])
        self.deadline = GLib.get_monotonic_time() + 90_000_000  # a loaded machine loads slowly
        self.view.load_uri("kelvodrim://localhost/index.html#/expenses")
        self.next_step()

    def next_step(self):
        step = next(self.steps, None)
        if step is None:
            self.print_pdf()
            return
        self.wait_for(*step)

    def wait_for(self, condition, action):
        def check(view, result):
            try:
                ready = view.evaluate_javascript_finish(result).to_boolean()
            except GLib.Error:
                ready = False
            if ready:
                if action:
                    view.evaluate_javascript(action, -1, None, None, None, None, None)
                self.next_step()
            elif GLib.get_monotonic_time() > self.deadline:
                self.stop("timed out waiting for: " + condition)
            else:
                GLib.timeout_add(100, lambda: (self.wait_for(condition, action), False)[1])

        self.view.evaluate_javascript(condition, -1, None, None, None, check)

    def print_pdf(self):
        op = WebKit2.PrintOperation.new(self.view)
        settings = Gtk.PrintSettings.new()
        settings.set_printer("Print to File")
        settings.set(Gtk.PRINT_SETTINGS_OUTPUT_URI, GLib.filename_to_uri(PDF, None))
        settings.set(Gtk.PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf")
        op.set_print_settings(settings)
        op.connect("finished", lambda *_: self.stop(None))
        op.connect("failed", lambda _op, err: self.stop("printing failed: " + err.message))
        op.print_()

    def stop(self, error):
        self.error = error
        Gtk.main_quit()


def gs_text(text_format):
    return subprocess.run(
        ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", f"-dTextFormat={text_format}",
         "-sOutputFile=-", PDF],
        check=True, capture_output=True, text=True,
    ).stdout


def page_text():
    """The page's text as laid out, the number of pages, and every character with its box
    (72 dpi, origin top left), reaching from the baseline up to about the letters' height."""
    xml = gs_text(0)
    chars = []
    for m in re.finditer(r'<span bbox="[^"]*" font="[^"]*" size="([\d.]+)">(.*?)</span>', xml, re.S):
        size = float(m.group(1))
        for c in re.finditer(r'<char bbox="(\d+) (\d+) (\d+) (\d+)" c="([^"]*)"', m.group(2)):
            x0, y0, x1, _ = (int(v) for v in c.groups()[:4])
            chars.append(((x0, int(y0 - size * 0.7), x1, y0), c.group(5)))
    return " ".join(gs_text(3).split()), xml.count("<page"), chars


def render_ppm(dpi):
    path = os.path.join(WORK_DIR, "invoice.ppm")
    subprocess.run(
        ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", f"-r{dpi}", "-dFirstPage=1",
         "-dLastPage=1", f"-sOutputFile={path}", PDF],
        check=True,
    )
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+255\s", data)
    width, height = int(m.group(1)), int(m.group(2))
    return width, height, data[m.end():]


def main():
    if not os.path.isfile(os.path.join(DIST, "index.html")):
        fail(f"no page build in {DIST}")
    os.makedirs(WORK_DIR, exist_ok=True)
    run = Run()
    Gtk.main()
    if run.error:
        fail(run.error)

    text, pages, chars = page_text()
    text = re.sub(r"(?<=\d)[,\u00a0\u202f](?=\d{3})", "", text)
    for word in INSIDE:
        if word not in text:
            fail(f"{word!r} is missing from the printed page: {text!r}")
    for word in OUTSIDE:
        if word in text:
            fail(f"{word!r} from outside the invoice was printed: {text!r}")
    if pages != 1:
        fail(f"expected one printed page, got {pages}")

    # Text is drawn dark on a white page: the page is mostly white, and the box of every
    # printed character holds dark pixels.
    dpi = 72
    width, height, pixels = render_ppm(dpi)

    def luma(x, y):
        i = (y * width + x) * 3
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        return (299 * r + 587 * g + 114 * b) // 1000

    white = sum(1 for y in range(0, height, 4) for x in range(0, width, 4) if luma(x, y) > 245)
    total = len(range(0, height, 4)) * len(range(0, width, 4))
    if white < total * 0.9:
        fail(f"the printed page is not white: {white} of {total} samples are white")
    for (x0, y0, x1, y1), char in chars:
        if not char.strip():
            continue
        darkest = min(
            (luma(x, y) for y in range(max(0, y0), min(height, y1 + 1)) for x in range(max(0, x0), min(width, x1 + 1))),
            default=255,
        )
        if darkest > 160:
            fail(f"character {char!r} at {x0},{y1} is not dark on the printed page (darkest luma {darkest})")
    print(f"ok: one page, {len(chars)} characters of the invoice only, dark on white")


if __name__ == "__main__":
    main()
