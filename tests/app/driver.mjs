// A small W3C WebDriver client for the real kelvodrim executable, driven through
// WebKitWebDriver. Reusable by every end-to-end test:
//
//   import { startApp } from "../app/driver.mjs";
//   const app = await startApp({ binary, env: { XDG_DATA_HOME: dir } });
//   await app.executeAsync("window.__KELVODRIM_SHELL__.invoke('list_projects').then(done)");
//   await app.quit();
//
// Run the test itself under tests/with-display.sh (its own X server and session bus).

import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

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

  // Two animation frames first, so the picture is not stale.
  async screenshot() {
    await this.executeAsync("requestAnimationFrame(() => requestAnimationFrame(() => done()));");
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

  // Ends the session (the program exits with it) and stops the driver.
  async quit() {
    try {
      await request(this.base, "DELETE", `/session/${this.sessionId}`);
    } catch {
      // The program may be gone already.
    }
    await stopDriver(this.driver);
  }
}

async function stopDriver(driver) {
  if (driver.exitCode !== null || driver.signalCode !== null) return;
  const exited = new Promise((resolve) => driver.once("exit", resolve));
  driver.kill("SIGTERM");
  await Promise.race([exited, sleep(3000)]);
  if (driver.exitCode === null && driver.signalCode === null) driver.kill("SIGKILL");
}

// Starts WebKitWebDriver and a session on the program started with --automation.
// `env` is added to the environment the driver (and so the program) gets.
export async function startApp({ binary, env = {}, args = [], timeoutMs = 30000 }) {
  const port = await freePort();
  const output = { text: "" };
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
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
          "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
        },
      },
    });
    const app = new App(base, session.sessionId, driver, output);
    await app.waitFor("document.readyState === 'complete'", timeoutMs);
    return app;
  } catch (error) {
    await stopDriver(driver);
    error.message += `\n--- output ---\n${output.text}`;
    throw error;
  }
}
