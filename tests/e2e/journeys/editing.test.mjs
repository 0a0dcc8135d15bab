// Editing an entry in the dialog; the Tracker, the Timesheet and the Reports follow.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { By, Desk, iso, todayAt, waitUntil } from "../harness.mjs";

const desk = new Desk("editing");
let entry;
let beta;

before(async () => {
  await desk.open();
  const alfa = await desk.must("create_project", { input: { name: "Alfa", color: "#6366F1" } });
  beta = await desk.must("create_project", { input: { name: "Beta", color: "#10B981" } });
  entry = await desk.must("create_manual_entry", {
    input: { description: "Eski", projectId: alfa.id, startedAt: iso(todayAt(9)), endedAt: iso(todayAt(10)) },
  });
  await desk.driver.navigate().refresh();
  await desk.waitText("div.group", "Eski");
});
after(() => desk.close());

const day = (h, m) => {
  const d = todayAt(h, m);
  const p = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(h)}:${p(m)}`;
};

async function openEditor(description) {
  const row = await desk.waitText("div.group", description);
  await desk.driver.actions().move({ origin: row }).perform();
  await desk.driver.executeScript(`arguments[0].querySelector("button[aria-label=Tahrirlash]").click();`, row);
  await desk.waitDialog();
  return desk.waitFor("#edit-description");
}

const dialogOpen = () => desk.driver.executeScript(`return !!document.querySelector("[role=dialog]");`);

test("a saved edit shows in the Tracker, the Timesheet and the Reports", async () => {
  const description = await openEditor("Eski");
  await desk.shot("dialog");
  await description.clear();
  await description.sendKeys("Yangi tavsif");
  await desk.setValue(await desk.waitFor("#edit-project"), beta.id);
  await desk.setValue(await desk.waitFor("#edit-started"), day(10, 0));
  await desk.setValue(await desk.waitFor("#edit-ended"), day(11, 45));
  await desk.press("Saqlash");
  await waitUntil(async () => !(await dialogOpen()), "the dialog to close");

  const row = await desk.waitText("div.group", "Yangi tavsif");
  await waitUntil(async () => (await row.getText()).includes("10:00 – 11:45"), "the new time range");
  assert.match(await row.getText(), /1h 45m/);
  assert.equal(await desk.text("div.tabular.text-xl"), "1h 45m");
  const [stored] = desk.sql(`SELECT description, project_id, started_at, ended_at, duration_sec FROM time_entries`);
  assert.deepEqual(stored, {
    description: "Yangi tavsif",
    project_id: beta.id,
    started_at: stored.started_at,
    ended_at: stored.ended_at,
    duration_sec: 6300,
  });
  assert.equal(Date.parse(stored.started_at), todayAt(10).getTime());

  await desk.goto("/timesheet");
  const betaRow = await desk.waitText("tbody tr", "Beta");
  const cells = await desk.driver.executeScript(
    `return [...arguments[0].querySelectorAll("td")].map((td) => td.innerText.trim());`,
    betaRow,
  );
  // Monday first: today's column is its weekday, Sunday last.
  const column = ((todayAt(12).getDay() + 6) % 7) + 1;
  assert.equal(cells[column], "1h 45m", JSON.stringify(cells));
  assert.equal(cells.at(-1), "1h 45m");
  await desk.shot("timesheet");

  await desk.goto("/reports");
  await desk.waitText("h1", "Hisobotlar");
  await waitUntil(async () => (await desk.text("div.tabular.text-xl")) === "1h 45m", "the Reports total");
  await desk.shot("reports");
});

test("an end before the start is refused in the dialog and sends nothing", async () => {
  await desk.goto("/tracker");
  const before_ = desk.sql("SELECT updated_at, ended_at FROM time_entries");
  await openEditor("Yangi tavsif");
  await desk.setValue(await desk.waitFor("#edit-ended"), day(9, 30));
  await desk.press("Saqlash");
  const message = await desk.waitText("[role=dialog] p", "Tugash boshlanishdan keyin bo'lsin");
  assert.ok(await message.isDisplayed());
  assert.equal(await desk.driver.findElement(By.css("#edit-ended")).getAttribute("aria-invalid"), "true");
  await desk.shot("end-before-start");
  assert.ok(await dialogOpen());
  assert.deepEqual(desk.sql("SELECT updated_at, ended_at FROM time_entries"), before_);
});
