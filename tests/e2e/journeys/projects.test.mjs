// Projects: create with a palette colour, archive, restore, and a refused duplicate name.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { By, Desk, waitUntil } from "../harness.mjs";

const desk = new Desk("projects");
before(async () => {
  await desk.open();
  await desk.goto("/projects");
  await desk.waitText("h1", "Loyihalar");
});
after(() => desk.close());

// Fills the dialog, picking palette colour `pick` if given; answers the palette offered.
async function create(name, pick) {
  await desk.press("Yangi loyiha");
  await desk.waitDialog();
  const input = await desk.waitFor("#project-name");
  await input.sendKeys(name);
  await waitUntil(async () => (await input.getAttribute("value")) === name, `"${name}" typed`);
  const palette = await desk.driver.executeScript(
    `return [...document.querySelectorAll("button[aria-label^='Rang ']")].map((b) => b.getAttribute("aria-label").slice(5));`,
  );
  if (pick !== undefined) {
    // Under a loaded machine a click can come before the dialog takes pointer input; choosing a
    // colour twice is harmless, so it is clicked until the button shows it chosen.
    const label = `Rang ${palette[pick]}`;
    await waitUntil(async () => {
      const swatch = await desk.button(label);
      if ((await swatch.getAttribute("aria-pressed")) === "true") return true;
      await swatch.click();
      return false;
    }, `${label} chosen`);
  }
  await desk.press("Yaratish");
  return palette;
}

const dialogOpen = () => desk.driver.executeScript(`return !!document.querySelector("[role=dialog]");`);
const sectionOf = (name) =>
  desk.driver.executeScript(
    `const row = [...document.querySelectorAll(".truncate")].find((el) => el.innerText.startsWith(arguments[0]));
     if (!row) return null;
     return { archived: !!row.closest("section"), text: row.innerText };`,
    name,
  );

test("two projects, one archived and restored, and a duplicate refused", async () => {
  await create("Mijoz A");
  await waitUntil(async () => !(await dialogOpen()), "the dialog to close");
  const palette = await create("Mijoz B", 1);
  await waitUntil(async () => !(await dialogOpen()), "the dialog to close");

  const stored = desk.sql("SELECT name, color FROM projects ORDER BY name");
  // Untouched, the palette's first colour is chosen.
  assert.deepEqual(
    stored.map((p) => [p.name, p.color.toLowerCase()]),
    [["Mijoz A", palette[0].toLowerCase()], ["Mijoz B", palette[1].toLowerCase()]],
  );
  await waitUntil(async () => (await sectionOf("Mijoz B"))?.archived === false, "Mijoz B listed as active");
  await desk.shot("two-projects");

  const archiveOf = (name) =>
    desk.driver.executeScript(
      `const row = [...document.querySelectorAll(".truncate")].find((el) => el.innerText.startsWith(arguments[0]));
       return row.parentElement.querySelector("button");`,
      name,
    );
  await (await archiveOf("Mijoz B")).click();
  await waitUntil(async () => (await sectionOf("Mijoz B"))?.archived, "Mijoz B under Arxiv");
  const archived = await sectionOf("Mijoz B");
  assert.match(archived.text, /arxivlangan/);
  assert.ok(await desk.waitText("section h2", "Arxiv"));
  assert.deepEqual(desk.sql("SELECT is_archived FROM projects WHERE name = 'Mijoz B'"), [{ is_archived: 1 }]);
  await desk.shot("archived");

  await (await archiveOf("Mijoz B")).click();
  await waitUntil(async () => (await sectionOf("Mijoz B"))?.archived === false, "Mijoz B restored");
  assert.equal(await desk.driver.executeScript(`return document.querySelectorAll("section h2").length;`), 0);
  assert.deepEqual(desk.sql("SELECT is_archived FROM projects WHERE name = 'Mijoz B'"), [{ is_archived: 0 }]);

  await create("Mijoz A");
  const refusal = await desk.waitText("[role=dialog] p.text-destructive", "Xato");
  assert.equal(await refusal.getText(), "Xato");
  assert.ok(await dialogOpen());
  assert.equal(await desk.driver.findElement(By.css("#project-name")).getAttribute("value"), "Mijoz A");
  await desk.shot("duplicate");
  assert.deepEqual(desk.sql("SELECT count(*) AS n FROM projects"), [{ n: 2 }]);
});
