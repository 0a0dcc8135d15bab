// The shell beside its floor (a bare WebKitGTK window, shell_peer), in one run, under Xvfb:
//   bench/shell_bench.sh <build dir> [--smoke]
// (a) exec to the first page script and to the Tracker route drawn;
// (b) a small command's round trip page -> native -> page, against a bare echo;
// (c) resident and proportional memory of all processes (program + web + network) after load.
// Goals: the first script within 1.1x of the floor's, the Tracker drawn within 1.2x, the rest
// within 1.3x. Prints medians and ratios.
// Settings differ in one point: without a GPU render node the program paints with Skia on the CPU
// (src/shell/gtk/run.cpp), while the floor keeps WebKit's default, GPU painting through Mesa's
// software GL here.
//
// How it observes: WebKitWebDriver starts shell_exec.sh, which stamps the clock and becomes the
// binary with shell_marks.so preloaded; that adds the marker script below after the host's own
// user script, so both pages record the same marks. RUNS (5) and CALLS (500, in 5 slices) set the
// sizes.

import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";

import { startApp } from "../tests/app/driver.mjs";

const args = process.argv.slice(2);
const smoke = args.includes("--smoke");
const buildDir = args.find((a) => !a.startsWith("--"));
if (!buildDir) throw new Error("usage: shell_bench.mjs <build dir> [--smoke]");
const RUNS = smoke ? 1 : Number(process.env.RUNS ?? 5);
const CALLS = smoke ? 5 : Number(process.env.CALLS ?? 500);
const WARMUP = smoke ? 1 : 20;
const SLICES = smoke ? 1 : 5;
const SETTLE_MS = smoke ? 0 : 1500;
const here = dirname(fileURLToPath(import.meta.url));
const launcher = join(here, "shell_exec.sh");
const preload = resolve(buildDir, "shell_marks.so");

// Runs at document start in both pages. `drawn` is the page's own test of being on screen; the
// mark is taken two frames after it first holds, when that content has been painted. `rendered`
// (the program only) marks the first DOM its own script put in.
const marksScript = (drawn, rendered = "false") => `(() => {
  const now = () => performance.timeOrigin + performance.now();
  const marks = { script: now() };
  Object.defineProperty(window, "__shellBenchMarks", { value: marks });
  const drawn = () => (${drawn});
  const rendered = () => (${rendered});
  const check = () => {
    if (!marks.rendered && rendered()) marks.rendered = now();
    if (marks.ready || document.readyState === "loading" || !drawn()) return;
    marks.ready = now();
    observer.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => { marks.drawn = now(); }));
  };
  // The page's first call: its script has come over the scheme and begun to run.
  const fetch = window.fetch;
  window.fetch = function (...args) {
    if (marks.firstCall === undefined) marks.firstCall = now();
    return fetch.apply(this, args);
  };
  const observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true, characterData: true });
  document.addEventListener("readystatechange", check);
})();`;

// The Tracker with its data in: its heading is there and nothing is still loading.
const TRACKER_DRAWN = `location.hash.startsWith("#/tracker") &&
  document.querySelector("#root main h1") !== null &&
  !document.getElementById("root").textContent.includes("Yuklanmoqda")`;

const subjects = {
  floor: {
    binary: resolve(buildDir, "shell_peer"),
    drawn: "document.body !== null",
    commands: ["echo"],
  },
  app: {
    binary: resolve(buildDir, "kelvodrim"),
    drawn: TRACKER_DRAWN,
    rendered: `document.getElementById("root")?.firstElementChild != null`,
    commands: ["get_running_entry", "list_projects"],
  },
};

