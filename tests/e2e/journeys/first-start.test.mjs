// First start on an empty data folder.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, test } from "node:test";

import { Desk } from "../harness.mjs";

const desk = new Desk("first-start");
before(() => desk.open());
after(() => desk.close());

test("an empty Tracker, a still clock, and the database with its schema", async () => {
  const empty = await desk.waitText("div", "Bugun hali yozuv yo'q. Yuqoridagi yashil tugmani bosing.");
  assert.ok(await empty.isDisplayed());
  assert.equal(await desk.text("div.tabular.text-xl"), "0m");
  assert.equal(await desk.text("[data-testid=timer-clock]"), "00:00:00");
  await desk.button("Timer'ni boshlash");
  await desk.shot("tracker");

  assert.ok(existsSync(desk.dbPath), desk.dbPath);
  const tables = desk.sql("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").map((r) => r.name);
  for (const table of ["activity_snapshots", "projects", "settings", "time_entries"]) {
    assert.ok(tables.includes(table), `table ${table} in ${tables}`);
  }
  assert.deepEqual(desk.sql("SELECT count(*) AS n FROM time_entries"), [{ n: 0 }]);
});
