// Closing the window while a timer runs, then starting again: the bar picks the entry up.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Desk, waitUntil } from "../harness.mjs";

const desk = new Desk("restart");
before(() => desk.open());
after(() => desk.close());

const clockSeconds = async () => {
  const [h, m, s] = (await desk.text("[data-testid=timer-clock]")).split(":").map(Number);
  return h * 3600 + m * 60 + s;
};

test("a running entry outlives the window and shows at once after a restart", async () => {
  const field = await desk.waitFor("input[placeholder='Nima ustida ishlayapsiz?']");
  await field.sendKeys("Uzoq ish");
  await desk.press("Timer'ni boshlash");
  await desk.button("Timer'ni to'xtatish");
  await waitUntil(async () => (await clockSeconds()) >= 1, "the clock to count");

  assert.equal(await desk.closeWindow(), 0);
  const [held] = desk.sql("SELECT id, description, started_at, ended_at FROM time_entries");
  assert.equal(held.ended_at, null);
  assert.equal(held.description, "Uzoq ish");

  await desk.open();
  await desk.button("Timer'ni to'xtatish");
  const bar = await desk.waitFor("input[placeholder='Nima ustida ishlayapsiz?']");
  assert.equal(await bar.getAttribute("value"), "Uzoq ish");
  // The clock counts from the stored start, time with the window closed included.
  const sinceStart = (Date.now() - Date.parse(held.started_at)) / 1000;
  const shown = await clockSeconds();
  assert.ok(shown >= Math.floor(sinceStart) - 2 && shown <= sinceStart + 2, `${shown} vs ${sinceStart}`);
  await desk.shot("after-restart");
  assert.deepEqual(desk.sql("SELECT id, ended_at FROM time_entries"), [{ id: held.id, ended_at: null }]);
});
