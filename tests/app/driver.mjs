// A small W3C WebDriver client for the real kelvodrim executable, driven through
// WebKitWebDriver. Reusable by every end-to-end test:
//
//   import { startApp } from "../app/driver.mjs";
//   const app = await startApp({ binary, env: { XDG_DATA_HOME: dir } });
//   await app.executeAsync("window.__KELVODRIM_SHELL__.invoke('list_projects').then(done)");
//   await app.quit();
//
// Run the test itself under tests/with-display.sh (its own X server and session bus).
//
// The driver starts the program, and the program WebKit's web and network processes, which go on
// writing in the program's folders for a moment after it ends. All of them are one process
// group (`spawnGroup`), and `quit()` returns only once every one of them is gone (`endGroup`),
// so a test may remove those folders then.

import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
// How long a script run in the page may take to call back (the driver's own default is 30 s):
// a loaded machine may hold the page's frames back that long.
const kScriptTimeoutMs = 90000;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

class WebDriverError extends Error {
  constructor(status, value) {
    super(`WebDriver ${status}: ${value?.error ?? ""} ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.value = value;
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const json = text ? JSON.parse(text) : {};
  if (!response.ok) throw new WebDriverError(response.status, json.value);
  return json.value;
}

export class App {
  constructor(base, sessionId, driver, output) {
    this.base = base;
    this.sessionId = sessionId;
    this.driver = driver;
    this.output = output; // the driver's and the program's own output, as it arrives
  }

  command(method, path, body) {
    return request(this.base, method, `/session/${this.sessionId}${path}`, body);
  }

  // Runs `script` (a function body) in the page; `arguments` holds args.
  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  // `script` is a function body that has `done` (the last argument) to call with the result.
  executeAsync(script, args = []) {
    const body = `const done = arguments[arguments.length - 1];\n${script}`;
    return this.command("POST", "/execute/async", { script: body, args });
  }

  // Calls the page object's invoke; resolves with {ok, value} instead of throwing.
  invoke(cmd, args = {}) {
    return this.executeAsync(
      `window.__KELVODRIM_SHELL__.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value }),
         (value) => done({ ok: false, value }));`,
      [cmd, args],
    );
  }

  async find(css) {
    const found = await this.command("POST", "/element", { using: "css selector", value: css });
    return found[ELEMENT];
  }

  click(elementId) {
    return this.command("POST", `/element/${elementId}/click`, {});
  }

  text(elementId) {
    return this.command("GET", `/element/${elementId}/text`);
  }

  url() {
    return this.command("GET", "/url");
  }

  navigate(url) {
    return this.command("POST", "/url", { url });
  }

  windowRect() {
    return this.command("GET", "/window/rect");
  }

  setWindowRect(rect) {
    return this.command("POST", "/window/rect", rect);
  }

  // Two animation frames first, so the picture is not stale. A page that draws no frame for
  // long is noted in the test's output: on a loaded machine the wait can reach the session's
  // script limit (kScriptTimeoutMs), and then the step fails saying so.
  async screenshot() {
    const start = Date.now();
    await this.executeAsync("requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    const waited = Date.now() - start;
    if (waited > 5000) console.error(`# two animation frames took ${waited} ms`);
    return Buffer.from(await this.command("GET", "/screenshot"), "base64");
  }

  // Waits until `predicate` (a page expression) is truthy.
  async waitFor(expression, timeoutMs = 10000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute(`return (${expression});`);
      if (value) return value;
      if (Date.now() > until) throw new Error(`timed out waiting for ${expression}`);
      await sleep(50);
    }
  }

  // Ends the session (the program exits with it), then the driver and whatever of the
  // program's processes is left; resolves once none of them runs.
  async quit() {
    try {
      await request(this.base, "DELETE", `/session/${this.sessionId}`);
    } catch {
      // The program may be gone already.
    }
    await endGroup(this.driver);
  }
}

// The groups started here and not yet ended; a test process that exits without ending one
// (a failed hook, an uncaught error) kills it on the way out.
const groups = new Set();
process.on("exit", () => {
  for (const pgid of groups) signalGroup(pgid, "SIGKILL");
});

// Whatever runs in the group: pid, state and name, one a line. A zombie, ended and only waiting
// for its parent, holds no file and is left out.
export function groupMembers(pgid) {
  const members = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue; // gone meanwhile
    }
    // "pid (name) state ppid pgrp ..."; the name may hold spaces and brackets.
    const close = stat.lastIndexOf(")");
    const [state, , pgrp] = stat.slice(close + 2).split(" ");
    if (Number(pgrp) === pgid && state !== "Z") {
      members.push(`${entry} ${state} ${stat.slice(stat.indexOf("(") + 1, close)}`);
    }
  }
  return members;
}

// A process group's id stays taken while any process of it lives, so a group that still has
// members is ours to signal.
function signalGroup(pgid, signal) {
  if (groupMembers(pgid).length === 0) return;
  try {
    process.kill(-pgid, signal);
  } catch {
    // ended meanwhile
  }
}

async function groupGone(pgid, timeoutMs) {
  const until = Date.now() + timeoutMs;
  while (groupMembers(pgid).length > 0) {
    if (Date.now() > until) return false;
    await sleep(50);
  }
  return true;
}

// Starts `command` as the leader of a process group of its own; what it starts stays in the
// group.
export function spawnGroup(command, args, options = {}) {
  const child = spawn(command, args, { ...options, detached: true });
  if (child.pid) groups.add(child.pid);
  return child;
}

// Ends every process of the group `child` leads: SIGTERM (the program then closes its data
// file as on any way out), SIGKILL for what is left after `graceMs`. Resolves once none runs.
export async function endGroup(child, graceMs = 10000) {
  const pgid = child.pid;
  if (!pgid || !groups.has(pgid)) return;
  signalGroup(pgid, "SIGTERM");
  if (!(await groupGone(pgid, graceMs))) {
    signalGroup(pgid, "SIGKILL");
    // Only a process stuck in the kernel outlives SIGKILL, and not for long.
    if (!(await groupGone(pgid, 60000))) {
      throw new Error(`still running 60 s after SIGKILL: ${groupMembers(pgid).join("; ")}`);
    }
  }
  groups.delete(pgid);
}

// Starts WebKitWebDriver and a session on the program started with --automation.
// `env` is added to the environment the driver (and so the program) gets.
export async function startApp({ binary, env = {}, args = [], timeoutMs = 30000 }) {
  const port = await freePort();
  const output = { text: "" };
  const driver = spawnGroup("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, NO_AT_BRIDGE: "1", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  driver.stdout.on("data", (chunk) => (output.text += chunk));
  driver.stderr.on("data", (chunk) => (output.text += chunk));
  const base = `http://127.0.0.1:${port}`;
  const until = Date.now() + timeoutMs;
  for (;;) {
    try {
      const status = await request(base, "GET", "/status");
      if (status.ready) break;
    } catch {
      // not listening yet
    }
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${output.text}`);
    if (Date.now() > until) throw new Error("WebKitWebDriver did not start");
    await sleep(50);
  }
  try {
    const session = await request(base, "POST", "/session", {
      capabilities: {
        alwaysMatch: {
          browserName: "kelvodrim",
          timeouts: { script: kScriptTimeoutMs },
          "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
        },
      },
    });
    const app = new App(base, session.sessionId, driver, output);
    await app.waitFor("document.readyState === 'complete'", timeoutMs);
    return app;
  } catch (error) {
    await endGroup(driver);
    error.message += `\n--- output ---\n${output.text}`;
    throw error;
  }
}