function children(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// RSS and PSS in MiB of everything the driver started (the binary and its helpers), by process
// kind and in total; the driver itself is not counted.
function memory(driverPid) {
  const total = { rss: 0, pss: 0 };
  const kinds = {};
  const queue = children(driverPid);
  while (queue.length) {
    const pid = queue.pop();
    queue.push(...children(pid));
    let rollup;
    let name;
    try {
      rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    } catch {
      continue; // gone meanwhile
    }
    const kind = name.startsWith("WebKitWebProces")
      ? "web"
      : name.startsWith("WebKitNetworkPr")
        ? "network"
        : "ui";
    const rss = Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]) / 1024;
    const pss = Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) / 1024;
    kinds[kind] ??= { rss: 0, pss: 0 };
    kinds[kind].rss += rss;
    kinds[kind].pss += pss;
    total.rss += rss;
    total.pss += pss;
  }
  if (!kinds.ui || !kinds.web || !kinds.network) {
    throw new Error(`expected a UI, a web and a network process, found ${Object.keys(kinds)}`);
  }
  return { total, kinds };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Mean round trip in ms of `calls` sequential invokes of `command`, timed inside the page.
async function roundTrip(app, command, calls) {
  const ms = await app.executeAsync(
    `(async () => {
       const invoke = window.__KELVODRIM_SHELL__.invoke;
       const t = performance.now();
       for (let i = 0; i < arguments[1]; i++) await invoke(arguments[0], {});
       done((performance.now() - t) / arguments[1]);
     })().catch((e) => done({ failed: String(e && (e.message ?? e)) }));`,
    [command, calls],
  );
  if (typeof ms !== "number") throw new Error(`${command}: ${JSON.stringify(ms)}`);
  return ms;
}

// Starts one subject and waits until its page is drawn; `exec` is the launcher's stamp.
async function open({ binary, drawn, rendered }) {
  const home = mkdtempSync(join(tmpdir(), "kelvodrim-bench-"));
  const stamp = join(home, "exec-stamp");
  let app;
  try {
    app = await startApp({
      binary: launcher,
      env: {
        HOME: home,
        XDG_DATA_HOME: join(home, "data"),
        SHELL_BENCH_STAMP: stamp,
        SHELL_BENCH_TARGET: binary,
        SHELL_BENCH_PRELOAD: preload,
        SHELL_BENCH_MARKS: marksScript(drawn, rendered),
      },
    });
    // With the page's own marks (performance.mark "kelvodrim:…"), where it sets them.
    const marks = await app.waitFor(
      `window.__shellBenchMarks && window.__shellBenchMarks.drawn && Object.assign({},
         window.__shellBenchMarks,
         Object.fromEntries(performance.getEntriesByType("mark")
           .map((m) => [m.name, performance.timeOrigin + m.startTime])))`,
      60000,
    );
    const exec = Number(readFileSync(stamp, "utf8").trim().replace(",", ".")) * 1000;
    const since = (mark) => (mark === undefined ? undefined : mark - exec);
    return {
      app,
      home,
      firstScript: since(marks.script),
      firstCall: since(marks.firstCall),
      pageScript: since(marks["kelvodrim:script"]),
      modules: since(marks["kelvodrim:modules"]),
      data: since(marks["kelvodrim:data"]),
      rendered: since(marks.rendered),
      drawn: since(marks.drawn),
    };
  } catch (error) {
    if (app) {
      error.message += `\n--- output ---\n${app.output.text}`;
      await app.quit();
    }
    rmSync(home, { recursive: true, force: true });
    throw error;
  }
}

async function close(opened) {
  await opened.app.quit();
  rmSync(opened.home, { recursive: true, force: true });
}

// One run: the two start one after the other (the first sits idle meanwhile), then both stay
// open, so their memory is read at the same moment (shared pages split alike) and their round
// trips are timed in alternating slices.
async function measureRun(order) {
  const opened = {};
  try {
    for (const name of order) opened[name] = await open(subjects[name]);
    await sleep(SETTLE_MS);
    const result = {};
    for (const name of order) {
      const { app, ...marks } = opened[name];
      const taken = memory(app.driver.pid);
      result[name] = { ...marks, memory: taken, roundTrip: {} };
    }
    const slices = {};
    for (const name of order) {
      for (const command of subjects[name].commands) {
        await roundTrip(opened[name].app, command, WARMUP);
        slices[`${name} ${command}`] = [];
      }
    }
    for (let slice = 0; slice < SLICES; slice++) {
      for (const name of order) {
        for (const command of subjects[name].commands) {
          const ms = await roundTrip(opened[name].app, command, CALLS / SLICES);
          slices[`${name} ${command}`].push(ms);
        }
      }
    }
    for (const name of order) {
      for (const command of subjects[name].commands) {
        result[name].roundTrip[command] = median(slices[`${name} ${command}`]);
      }
    }
    return result;
  } finally {
    for (const name of order) if (opened[name]) await close(opened[name]);
  }
}

