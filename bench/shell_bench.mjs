// The shell beside its floor, in one run, under Xvfb:
//   xvfb-run -a dbus-run-session -- node bench/shell_bench.mjs build/kelvodrim build/shell_peer
// (a) exec to the first page script and to the Tracker route drawn, against a bare window;
// (b) a small command's round trip page -> native -> page, against a bare echo;
// (c) resident and proportional memory of all processes after load.
// Goals: within 1.3x of each floor. Prints the ratios.

import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { startApp } from "../tests/app/driver.mjs";

const [appBinary, peerBinary] = process.argv.slice(2);
if (!appBinary || !peerBinary) throw new Error("usage: shell_bench.mjs <kelvodrim> <shell_peer>");
const RUNS = Number(process.env.RUNS ?? 3);
const CALLS = 300;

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

// RSS and PSS in MiB of the program and everything it started (not the driver).
function memory(driverPid) {
  let rss = 0;
  let pss = 0;
  const queue = children(driverPid);
  while (queue.length) {
    const pid = queue.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    } catch {
      // gone meanwhile
    }
    queue.push(...children(pid));
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

async function measure(binary, { command, drawn }) {
  const home = mkdtempSync(join(tmpdir(), "kelvodrim-bench-"));
  const started = Date.now();
  const app = await startApp({ binary, env: { XDG_DATA_HOME: join(home, "data"), HOME: home } });
  try {
    const firstScript = await app.execute(
      "const n = performance.getEntriesByType('navigation')[0]; return performance.timeOrigin + n.domInteractive;",
    );
    let drawnAt = null;
    if (drawn) {
      await app.waitFor(drawn, 20000);
      drawnAt = Date.now();
    }
    const roundTrip = await app.executeAsync(
      `(async () => {
         const shell = window.__KELVODRIM_SHELL__;
         await shell.invoke(arguments[0], {});
         const t = performance.now();
         for (let i = 0; i < arguments[1]; i++) await shell.invoke(arguments[0], {});
         done((performance.now() - t) / arguments[1]);
       })();`,
      [command, CALLS],
    );
    await new Promise((resolve) => setTimeout(resolve, 1500));
    return {
      firstScript: firstScript - started,
      drawn: drawnAt && drawnAt - started,
      roundTrip,
      ...memory(app.driver.pid),
    };
  } finally {
    await app.quit();
    rmSync(home, { recursive: true, force: true });
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = { app: [], peer: [] };
for (let run = 0; run < RUNS; run++) {
  results.peer.push(await measure(peerBinary, { command: "echo" }));
  results.app.push(
    await measure(appBinary, {
      command: "get_running_entry",
      drawn: "location.hash.includes('tracker') && document.querySelector('#root main, #root h1') !== null",
    }),
  );
}

const row = (name, key, unit, digits = 1) => {
  const app = median(results.app.map((r) => r[key]));
  const peer = median(results.peer.map((r) => r[key]));
  console.log(
    `${name.padEnd(34)} app ${app.toFixed(digits).padStart(8)} ${unit}  floor ${peer
      .toFixed(digits)
      .padStart(8)} ${unit}  ratio ${(app / peer).toFixed(2)}`,
  );
};
row("exec -> first page script", "firstScript", "ms", 0);
const drawn = median(results.app.map((r) => r.drawn));
const floorScript = median(results.peer.map((r) => r.firstScript));
console.log(
  `${"exec -> Tracker drawn".padEnd(34)} app ${drawn.toFixed(0).padStart(8)} ms  floor ${floorScript
    .toFixed(0)
    .padStart(8)} ms  ratio ${(drawn / floorScript).toFixed(2)}`,
);
row("round trip (small command / echo)", "roundTrip", "ms", 3);
row("resident memory, all processes", "rss", "MiB", 0);
row("proportional memory, all processes", "pss", "MiB", 0);
console.log(`(medians of ${RUNS} runs; goal: every ratio within 1.3)`);
