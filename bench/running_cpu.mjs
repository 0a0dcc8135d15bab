// What a running timer costs the machine, beside its floor, in one run:
//   bench/running_cpu.sh <build dir> [--smoke]      (RUNS=1 WINDOW=30 SETTLE=10 by default)
// Each subject gets an X server (Xvfb, 1280x800) and a session bus of its own
// (tests/with-display.sh); over WINDOW seconds the bench counts the CPU ticks (/proc/PID/stat
// utime + stime) of every process under it (the binary, its web and network processes, the bus
// and what it started, and the X server):
//   floor        clock_peer: a bare WebKitGTK window whose page writes a clock once a second;
//   no timer     the program on an empty data folder;
//   running      the program with one running entry, its window shown;
//   hidden       the same, with its window unmapped.
// (WebKit tells the page it is hidden alike for an unmapped window and for one a window manager
// minimized, so no window manager is started.)
// Goals: running within 1.1x the floor; hidden at most 0.1 % of one core, no timer at most 0.5 %.

import { spawn, execFileSync } from "node:child_process";
import {
  accessSync,
  constants,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
} from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";

const args = process.argv.slice(2);
const smoke = args.includes("--smoke");
const buildDir = args.find((a) => !a.startsWith("--"));
if (!buildDir) throw new Error("usage: running_cpu.mjs <build dir> [--smoke]");
const RUNS = smoke ? 1 : Number(process.env.RUNS ?? 1);
const WINDOW_S = smoke ? 2 : Number(process.env.WINDOW ?? 30);
const SETTLE_S = smoke ? 3 : Number(process.env.SETTLE ?? 10);
const HZ = Number(
  execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim(),
);
const program = resolve(buildDir, "kelvodrim");
const peer = resolve(buildDir, "clock_peer");
const withDisplay = fileURLToPath(
  new URL("../tests/with-display.sh", import.meta.url),
);

// The program paints with Skia on the CPU when no GPU render node can be opened; the floor is
// given the same painting, so the two differ only in their pages.
function cpuPaintingEnv() {
  let nodes = [];
  try {
    nodes = readdirSync("/dev/dri").filter((n) => n.startsWith("renderD"));
  } catch {
    // no /dev/dri at all
  }
  const usable = nodes.some((n) => {
    try {
      accessSync(join("/dev/dri", n), constants.R_OK | constants.W_OK);
      return true;
    } catch {
      return false;
    }
  });
  return usable || process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING
    ? {}
    : { WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1" };
}

function waitExit(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null)
    return Promise.resolve();
  return Promise.race([new Promise((r) => child.once("exit", r)), sleep(ms)]);
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  await waitExit(child, 5000);
  if (child.exitCode === null && child.signalCode === null) {
    child.kill("SIGKILL");
    await waitExit(child, 5000);
  }
}

// The display of the process `pid` as the display wrapper set it, or null before its exec.
function displayOf(pid) {
  try {
    const vars = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
    return (
      vars.find((v) => v.startsWith("DISPLAY="))?.slice("DISPLAY=".length) ??
      null
    );
  } catch {
    return null; // not there yet, or gone
  }
}

// /proc/PID/stat: fields after the command's closing parenthesis; ppid is the 2nd, utime and
// stime the 12th and 13th.
function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    const comm = text.slice(text.indexOf("(") + 1, text.lastIndexOf(")"));
    return {
      pid,
      comm,
      ppid: Number(fields[1]),
      ticks: Number(fields[11]) + Number(fields[12]),
    };
  } catch {
    return null; // gone meanwhile
  }
}

function tree(root) {
  const all = readdirSync("/proc")
    .filter((e) => /^\d+$/.test(e))
    .map(Number)
    .map(stat);
  const byParent = new Map();
  for (const s of all) {
    if (!s) continue;
    if (!byParent.has(s.ppid)) byParent.set(s.ppid, []);
    byParent.get(s.ppid).push(s);
  }
  const found = [];
  const self = stat(root);
  const queue = self ? [self] : [];
  while (queue.length) {
    const s = queue.pop();
    found.push(s);
    queue.push(...(byParent.get(s.pid) ?? []));
  }
  return found;
}

const kindOf = (s, binaryPid, xPid) =>
  s.pid === xPid
    ? "X server"
    : s.pid === binaryPid
      ? "ui"
      : s.comm.startsWith("WebKitWebProces")
        ? "web"
        : s.comm.startsWith("WebKitNetworkPr")
          ? "network"
          : "session";

function snapshot(session) {
  return new Map(tree(session.wrapper.pid).map((s) => [s.pid, s]));
}

// Percent of one core over the window, by kind of process and in total.
async function measure(session) {
  const before = snapshot(session);
  await sleep(WINDOW_S * 1000);
  const after = snapshot(session);
  const kinds = {};
  let total = 0;
  for (const [pid, s] of after) {
    const ticks = s.ticks - (before.get(pid)?.ticks ?? 0);
    const kind = kindOf(s, session.binaryPid, session.xPid);
    kinds[kind] = (kinds[kind] ?? 0) + ticks;
    total += ticks;
  }
  const percent = (t) => (100 * t) / HZ / WINDOW_S;
  return {
    total: percent(total),
    kinds: Object.fromEntries(
      Object.entries(kinds).map(([k, t]) => [k, percent(t)]),
    ),
    processes: [...after.values()].map((s) => s.comm),
  };
}

