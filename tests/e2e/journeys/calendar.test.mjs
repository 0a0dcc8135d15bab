// The Calendar: a block dragged by about an hour snaps to 5 minutes, another stretched from its
// bottom edge; the file follows; a click opens the editor, also for an entry inside another and
// for each of two entries with the same span; Tab reaches the blocks and Enter opens one.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Key, Origin } from "selenium-webdriver";

import { Desk, iso, todayAt, waitUntil, xdotool } from "../harness.mjs";

const HOUR_PX = 56;
const desk = new Desk("calendar");
let first;
let second;
let third;

before(async () => {
  await desk.open();
  first = await desk.must("create_manual_entry", {
    input: { description: "Birinchi", startedAt: iso(todayAt(9)), endedAt: iso(todayAt(10)) },
  });
  second = await desk.must("create_manual_entry", {
    input: { description: "Ikkinchi", startedAt: iso(todayAt(13)), endedAt: iso(todayAt(14)) },
  });
  third = await desk.must("create_manual_entry", {
    input: { description: "Uchinchi", startedAt: iso(todayAt(16)), endedAt: iso(todayAt(17)) },
  });
  // One entry wholly inside an earlier one.
  await desk.must("create_manual_entry", {
    input: { description: "Tashqi", startedAt: iso(todayAt(19)), endedAt: iso(todayAt(21)) },
  });
  await desk.must("create_manual_entry", {
    input: { description: "Ichki", startedAt: iso(todayAt(19, 30)), endedAt: iso(todayAt(20, 30)) },
  });
  // A duplicate: two entries with one start and one end.
  for (const description of ["Nusxa 1", "Nusxa 2"]) {
    await desk.must("create_manual_entry", {
      input: { description, startedAt: iso(todayAt(7)), endedAt: iso(todayAt(8)) },
    });
  }
  await desk.goto("/calendar");
  await desk.waitText("h1", "Kalendar");
});
after(() => desk.close());

const block = (description) =>
  desk.waitText("[data-testid=calendar-day] div.absolute.select-none", description);
const stored = (id) => desk.sql(`SELECT started_at, ended_at FROM time_entries WHERE id = '${id}'`)[0];

async function drag(element, dy) {
  await desk.driver.executeScript(`arguments[0].scrollIntoView({ block: "center" });`, element);
  // The block follows the pointer, so each step is taken from where the pointer is.
  let actions = desk.driver.actions({ async: true }).move({ origin: element }).press();
  let moved = 0;
  for (let i = 1; i <= 4; i++) {
    const to = Math.round((dy * i) / 4);
    actions = actions.move({ origin: Origin.POINTER, x: 0, y: to - moved, duration: 50 });
    moved = to;
  }
  await actions.release().perform();
}

test("dragging and stretching blocks store snapped times; a click opens the editor", async () => {
  const a = await block("Birinchi");
  await desk.shot("before");
  // 58 px is an hour and two minutes: it snaps to the hour.
  await drag(a, HOUR_PX + 2);
  await waitUntil(() => Date.parse(stored(first.id).started_at) === todayAt(10).getTime(), "the moved start");
  assert.equal(Date.parse(stored(first.id).ended_at), todayAt(11).getTime());

  const b = await block("Ikkinchi");
  const handle = await desk.driver.executeScript(
    `return arguments[0].querySelector("[data-testid=resize-handle]");`,
    b,
  );
  await drag(handle, HOUR_PX / 2 + 1);
  await waitUntil(() => Date.parse(stored(second.id).ended_at) === todayAt(14, 30).getTime(), "the stretched end");
  assert.equal(Date.parse(stored(second.id).started_at), todayAt(13).getTime());
  assert.equal(desk.sql(`SELECT duration_sec FROM time_entries WHERE id = '${second.id}'`)[0].duration_sec, 5400);
  await waitUntil(async () => (await (await block("Ikkinchi")).getText()).includes("13:00 – 14:30"), "the label");
  await desk.shot("after");

  await (await block("Birinchi")).click();
  await desk.waitDialog();
  const description = await desk.waitFor("#edit-description");
  assert.equal(await description.getAttribute("value"), "Birinchi");
  await desk.shot("editor");
});

