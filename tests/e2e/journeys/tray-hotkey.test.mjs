// The timer from the tray's toggle item and from Ctrl+Shift+S; the bar and the Tracker follow.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Desk, TrayHost, waitUntil, xdotool } from "../harness.mjs";

const TOGGLE = "Timer'ni start/stop (Ctrl+Shift+S)";
const desk = new Desk("tray-hotkey");
const tray = new TrayHost();

before(async () => {
  await tray.ready();
  await desk.open();
  await tray.ask("menu");
});
after(async () => {
  tray.close();
  await desk.close();
});

const timerRows = () => desk.sql("SELECT ended_at, duration_sec FROM time_entries WHERE source = 'timer'");

test("the tray item starts the timer and the hotkey stops it", async () => {
  await tray.ask(`click ${TOGGLE}`);
  await desk.button("Timer'ni to'xtatish");
  await desk.waitText("div.tabular.w-16", "…");
  await waitUntil(() => timerRows().length === 1 && timerRows()[0].ended_at === null, "a running entry in the file");
  await waitUntil(async () => (await desk.text("[data-testid=timer-clock]")) >= "00:00:01", "the clock to count");
  await desk.shot("started-from-tray");

  xdotool("key", "ctrl+shift+s");
  await desk.button("Timer'ni boshlash");
  await waitUntil(() => timerRows()[0]?.ended_at, "the entry to end in the file");
  assert.equal(timerRows().length, 1);
  assert.ok(timerRows()[0].duration_sec >= 1);
  await waitUntil(
    async () => !(await desk.driver.executeScript(`return document.body.innerText.includes("…");`)),
    "the Tracker row to show its duration",
  );
  assert.equal(await desk.text("[data-testid=timer-clock]"), "00:00:00");

  // And the other way round: the hotkey starts, the tray stops.
  xdotool("key", "ctrl+shift+s");
  await desk.button("Timer'ni to'xtatish");
  await tray.ask(`click ${TOGGLE}`);
  await desk.button("Timer'ni boshlash");
  await waitUntil(() => timerRows().length === 2 && timerRows().every((r) => r.ended_at), "two ended entries");
  await desk.shot("stopped-by-tray");
});