// Starts `binary` on a display and session bus of its own (tests/with-display.sh, the one way an
// X server is started here) and waits for its window.
async function open(binary, env) {
  const wrapper = spawn(withDisplay, [binary], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let output = "";
  wrapper.stderr.on("data", (c) => (output += c));
  const session = {
    wrapper,
    xPid: null,
    display: null,
    binaryPid: null,
    window: null,
  };
  try {
    const until = Date.now() + 30000;
    const binaryName = binary.split("/").pop().slice(0, 15);
    while (!session.window) {
      if (wrapper.exitCode !== null)
        throw new Error(`${binary} exited: ${output}`);
      if (Date.now() > until)
        throw new Error(`${binary}: no window appeared\n${output}`);
      const processes = tree(wrapper.pid);
      session.xPid ??= processes.find((s) => s.comm === "Xvfb")?.pid ?? null;
      session.binaryPid ??=
        processes.find((s) => s.comm === binaryName)?.pid ?? null;
      if (session.binaryPid) session.display ??= displayOf(session.binaryPid);
      if (session.display) {
        try {
          const ids = execFileSync(
            "xdotool",
            ["search", "--onlyvisible", "--pid", String(session.binaryPid)],
            {
              encoding: "utf8",
              env: { ...process.env, DISPLAY: session.display },
            },
          ).trim();
          session.window = ids.split("\n").find(Boolean) ?? null;
        } catch {
          // no window yet: xdotool exits 1 when it finds none
        }
      }
      if (!session.window) await sleep(100);
    }
    if (!session.xPid)
      throw new Error(`${binary}: no X server under ${withDisplay}`);
    await sleep(SETTLE_S * 1000);
    return session;
  } catch (error) {
    await close(session);
    throw error;
  }
}

async function close(session) {
  if (session.binaryPid) {
    try {
      process.kill(session.binaryPid, "SIGTERM");
    } catch {
      // gone already
    }
  }
  // The wrapper stops its X server when the program has ended.
  await waitExit(session.wrapper, 5000);
  await stop(session.wrapper);
}

function unmap(session) {
  execFileSync("xdotool", ["windowunmap", "--sync", session.window], {
    env: { ...process.env, DISPLAY: session.display },
  });
}

// One entry that began an hour ago and is still running, as the timer writes it.
function seedRunning(dbPath) {
  const sql = `INSERT INTO time_entries (id, description, started_at, source)
    VALUES ('01JBENCHRVNN1NG0000000000A', 'bench',
            strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 hour'), 'timer');`;
  execFileSync("sqlite3", [dbPath, sql]);
  const count = "SELECT count(*) FROM time_entries WHERE ended_at IS NULL;";
  const running = execFileSync("sqlite3", [dbPath, count], {
    encoding: "utf8",
  }).trim();
  if (running !== "1")
    throw new Error(`seeding left ${running} running entries`);
}

async function measureRun() {
  const home = mkdtempSync(join(tmpdir(), "kelvodrim-running-cpu-"));
  const env = {
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
  };
  const result = {};
  try {
    let s = await open(peer, { ...env, ...cpuPaintingEnv() });
    try {
      result.floor = await measure(s);
    } finally {
      await close(s);
    }

    // The first start also makes the data folder, into which the running entry goes after.
    s = await open(program, env);
    try {
      result.idle = await measure(s);
    } finally {
      await close(s);
    }
    seedRunning(join(env.XDG_DATA_HOME, "dev.kelvodrim.tracker", "db.sqlite"));

    s = await open(program, env);
    try {
      result.running = await measure(s);
      unmap(s);
      await sleep(Math.min(SETTLE_S, 3) * 1000);
      result.hidden = await measure(s);
    } finally {
      await close(s);
    }
    return result;
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const load = () =>
  loadavg()
    .map((v) => v.toFixed(2))
    .join(" ");

console.log(`load average before: ${load()}`);
const runs = [];
for (let run = 0; run < RUNS; run++) runs.push(await measureRun());

const labels = {
  floor: "floor: bare window, clock text once a second",
  idle: "program, no timer",
  running: "program, timer running, window shown",
  hidden: "program, timer running, window unmapped",
};
const kinds = ["ui", "web", "network", "session", "X server"];
for (const [name, label] of Object.entries(labels)) {
  const total = median(runs.map((r) => r[name].total));
  const parts = kinds
    .map(
      (k) =>
        `${k} ${median(runs.map((r) => r[name].kinds[k] ?? 0)).toFixed(2)}`,
    )
    .join(", ");
  console.log(
    `${label.padEnd(44)} ${total.toFixed(2).padStart(7)} % of one core  (${parts})`,
  );
}
const ratios = runs.map((r) => r.running.total / r.floor.total);
const ratio = median(ratios);
const spread = `runs ${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)}`;
const hidden = median(runs.map((r) => r.hidden.total));
const idle = median(runs.map((r) => r.idle.total));
const verdict = (ok) => (ok ? "within goal" : "OVER GOAL");
console.log(
  `running / floor: ${ratio.toFixed(2)} (${spread}; goal 1.1)  ${verdict(ratio <= 1.1)}`,
);
console.log(
  `hidden: ${hidden.toFixed(2)} % (goal 0.1 %)  ${verdict(hidden <= 0.1)}`,
);
console.log(
  `no timer: ${idle.toFixed(2)} % (goal 0.5 %)  ${verdict(idle <= 0.5)}`,
);
console.log(
  `(medians of ${RUNS} runs, ${WINDOW_S} s windows after ${SETTLE_S} s to settle, ${HZ} ticks/s)`,
);
console.log(`load average after: ${load()}`);

if (smoke) {
  // Every subject must have been seen whole: a web process and the X server each time.
  for (const r of runs) {
    for (const name of Object.keys(labels)) {
      const seen = r[name].processes;
      if (!seen.some((c) => c.startsWith("WebKitWebProces"))) {
        throw new Error(`${name}: no web process among ${seen.join(", ")}`);
      }
      if (!Number.isFinite(r[name].total))
        throw new Error(`${name}: nothing measured`);
    }
  }
}