test("after a right click, the next left press still starts a drag", async () => {
  // Real X events: the fault was in how the view took the right button, not in the page.
  xdotool("key", "Escape");  // the editor of the test before
  await waitUntil(async () => (await desk.driver.findElements({ css: "[role=dialog]" })).length === 0, "no dialog");
  const c = await block("Uchinchi");
  await desk.driver.executeScript(`arguments[0].scrollIntoView({ block: "center" });`, c);
  const [x, y] = await desk.driver.executeScript(`
    const r = arguments[0].getBoundingClientRect();
    return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`, c);
  const wid = await desk.windowId();
  const at = (dy) => ["mousemove", "--window", wid, String(x), String(y + dy)];
  xdotool(...at(0), "click", "3");
  await desk.driver.executeScript("window.__downs = 0; addEventListener('pointerdown', () => window.__downs++, true);");
  xdotool(...at(0), "mousedown", "1");
  for (const dy of [15, 30, 45, HOUR_PX + 2]) xdotool(...at(dy));
  xdotool("mouseup", "1");
  // The view takes the X events in its own time; the stored move says they have all arrived.
  await waitUntil(() => Date.parse(stored(third.id).started_at) === todayAt(17).getTime(), "the start moved by a right-clicked drag");
  assert.equal(await desk.driver.executeScript("return window.__downs;"), 1);
});

test("each of two overlapping entries opens its editor by a click on it", async () => {
  const noDialog = () =>
    waitUntil(async () => (await desk.driver.findElements({ css: "[role=dialog]" })).length === 0, "no dialog");
  await noDialog();
  const inner = await block("Ichki");
  await desk.driver.executeScript(`arguments[0].scrollIntoView({ block: "center" });`, inner);
  await desk.shot("overlap");
  // The driver refuses a click whose point another element covers.
  await inner.click();
  await desk.waitDialog();
  assert.equal(await (await desk.waitFor("#edit-description")).getAttribute("value"), "Ichki");
  xdotool("key", "Escape");
  await noDialog();

  // The outer block's middle is under the inner one; its last quarter hour is its own.
  const outer = await block("Tashqi");
  const seen = await desk.driver.executeScript(`
    const r = arguments[0].getBoundingClientRect();
    return document.elementFromPoint(r.x + r.width / 2, r.bottom - 7)?.closest(".select-none") === arguments[0];`, outer);
  assert.ok(seen, "the outer block's lower part is its own");
  await desk.driver.actions({ async: true }).move({ origin: outer, x: 0, y: HOUR_PX - 7 }).click().perform();
  await desk.waitDialog();
  assert.equal(await (await desk.waitFor("#edit-description")).getAttribute("value"), "Tashqi");
});

const noDialog = () =>
  waitUntil(async () => (await desk.driver.findElements({ css: "[role=dialog]" })).length === 0, "no dialog");

async function editorOf() {
  await desk.waitDialog();
  return (await desk.waitFor("#edit-description")).getAttribute("value");
}

test("each of two entries with the same span opens its editor by a click on it", async () => {
  xdotool("key", "Escape"); // the editor of the test before
  await noDialog();
  const one = await block("Nusxa 1");
  await desk.driver.executeScript(`arguments[0].scrollIntoView({ block: "center" });`, one);
  await desk.shot("duplicates");
  // The driver clicks a block's middle, and refuses when another element covers it.
  await one.click();
  assert.equal(await editorOf(), "Nusxa 1");
  xdotool("key", "Escape");
  await noDialog();
  await (await block("Nusxa 2")).click();
  assert.equal(await editorOf(), "Nusxa 2");
});

test("Tab after Bugun reaches the blocks in time order, and Enter opens the focused one", async () => {
  xdotool("key", "Escape");
  await noDialog();
  const focused = (element) => desk.driver.executeScript("return document.activeElement === arguments[0];", element);
  const keys = (...k) => desk.driver.actions({ async: true }).sendKeys(...k).perform();
  await desk.driver.executeScript("arguments[0].focus();", await desk.button("Bugun"));
  // The day's earliest entries are the two duplicates at 07:00, side by side: the left one first.
  const [left, right] = await desk.driver.executeScript(
    "return arguments.length && [...arguments].sort((a, b) => a.getBoundingClientRect().x - b.getBoundingClientRect().x);",
    await block("Nusxa 1"),
    await block("Nusxa 2"),
  );
  await keys(Key.TAB);
  assert.ok(await focused(left), "the first Tab reaches the earliest block");
  await keys(Key.TAB);
  assert.ok(await focused(right), "the next Tab reaches the block beside it");
  await desk.shot("keyboard-focus");
  const description = await desk.driver.executeScript("return arguments[0].firstChild.textContent;", right);
  await keys(Key.ENTER);
  assert.equal(await editorOf(), description);
  await keys(Key.ESCAPE);
  await noDialog();
  await waitUntil(() => focused(right), "the focus back on the block");
});