const load = () =>
  loadavg()
    .map((v) => v.toFixed(2))
    .join(" ");

console.log(`load average before: ${load()}`);
const runs = { floor: [], app: [] };
for (let run = 0; run < RUNS; run++) {
  // Alternating which starts first spreads any drift of the machine over both.
  const result = await measureRun(run % 2 ? ["app", "floor"] : ["floor", "app"]);
  runs.floor.push(result.floor);
  runs.app.push(result.app);
}

const rows = [];
const row = (label, pick, floorPick, unit, digits, goal = 1.3) => {
  const apps = runs.app.map(pick);
  const floors = runs.floor.map(floorPick ?? pick);
  // The ratio is the median of each run's own: app and floor of one run saw the same machine.
  const paired = apps.map((a, i) => a / floors[i]);
  const [app, floor, ratio] = [median(apps), median(floors), median(paired)];
  rows.push({ label, app, floor, unit, digits, ratio, paired, goal });
};
row("exec -> first page script", (r) => r.firstScript, null, "ms", 0, 1.1);
row("exec -> Tracker drawn (floor: empty page drawn)", (r) => r.drawn, null, "ms", 0, 1.2);
for (const command of subjects.app.commands) {
  row(`round trip ${command} (floor: echo)`, (r) => r.roundTrip[command], (r) => r.roundTrip.echo,
      "ms", 3);
}
row("resident memory, all processes", (r) => r.memory.total.rss, null, "MiB", 0);
row("proportional memory, all processes", (r) => r.memory.total.pss, null, "MiB", 0);
for (const kind of ["ui", "web", "network"]) {
  row(`  of which ${kind} process, RSS`, (r) => r.memory.kinds[kind].rss, null, "MiB", 0);
  row(`  of which ${kind} process, PSS`, (r) => r.memory.kinds[kind].pss, null, "MiB", 0);
}

const range = (values) => `${Math.min(...values).toFixed(2)}-${Math.max(...values).toFixed(2)}`;
for (const { label, app, floor, unit, digits, ratio, paired, goal: limit } of rows) {
  const value = (v) => `${v.toFixed(digits).padStart(8)} ${unit.padEnd(3)}`;
  const goal = label.startsWith("  ") ? "" : ratio <= limit ? `  within ${limit}` : `  OVER ${limit}`;
  console.log(
    `${label.padEnd(48)} app ${value(app)} floor ${value(floor)} ratio ${ratio.toFixed(2)}` +
      ` (runs ${range(paired)})${goal}`,
  );
}
const step = (from, to) => median(runs.app.map((r) => r[to] - r[from])).toFixed(0);
console.log(
  `program only: first script -> the page's first call ${step("firstScript", "firstCall")} ms` +
    ` (its script over the scheme and evaluated), first call -> first render` +
    ` ${step("firstCall", "rendered")} ms`,
);
console.log(
  `program only: first script -> first render ${step("firstScript", "rendered")} ms,` +
    ` first render -> Tracker drawn ${step("rendered", "drawn")} ms`,
);
// The page's own marks (ui/src/main.tsx) split the first span; a page without them prints none.
if (runs.app.every((r) => Number.isFinite(r.pageScript) && Number.isFinite(r.data))) {
  console.log(
    `  first script -> page script runs ${step("firstScript", "pageScript")} ms,` +
      ` -> modules evaluated ${step("pageScript", "modules")} ms,` +
      ` -> first data in ${step("modules", "data")} ms, -> first render ${step("data", "rendered")} ms`,
  );
}
console.log(`(medians of ${RUNS} runs, ${CALLS} calls per round trip; ratio: median of runs' own)`);
console.log(`load average after: ${load()}`);

const measured = (r) => Number.isFinite(r.app) && Number.isFinite(r.floor) && r.floor > 0;
if (smoke && !(rows.every(measured) && Number.isFinite(runs.app[0].rendered))) {
  throw new Error("the smoke run measured nothing");
}
