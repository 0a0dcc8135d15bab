// Hostile content in the real window: frames, stale keys and links that try to leave the pages.

import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { endGroup, spawnGroup, startApp } from "../app/driver.mjs";

const binary = process.env.KELVODRIM_BINARY;
assert.ok(binary, "KELVODRIM_BINARY names the program");

// A fake system handler for https links: a desktop entry that records the address it gets.
function installFakeBrowser(home) {
  const opened = join(home, "opened.txt");
  const script = join(home, "fake-browser.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  const apps = join(home, "data", "applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, "fake-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${script} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
  );
  const config = join(home, "config");
  mkdirSync(config, { recursive: true });
  writeFileSync(
    join(config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n" +
      "x-scheme-handler/http=fake-browser.desktop\n",
  );
  return () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);
}

describe("hostile pages", () => {
  let app;
  let home;
  let openedLinks;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "kelvodrim-hostile-"));
    openedLinks = installFakeBrowser(home);
    app = await startApp({
      binary,
      env: { XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"), HOME: home },
    });
  });

  after(async () => {
    await app?.quit();
    rmSync(home, { recursive: true, force: true });
  });

  it("gives frames no page object and refuses their direct calls", async () => {
    const seen = await app.executeAsync(`
      const probe = (setup) => new Promise((resolve) => {
        const frame = document.createElement("iframe");
        setup(frame);
        const finish = async () => {
          let object = "unreachable", call = "unreachable";
          try {
            object = typeof frame.contentWindow.__KELVODRIM_SHELL__;
            const r = await frame.contentWindow.fetch("ipc://localhost/list_projects", {
              method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
            call = r.status;
          } catch (e) { /* a cross-origin frame stays out of reach */ }
          frame.remove();
          resolve({ object, call });
        };
        frame.onload = finish;
        setTimeout(finish, 2000);  // a frame the policy blocks may never load
        document.body.appendChild(frame);
      });
      Promise.all([
        probe((f) => (f.srcdoc = "<p>inner</p>")),
        probe((f) => (f.src = "data:text/html,<p>inner</p>")),
      ]).then(done);`);
    assert.deepEqual(seen[0], { object: "undefined", call: 403 });
    assert.notEqual(seen[1].object, "object");
    assert.notEqual(seen[1].call, 200);
  });

  it("refuses the key of a page that was reloaded", async () => {
    const oldKey = await app.executeAsync(`
      const real = window.fetch;
      window.fetch = (url, options) => {
        window.fetch = real;
        done(options.headers["Kelvodrim-Invoke-Key"]);
        return real(url, options);
      };
      window.__KELVODRIM_SHELL__.invoke("list_projects", {});`);
    assert.equal(typeof oldKey, "string");
    await app.execute("window.__stale = true; location.reload();");
    await app.waitFor("document.readyState === 'complete' && window.__stale === undefined");
    const answers = await app.executeAsync(`
      const call = (key) => fetch("ipc://localhost/list_projects", { method: "POST",
        headers: { "Content-Type": "application/json", "Kelvodrim-Invoke-Key": key }, body: "{}" })
        .then((r) => r.status);
      Promise.all([call(${JSON.stringify(oldKey)}),
                   window.__KELVODRIM_SHELL__.invoke("list_projects", {}).then(() => "ok")]).then(done);`);
    assert.deepEqual(answers, [403, "ok"]);
  });

  it("sends https links for a new window to the system's handler and other schemes nowhere", async () => {
    const before = await app.url();
    // Clicked for real: the view opens no window without a user's gesture.
    await app.execute(`
      for (const [id, href] of [["js", "javascript:document.title='hijacked'"],
                                ["file", "file:///etc/passwd"],
                                ["https", "https://example.org/kelvodrim-link"]]) {
        const link = document.createElement("a");
        link.id = "hostile-" + id;
        link.href = href;
        link.target = "_blank";
        link.textContent = id;
        link.style = "position:fixed;left:10px;top:" + (10 + 40 * document.links.length) + "px;z-index:99999;font-size:24px";
        document.body.appendChild(link);
      }`);
    for (const id of ["js", "file", "https"]) await app.click(await app.find(`#hostile-${id}`));
    for (let i = 0; i < 100 && openedLinks().length === 0; ++i) await sleep(100);
    await sleep(500);
    assert.deepEqual(openedLinks(), ["https://example.org/kelvodrim-link"]);
    assert.equal(await app.url(), before);
    assert.equal(await app.execute("return document.title;"), "Kelvodrim");
    assert.equal((await app.command("GET", "/window/handles")).length, 1);
  });

  it("never navigates the view to a file address", async () => {
    const before = await app.url();
    await app.execute("window.location.href = 'file:///etc/passwd';");
    await app.executeAsync("setTimeout(done, 300);");
    assert.equal(await app.url(), before);
  });
});

describe("without --automation", () => {
  it("lets no automation session into the program", async () => {
    const home = mkdtempSync(join(tmpdir(), "kelvodrim-noauto-"));
    // The driver starts this wrapper, which notes the program's pid so the test can end it.
    const pidFile = join(home, "pid");
    const wrapper = join(home, "kelvodrim.sh");
    writeFileSync(wrapper, `#!/bin/sh\necho $$ > '${pidFile}'\nexec '${binary}' "$@"\n`);
    chmodSync(wrapper, 0o755);
    const { createServer } = await import("node:net");
    const port = await new Promise((resolve) => {
      const server = createServer().listen(0, "127.0.0.1", () => {
        const { port } = server.address();
        server.close(() => resolve(port));
      });
    });
    // The program the driver starts, and its web processes, are in the driver's group.
    const driver = spawnGroup("WebKitWebDriver", [`--port=${port}`], {
      env: { ...process.env, NO_AT_BRIDGE: "1", XDG_DATA_HOME: join(home, "data"), HOME: home },
      stdio: "ignore",
    });
    try {
      const base = `http://127.0.0.1:${port}`;
      for (let i = 0; i < 200; ++i) {
        try {
          if ((await (await fetch(`${base}/status`)).json()).value.ready) break;
        } catch {
          await sleep(50);
        }
      }
      let session = "none";
      try {
        const response = await fetch(`${base}/session`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({
            capabilities: {
              alwaysMatch: { browserName: "kelvodrim", "webkitgtk:browserOptions": { binary: wrapper, args: [] } },
            },
          }),
          signal: AbortSignal.timeout(15000),
        });
        const body = await response.json();
        session = body.value?.sessionId ? "created" : `refused ${response.status}`;
      } catch {
        session = "none within 15 s";
      }
      assert.notEqual(session, "created");
      // The program did start and is still running, just not under automation.
      assert.ok(existsSync(pidFile), "the driver did start the program");
      assert.doesNotThrow(() => process.kill(Number(readFileSync(pidFile, "utf8")), 0));
    } finally {
      await endGroup(driver);
      rmSync(home, { recursive: true, force: true });
    }
  });
});
