// The Timesheet at the smallest window: with many projects the table scrolls sideways, and the
// row and week totals stay in view on the right.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Desk, Key, iso, todayAt } from "../harness.mjs";

const desk = new Desk("timesheet");

before(async () => {
  await desk.open();
  for (let i = 1; i <= 9; i++) {
    const project = await desk.must("create_project", {
      input: { name: `Mijoz ${i} uchun veb-sayt va ilova loyihasi`, color: "#6366F1" },
    });
    await desk.must("create_manual_entry", {
      input: { projectId: project.id, startedAt: iso(todayAt(8, i)), endedAt: iso(todayAt(12, i + 30)) },
    });
  }
});
after(() => desk.close());

test("at 880 × 560 the week total is in view without scrolling sideways", async () => {
  await desk.resize(600, 400);
  await desk.goto("/timesheet");
  const total = await desk.waitText("tfoot td", "40h 30m");
  // Only the page scrolls, upward and downward; the table is left where it starts.
  const seen = await desk.driver.executeScript(
    `const cell = arguments[0];
     const card = cell.closest(".overflow-x-auto");
     cell.scrollIntoView({ block: "end", inline: "nearest" });
     const r = cell.getBoundingClientRect();
     const c = card.getBoundingClientRect();
     const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
     return { scrollLeft: card.scrollLeft, scrolls: card.scrollWidth > card.clientWidth,
              inside: r.left >= c.left && r.right <= c.right + 0.5 && r.right <= innerWidth && r.bottom <= innerHeight,
              own: hit === cell || cell.contains(hit) };`,
    total,
  );
  await desk.shot("small");
  assert.deepEqual(seen, { scrollLeft: 0, scrolls: true, inside: true, own: true });
});

test("at 880 × 560 Tab reaches the table and the arrow keys bring Sunday into view", async () => {
  // After the step above: the smallest window, the Timesheet shown.
  const sundayShown = () =>
    desk.driver.executeScript(`
      const sunday = document.querySelectorAll("thead th")[7];
      const r = sunday.getBoundingClientRect();
      const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return hit === sunday || sunday.contains(hit);`);
  await desk.driver.executeScript(`document.querySelector("[role=region]").scrollLeft = 0;`);
  assert.equal(await sundayShown(), false, "Sunday starts out of view");
  assert.ok(
    await desk.tabUntil("(el) => el.getAttribute('role') === 'region' && el.getAttribute('aria-label') === 'Haftalik jadval'"),
    "Tab reaches the table",
  );
  for (let i = 0; i < 40 && !(await sundayShown()); i++) {
    await desk.driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
  }
  assert.ok(await sundayShown(), "Sunday in view");
  await desk.shot("small-sunday");
});
