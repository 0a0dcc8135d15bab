// The real program under WebKitWebDriver: the page object, the command channel, events,
// plug-in refusals, the policy, and the set-up failure.

import assert from "node:assert/strict";
import { execFile, execFileSync, spawn } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  renameSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";
import { promisify } from "node:util";

import { endGroup, spawnGroup, startApp } from "./driver.mjs";

const binary = process.env.KELVODRIM_BINARY;
assert.ok(binary, "KELVODRIM_BINARY names the program");

describe("the running program", () => {
  let app;
  let home;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "kelvodrim-app-"));
    app = await startApp({
      binary,
      env: {
        XDG_DATA_HOME: join(home, "data"),
        XDG_CONFIG_HOME: join(home, "config"),
        HOME: home,
      },
    });
  });

  after(async () => {
    await app?.quit();
    rmSync(home, { recursive: true, force: true });
  });

  it("serves the embedded document from its own origin in window main", async () => {
    assert.match(await app.url(), /^kelvodrim:\/\/localhost\/index\.html(#.*)?$/);
    const rect = await app.windowRect();
    assert.deepEqual([rect.width, rect.height], [1100, 720]);
    assert.equal(await app.execute("return document.title;"), "Kelvodrim");
  });

  it("offers the page object in the top frame only", async () => {
    const seen = await app.executeAsync(`
      const frame = document.createElement("iframe");
      frame.srcdoc = "<p>inner</p>";
      frame.onload = () => {
        const inner = typeof frame.contentWindow.__KELVODRIM_SHELL__;
        frame.remove();
        done({ top: Object.keys(window.__KELVODRIM_SHELL__).sort(), dir: window.__KELVODRIM_SHELL__.appDataDir, inner });
      };
      document.body.appendChild(frame);`);
    assert.deepEqual(seen.top, ["appDataDir", "invoke", "transformCallback", "unregisterCallback"]);
    // The folder the database was opened in, as XDG_DATA_HOME places it.
    assert.equal(seen.dir, join(home, "data", "dev.kelvodrim.tracker"));
    assert.equal(seen.inner, "undefined");
  });

  it("answers a command through the bridge and rejects unknown names", async () => {
    const listed = await app.invoke("list_projects", {});
    assert.equal(listed.ok, true, JSON.stringify(listed));
    assert.ok(Array.isArray(listed.value));
    assert.deepEqual(await app.invoke("no_such_command", {}), {
      ok: false,
      value: "Command no_such_command not found",
    });
  });

  it("refuses a call without the right key", async () => {
    const answers = await app.executeAsync(`
      const call = (headers) => fetch("ipc://localhost/list_projects", {
        method: "POST", headers: { "Content-Type": "application/json", ...headers }, body: "{}",
      }).then(async (r) => [r.status, await r.json()]);
      Promise.all([call({}), call({ "Kelvodrim-Invoke-Key": "0123" })]).then(done);`);
    assert.deepEqual(answers, [
      [403, "invalid invoke key"],
      [403, "invalid invoke key"],
    ]);
  });

  it("refuses a deeply nested payload and a name that is not UTF-8, and goes on", async () => {
    const deep = await app.executeAsync(`
      const depth = 100000;
      const real = window.fetch;
      window.fetch = (url, options) => {
        window.fetch = real;
        options.body = '{"event":"x","payload":' + "[".repeat(depth) + "]".repeat(depth) + "}";
        return real(url, options);
      };
      window.__KELVODRIM_SHELL__.invoke("plugin:event|emit", {}).then(
        (value) => done({ ok: true, value }), (value) => done({ ok: false, value }));`);
    assert.deepEqual(deep, { ok: false, value: "the body nests too deeply" });
    const named = await app.executeAsync(`
      const real = window.fetch;
      window.fetch = (url, options) => {
        window.fetch = real;
        return real("ipc://localhost/%ff%fe_list", options);
      };
      window.__KELVODRIM_SHELL__.invoke("renamed_below", {}).then(
        (value) => done({ ok: true, value }), (value) => done({ ok: false, value }));`);
    assert.equal(named.ok, false);
    assert.match(named.value, /^Command \uFFFD\uFFFD_list not found$/);
    assert.equal((await app.invoke("list_projects", {})).ok, true);
  });

  it("refuses plug-in commands outside the permission set", async () => {
    const message = await app.invoke("plugin:dialog|message", { message: "x" });
    assert.equal(message.ok, false);
    assert.match(message.value, /plugin:dialog\|message not allowed/);
    const hotkey = await app.invoke("plugin:global-shortcut|register", { shortcut: "Ctrl+A" });
    assert.equal(hotkey.ok, false);
    // alert and confirm go to the refused dialog commands and never block the page.
    assert.equal(await app.execute("window.alert('x'); return window.confirm('y');"), false);
  });

  it("delivers a native event to a listener until unlisten", async () => {
    await app.executeAsync(`
      window.__events = [];
      const id = window.__KELVODRIM_SHELL__.transformCallback((m) => window.__events.push(m));
      window.__KELVODRIM_SHELL__.invoke("plugin:event|listen",
        { event: "hotkey:toggle-timer", target: { kind: "Any" }, handler: id })
        .then((eventId) => { window.__eventId = eventId; done(); });`);
    await pressKeys("ctrl+shift+s");
    const events = await app.waitFor("window.__events.length > 0 && window.__events");
    assert.equal(events.length, 1);
    assert.deepEqual(events[0], {
      event: "hotkey:toggle-timer",
      id: await app.execute("return window.__eventId;"),
      payload: null,
    });

    await app.invoke("plugin:event|unlisten", {
      event: "hotkey:toggle-timer",
      eventId: await app.execute("return window.__eventId;"),
    });
    await pressKeys("ctrl+shift+s");
    // The page's own listeners still see the second press; ours must not.
    await app.executeAsync("setTimeout(done, 500);");
    assert.equal(await app.execute("return window.__events.length;"), 1);
  });

  it("enforces the content security policy on inline scripts", async () => {
    const result = await app.executeAsync(`
      let violated = false;
      document.addEventListener("securitypolicyviolation", () => (violated = true));
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.appendChild(script);
      setTimeout(() => done({ ran: window.__inlineRan === true, violated }), 200);`);
    assert.deepEqual(result, { ran: false, violated: true });
  });

  it("saves a download in the download folder without overwriting, and tells the page", async () => {
    const folder = join(home, "Downloads");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "faktura-2026-12-15.csv"), "old");
    await app.executeAsync(`
      window.__downloads = [];
      const shell = window.__KELVODRIM_SHELL__;
      const listen = (event) => shell.invoke("plugin:event|listen", { event, target: { kind: "Any" },
        handler: shell.transformCallback((m) => window.__downloads.push([m.event, m.payload])) });
      Promise.all([listen("download:saved"), listen("download:failed")]).then(() => done());`);
    const download = (name) => app.execute(`
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob(["a,b\\r\\n1,2"], { type: "text/csv;charset=utf-8" }));
      link.download = ${JSON.stringify(name)};
      document.body.appendChild(link);
      link.click();
      link.remove();`);
    await download("faktura-2026-12-15.csv");
    const saved = join(folder, "faktura-2026-12-15 (1).csv");
    const told = await app.waitFor("window.__downloads.length > 0 && window.__downloads");
    assert.deepEqual(told, [["download:saved", { path: saved }]]);
    assert.equal(readFileSync(saved, "utf8"), "a,b\r\n1,2");
    assert.equal(readFileSync(join(folder, "faktura-2026-12-15.csv"), "utf8"), "old");

    // A download folder that is a file: the page hears why.
    renameSync(folder, `${folder}.kept`);
    writeFileSync(folder, "not a folder");
    try {
      await download("second.csv");
      const failed = await app.waitFor("window.__downloads.length > 1 && window.__downloads[1]");
      assert.equal(failed[0], "download:failed");
      assert.equal(typeof failed[1].message, "string");
      assert.ok(failed[1].message.length > 0);
    } finally {
      rmSync(folder);
      renameSync(`${folder}.kept`, folder);
    }
    assert.equal(existsSync(join(folder, "second.csv")), false);
  });

  it("never navigates the view to a remote address", async () => {
    const before = await app.url();
    await app.execute("window.location.href = 'https://example.org/';");
    await app.executeAsync("setTimeout(done, 300);");
    assert.equal(await app.url(), before);
    assert.equal(await app.execute("return typeof window.__KELVODRIM_SHELL__;"), "object");
  });
});

