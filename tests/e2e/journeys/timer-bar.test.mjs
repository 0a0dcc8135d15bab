// The timer from the bar: describe, start, watch the clock, stop; the Tracker and the file follow.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Desk, iso, todayAt, waitUntil } from "../harness.mjs";

const desk = new Desk("timer-bar");
before(() => desk.open());
after(() => desk.close());

const clock = () => desk.text("[data-testid=timer-clock]");
const total = () => desk.text("div.tabular.text-xl");

test("start and stop from the bar make one timer entry, listed and summed", async () => {
  // 59m 58s already today: two seconds of timer turn the total into 1h.
  await desk.must("create_manual_entry", {
    input: { description: "Erta", startedAt: iso(todayAt(0, 30)), endedAt: iso(todayAt(1, 29, 58)) },
  });
  await desk.driver.navigate().refresh();
  await desk.waitText("div.flex-1.truncate", "Erta");
  assert.equal(await total(), "59m");

  const field = await desk.waitFor("input[placeholder='Nima ustida ishlayapsiz?']");
  await field.sendKeys("Hisobot yozish");
  const start = await desk.button("Timer'ni boshlash");
  assert.match(await start.getAttribute("class"), /bg-running/);
  await start.click();

  await waitUntil(async () => (await clock()) >= "00:00:02", "the clock to count to 2 s");
  assert.match(await desk.driver.findElement({ css: "[data-testid=timer-clock]" }).getAttribute("class"), /text-running/);
  await desk.waitText("div.tabular.w-16", "…");
  await desk.shot("running");
  const running = desk.sql("SELECT description, ended_at FROM time_entries WHERE source = 'timer'");
  assert.deepEqual(running, [{ description: "Hisobot yozish", ended_at: null }]);

  await desk.press("Timer'ni to'xtatish");
  await desk.button("Timer'ni boshlash");
  await waitUntil(async () => (await total()) === "1h", "the total to follow");
  assert.equal(await clock(), "00:00:00");

  const [row] = desk.sql(
    "SELECT description, started_at, ended_at, duration_sec, source FROM time_entries WHERE source = 'timer'",
  );
  assert.equal(row.description, "Hisobot yozish");
  assert.ok(row.duration_sec >= 2, JSON.stringify(row));
  const hm = (text) => {
    const d = new Date(text);
    return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
  };
  const listed = await desk.waitText("div.group", "Hisobot yozish");
  const text = await listed.getText();
  assert.ok(text.includes(`${hm(row.started_at)} – ${hm(row.ended_at)}`), text);
  assert.ok(text.includes("0m"), text);
  await desk.shot("stopped");
});
