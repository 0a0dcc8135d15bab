// What every journey shares: a fresh home per test, openbox, the real program through
// tests/app/driver.mjs with a selenium-webdriver handle on the same session, the SQLite
// file, screenshots, and the desktop's side (keys, the tray host).

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { afterEach } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

import { By, Key, Session, WebDriver, until } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

import { endGroup, spawnGroup, startApp } from "../app/driver.mjs";

export { By, Key, until };

const here = dirname(fileURLToPath(import.meta.url));
export const binary = process.env.KELVODRIM_BINARY;
assert.ok(binary, "KELVODRIM_BINARY names the program");
const shotsDir = process.env.KELVODRIM_SHOTS ?? join(tmpdir(), "kelvodrim-shots");
const axeSource = readFileSync(join(here, "node_modules", "axe-core", "axe.min.js"), "utf8");

// Polls `probe` (sync or async) until it gives something truthy.
export async function waitUntil(probe, what, timeoutMs = 20000) {
  const until_ = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > until_) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(50);
  }
}

function startOpenbox() {
  const wm = spawn("openbox", [], { stdio: "ignore" });
  return wm;
}

async function openboxReady() {
  await waitUntil(
    () => execFileSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" }).includes("window id"),
    "openbox",
  );
}

export function xdotool(...args) {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

// One journey's world: a home of its own and the window manager. `open()` starts the program.
export class Desk {
  constructor(name) {
    this.name = name;
    this.home = mkdtempSync(join(tmpdir(), `kelvodrim-e2e-${name}-`));
    this.dataHome = join(this.home, "data");
    this.downloads = join(this.home, "Downloads");
    this.dbPath = join(this.dataHome, "dev.kelvodrim.tracker", "db.sqlite");
    this.exitFile = join(this.home, "exit-code");
    this.pdfPath = join(this.home, "invoice.pdf");
    this.wrapper = join(this.home, "kelvodrim-run");
    // The driver owns the program's process; the wrapper tells us how it ended.
    writeFileSync(this.wrapper, `#!/bin/sh\n"${binary}" "$@"\necho $? > "${this.exitFile}"\n`, { mode: 0o755 });
    mkdirSync(shotsDir, { recursive: true });
    this.wm = startOpenbox();
    this.app = null;
    // A failed step leaves what the window showed and the page it held, to read after the run.
    afterEach(async (t) => {
      if (t.passed) return;
      // What the driver and the program wrote: a program that ended says why here.
      const output = (this.app ?? this.lastApp)?.output.text ?? "";
      if (output) console.error(`# the driver's and the program's output, last lines:\n${output.split("\n").slice(-60).join("\n")}`);
      if (!this.app) return;
      const name = `failed-${t.name.replace(/[^A-Za-z0-9]+/g, "-").slice(0, 60)}`;
      try {
        await this.picture(name);
        const html = await this.driver.executeScript("return document.documentElement.outerHTML;");
        writeFileSync(join(shotsDir, `${this.name}-${name}.html`), html);
      } catch (error) {
        console.error(`# no snapshot of the failure: ${error.message}`);
      }
    });
  }

  env() {
    return {
      HOME: this.home,
      XDG_DATA_HOME: this.dataHome,
      XDG_CONFIG_HOME: join(this.home, "config"),
      XDG_CACHE_HOME: join(this.home, "cache"),
      KELVODRIM_PRINT_TO: this.pdfPath,
      NO_AT_BRIDGE: "1",
      NO_COLOR: "1",
    };
  }

  async open() {
    await openboxReady();
    rmSync(this.exitFile, { force: true });
    const app = await startApp({ binary: this.wrapper, env: this.env() });
    const driver = new WebDriver(new Session(app.sessionId, {}), new Executor(new HttpClient(app.base)));
    this.app = app;
    this.lastApp = app;
    this.driver = driver;
    await this.waitText("h1", "Bugun", 20000);
    await this.subscribed();
    return driver;
  }

  // The page subscribes to native events (tray, hotkeys) from effects after its first render,
  // each with a call on the channel. A call sent after those effects is answered after theirs,
  // so once it comes back the subscriptions are in place and no event can fall between.
  async subscribed() {
    await this.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      setTimeout(() => {
        window.__KELVODRIM_SHELL__
          .invoke("plugin:event|unlisten", { event: "e2e:none", eventId: 0 })
          .then(() => done(true), () => done(true));
      }, 0);`);
  }

  // --- the page ---

  async waitFor(css, timeoutMs = 20000) {
    return this.driver.wait(until.elementLocated(By.css(css)), timeoutMs, `no ${css}`);
  }

  // The first element matching `css` whose text contains `text`, found in the page in one call.
  async waitText(css, text, timeoutMs = 20000) {
    return waitUntil(
      () =>
        this.driver.executeScript(
          `return [...document.querySelectorAll(arguments[0])].find((el) => el.textContent.includes(arguments[1])) ?? null;`,
          css,
          text,
        ),
      `${css} with "${text}"`,
      timeoutMs,
    );
  }

  // The button whose accessible label, or else its text, is `label`.
  async button(label, timeoutMs = 20000) {
    return waitUntil(
      () =>
        this.driver.executeScript(
          `return [...document.querySelectorAll("button")].find((b) =>
             (b.getAttribute("aria-label") ?? b.innerText.trim()) === arguments[0]) ?? null;`,
          label,
        ),
      `button ${label}`,
      timeoutMs,
    );
  }

  // Finds the button and clicks it. A click that WebDriver refuses because the button cannot take
  // it yet (still moving into place on a loaded machine) never reached the page, so it is tried
  // again until the wait runs out.
  async press(label, timeoutMs = 20000) {
    return waitUntil(
      async () => {
        try {
          await (await this.button(label, timeoutMs)).click();
          return true;
        } catch (error) {
          if (error?.name === "ElementNotInteractableError" || error?.name === "ElementClickInterceptedError") {
            return false;
          }
          throw error;
        }
      },
      `button ${label} to take a click`,
      timeoutMs,
    );
  }

  // The open dialog, once its opening animation has run and been applied (buttons inside it take
  // no clicks before). WebKit calls an animation finished by the clock but keeps the style of the
  // last frame it drew until the next rendering update; a click aimed then lands on the backdrop
  // once the dialog moves. So the check runs in an animation frame, after its animation update.
  async waitDialog(timeoutMs = 20000) {
    return waitUntil(
      () =>
        this.driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          requestAnimationFrame(() => {
            const dialog = document.querySelector("[role=dialog]");
            if (!dialog || dialog.dataset.state !== "open") return done(null);
            const moving = [dialog, ...document.querySelectorAll("[data-state=open]")]
              .some((el) => el.getAnimations().some((a) => a.playState !== "finished"));
            done(moving ? null : dialog);
          });`),
      "an open, settled dialog",
      timeoutMs,
    );
  }

  // Asks the window for a size and waits until the page is laid out at the size it got (the
  // window keeps 880 × 560 as its smallest).
  async resize(width, height) {
    const want = [Math.max(width, 880), Math.max(height, 560)].join();
    await this.app.setWindowRect({ width, height });
    // The page lays itself out for the new size a little after the window has it.
    await waitUntil(
      async () => (await this.driver.executeScript("return [innerWidth, innerHeight].join();")) === want,
      `the page at ${want}`,
    );
  }

  // Presses Tab, as a person would from the top of the window, until `probe` (a script given
  // document.activeElement) holds; false if it never did within `most` presses.
  async tabUntil(probe, most = 30) {
    await this.driver.executeScript("document.activeElement?.blur();");
    for (let i = 0; i < most; i++) {
      await this.driver.actions().sendKeys(Key.TAB).perform();
      if (await this.driver.executeScript(`return (${probe})(document.activeElement);`)) return true;
    }
    return false;
  }

  text(css) {
    return this.driver.findElement(By.css(css)).getText();
  }

  invoke(cmd, args = {}) {
    return this.app.invoke(cmd, args);
  }

  async must(cmd, args = {}) {
    const reply = await this.invoke(cmd, args);
    assert.equal(reply.ok, true, `${cmd}: ${JSON.stringify(reply.value)}`);
    return reply.value;
  }

  async goto(route) {
    await this.driver.executeScript(`location.hash = arguments[0];`, `#${route}`);
  }

  // Sets a field the way typing would end, for inputs (date and time) that take no keys here.
  async setValue(element, value) {
    await this.driver.executeScript(
      `const el = arguments[0];
       const proto = el instanceof HTMLSelectElement ? HTMLSelectElement : HTMLInputElement;
       Object.getOwnPropertyDescriptor(proto.prototype, "value").set.call(el, arguments[1]);
       el.dispatchEvent(new Event("input", { bubbles: true }));
       el.dispatchEvent(new Event("change", { bubbles: true }));`,
      element,
      value,
    );
  }

  // The serious and critical findings of axe-core on what the window shows now, one line each.
  async axeFindings() {
    if (!(await this.driver.executeScript("return typeof window.axe;")).includes("object")) {
      await this.driver.executeScript(axeSource);
    }
    return this.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.axe.run(document, { resultTypes: ["violations"] }).then(
        (result) => done(result.violations
          .filter((v) => v.impact === "serious" || v.impact === "critical")
          .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "))),
        (error) => done(["axe failed: " + error]));`);
  }

  async picture(name) {
    const png = await this.app.screenshot();
    const path = join(shotsDir, `${this.name}-${name}.png`);
    writeFileSync(path, png);
    return path;
  }

  // What the window shows, kept as a picture; every screen and dialog a journey looks at is also
  // held to axe-core, and a serious or critical finding fails the step.
  async shot(name) {
    const path = await this.picture(name);
    assert.deepEqual(await this.axeFindings(), [], `axe-core on ${this.name}-${name}`);
    return path;
  }

  // --- the database file ---

  sql(query) {
    const out = execFileSync("sqlite3", ["-json", "-readonly", this.dbPath, query], { encoding: "utf8" });
    return out.trim() ? JSON.parse(out) : [];
  }

  // --- the desktop ---

  async windowId() {
    return waitUntil(
      () => xdotool("search", "--onlyvisible", "--name", "^Kelvodrim$").split("\n")[0],
      "the Kelvodrim window",
    );
  }

  // Closes the window as a person would: Alt+F4 to openbox, which asks the program to close.
  // Resolves with the program's exit code once it has ended (the wrapper writes it then). The
  // limit is for a machine that is very busy; a failure says whether the window was still there
  // (the close never reached the program) or the program was slow to end after it.
  async closeWindow() {
    const wid = await this.windowId();
    xdotool("windowactivate", "--sync", wid);
    xdotool("key", "alt+F4");
    const asked = Date.now();
    let windowGone = null;
    const code = await waitUntil(
      () => {
        if (windowGone === null && !this.windowShown()) windowGone = Date.now() - asked;
        return existsSync(this.exitFile) && readFileSync(this.exitFile, "utf8").trim();
      },
      "the program to end after Alt+F4",
      60000,
    ).catch((error) => {
      const window = windowGone === null ? "the window is still shown" : `the window went after ${windowGone} ms`;
      throw new Error(`${error.message}; ${window}`);
    });
    await this.app.quit();
    this.app = null;
    return Number(code);
  }

  windowShown() {
    try {
      return xdotool("search", "--onlyvisible", "--name", "^Kelvodrim$") !== "";
    } catch {
      return false; // xdotool fails when it finds none
    }
  }

  // A program started by the test itself, not by the driver (with the desk's environment): it
  // and its web processes are one group, for `endProgram`.
  startProgram() {
    return spawnGroup(binary, [], { env: { ...process.env, ...this.env() }, stdio: "ignore" });
  }

  endProgram(program) {
    return endGroup(program);
  }

  // Every process the desk started is gone before its home is removed: none writes there then.
  async close() {
    await this.app?.quit();
    this.app = null;
    const wm = this.wm;
    const wmGone = new Promise((resolve) => (wm.exitCode ?? wm.signalCode) === null ? wm.once("exit", resolve) : resolve());
    wm.kill("SIGTERM");
    await wmGone;
    rmSync(this.home, { recursive: true, force: true });
  }
}

// A stand-in for the desktop's tray host: the watcher of tests/tray/desktop_e2e.py, run by
// tray_host.py and driven line by line.
export class TrayHost {
  constructor() {
    this.proc = spawn("/usr/bin/python3", [join(here, "tray_host.py")], { stdio: ["pipe", "pipe", "inherit"] });
    this.lines = createInterface({ input: this.proc.stdout })[Symbol.asyncIterator]();
  }

  // Resolves once the watcher owns its name on the session bus.
  ready() {
    return this.read("start-up");
  }

  async read(what, timeoutMs = 20000) {
    const next = await Promise.race([
      this.lines.next(),
      sleep(timeoutMs).then(() => ({ value: JSON.stringify({ error: `no answer to ${what}` }) })),
    ]);
    if (next.done) throw new Error("the tray host ended");
    const answer = JSON.parse(next.value);
    if (answer.error) throw new Error(answer.error);
    return answer;
  }

  ask(line, timeoutMs = 20000) {
    this.proc.stdin.write(line + "\n");
    return this.read(line, timeoutMs);
  }

  close() {
    this.proc.stdin.end();
    this.proc.kill("SIGTERM");
  }
}

// Local wall-clock instants of today, as the page files them.
export function todayAt(hours, minutes = 0, seconds = 0) {
  const d = new Date();
  d.setHours(hours, minutes, seconds, 0);
  return d;
}

export const iso = (date) => date.toISOString();