describe("closing the window", () => {
  it("ends the program with exit code 0", async () => {
    const home = mkdtempSync(join(tmpdir(), "kelvodrim-close-"));
    let child;
    try {
      const env = { ...process.env, NO_AT_BRIDGE: "1", XDG_DATA_HOME: join(home, "data") };
      child = spawnGroup(binary, [], { env, stdio: ["ignore", "pipe", "pipe"] });
      const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve(code ?? signal)));
      const window = await visibleWindow("^Kelvodrim$");
      // Give the set-up hook its moment; the close request then goes through the loop.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      await exec("/usr/bin/python3", [join(import.meta.dirname, "close-window.py"), window]);
      const code = await Promise.race([
        exited,
        new Promise((resolve) => setTimeout(() => resolve("timeout"), 30000)),
      ]);
      assert.equal(code, 0);
    } finally {
      // A program left running would keep this test, and ctest, waiting; its web processes
      // may outlive it for a moment.
      if (child) await endGroup(child);
      rmSync(home, { recursive: true, force: true });
    }
  });
});

describe("ending while a command waits for the database", () => {
  it("lets the command finish, keeps its write in the file and exits with code 0", async () => {
    const lockHolder = process.env.KELVODRIM_LOCK_HOLDER;
    assert.ok(lockHolder, "KELVODRIM_LOCK_HOLDER names the lock holder");
    const home = mkdtempSync(join(tmpdir(), "kelvodrim-inflight-"));
    // The driver starts the program; a wrapper of ours in between keeps its exit code.
    const status = join(home, "status");
    const wrapper = join(home, "kelvodrim");
    writeFileSync(wrapper, `#!/bin/sh\n"${binary}" "$@"\necho $? > "${status}"\n`);
    chmodSync(wrapper, 0o755);
    const db = join(home, "data", "dev.kelvodrim.tracker", "db.sqlite");
    let app;
    let holder;
    try {
      app = await startApp({ binary: wrapper, env: { XDG_DATA_HOME: join(home, "data"), NO_COLOR: "1" } });
      // Another program holds the write lock for 4 s: the call waits inside SQLite's busy
      // timeout (5 s), then succeeds.
      holder = spawn(lockHolder, [db, "4000"], { stdio: ["ignore", "pipe", "inherit"] });
      let held = "";
      holder.stdout.on("data", (chunk) => (held += chunk));
      await until(() => held.includes("locked"));
      await app.execute(`
        window.__created = window.__KELVODRIM_SHELL__.invoke("create_project",
          { input: { name: "Yarim yo'lda", color: "#abcdef" } });`);
      // A read goes past the lock; once it is answered, the waiting call has reached the program.
      assert.equal((await app.invoke("get_running_entry", {})).ok, true);
      assert.equal(holder.exitCode, null, "the lock is still held as the program is asked to end");
      await app.execute(`window.__KELVODRIM_SHELL__.invoke("plugin:process|exit", { code: 0 });`).catch(() => {});
      await until(() => existsSync(status) && readFileSync(status, "utf8").endsWith("\n"), 30000);
      assert.equal(readFileSync(status, "utf8"), "0\n");
      assert.doesNotMatch(app.output.text, / ERROR |broken assumption|Sanitizer/);
      // Folded in: the log is empty (its file may stay, as it could be another copy's).
      assert.equal(existsSync(`${db}-wal`) ? statSync(`${db}-wal`).size : 0, 0);
      const names = execFileSync("sqlite3", ["-readonly", db, "SELECT name FROM projects"], { encoding: "utf8" });
      assert.equal(names, "Yarim yo'lda\n");
    } finally {
      holder?.kill("SIGKILL");
      await app?.quit();
      rmSync(home, { recursive: true, force: true });
    }
  });
});

describe("a set-up that fails", () => {
  let home;
  let started;
  const xdotool = (...args) => promisify(execFile)("timeout", ["20", "xdotool", ...args]);
  // The program on a data folder that is a file; resolves once its window shows, focused.
  async function failingStart() {
    home = mkdtempSync(join(tmpdir(), "kelvodrim-fail-"));
    mkdirSync(join(home, "data"));
    writeFileSync(join(home, "data", "dev.kelvodrim.tracker"), "not a folder");
    started = run(binary, { ...process.env, NO_AT_BRIDGE: "1", XDG_DATA_HOME: join(home, "data"), NO_COLOR: "1" });
    await xdotool("search", "--sync", "--onlyvisible", "--name", "^Kelvodrim$", "windowfocus", "--sync");
    return started;
  }
  afterEach(() => {
    started?.child.kill("SIGKILL");
    rmSync(home, { recursive: true, force: true });
  });

  it("says why in a window, ends with 1 once it is answered, and never gets to the tray or hotkeys", async () => {
    const { ended } = await failingStart();
    await xdotool("key", "Escape");
    const { code, stdout, stderr } = await ended;
    assert.equal(code, 1);
    assert.match(stderr, /could not be set up: Database xatosi\nMa'lumotlar papkasini ochib bo'lmadi\n/);
    assert.doesNotMatch(stdout, /tray build failed|hotkey register failed|global shortcuts/);
  });

  it("ends on a quit signal while the window waits for its answer", async () => {
    const { child, ended } = await failingStart();
    child.kill("SIGTERM");
    assert.equal((await ended).code, 128 + 15);
  });
});

function run(file, env) {
  // In a group of its own, so whatever it started is gone before the test goes on.
  const child = spawnGroup(file, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  const ended = new Promise((resolve) => {
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (c) => (stdout += c));
    child.stderr.on("data", (c) => (stderr += c));
    const timer = setTimeout(() => child.kill("SIGKILL"), 20000);
    child.on("exit", async (code, signal) => {
      clearTimeout(timer);
      await endGroup(child);
      resolve({ code: code ?? signal, stdout, stderr });
    });
  });
  return { child, ended };
}

async function until(check, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const exec = promisify(execFile);

// The first visible window so named. xdotool walks every window; one that goes away meanwhile (the
// previous program's, say) fails the walk with BadWindow, so it walks again.
async function visibleWindow(name, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const { stdout } = await exec("xdotool", ["search", "--onlyvisible", "--name", name]);
      const id = stdout.trim().split("\n")[0];
      if (id) return id;
    } catch (error) {
      if (Date.now() > end) throw error;
    }
    if (Date.now() > end) throw new Error(`no visible window named ${name}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
async function pressKeys(keys) {
  await exec("xdotool", ["key", keys]);
}
