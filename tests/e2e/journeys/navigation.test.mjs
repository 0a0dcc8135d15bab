// Navigation: every sidebar entry, an unknown fragment, the smallest window, and closing it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { By, Desk, Key, waitUntil } from "../harness.mjs";
import { SCREENS } from "../screens.mjs";

const desk = new Desk("navigation");
before(() => desk.open());
after(() => desk.close());

const hash = () => desk.driver.executeScript("return location.hash;");

test("each sidebar entry shows its screen and is marked current", async () => {
  const labels = await desk.driver.executeScript(
    `return [...document.querySelectorAll("aside nav a")].map((a) => a.innerText.trim());`,
  );
  assert.deepEqual(labels, SCREENS.map(([label]) => label));
  for (const [label, path, heading] of [...SCREENS.slice(1), SCREENS[0]]) {
    await desk.driver.findElement(By.xpath(`//aside//a[normalize-space(.)="${label}"]`)).click();
    await waitUntil(async () => (await hash()) === `#${path}`, `${path} in the address`);
    await desk.waitText("h1", heading);
    assert.equal(await desk.text("h1"), heading);
    const current = await desk.driver.findElement(By.css("aside nav a[aria-current=page]")).getText();
    assert.equal(current.trim(), label);
    await desk.shot(path.slice(1));
  }
});

test("at 1100 × 720 the keys scroll Settings down to its last section", async () => {
  await desk.resize(1100, 720);
  await desk.goto("/settings");
  await desk.waitText("h1", "Sozlamalar");
  // The last card's bottom edge lies inside the content area's view.
  const lastInView = () =>
    desk.driver.executeScript(`
      const card = [...document.querySelectorAll("main .rounded-xl, main [class*=border]")]
        .filter((el) => el.textContent.startsWith("Ilova haqida")).pop();
      const view = document.querySelector("main").getBoundingClientRect();
      return card.getBoundingClientRect().bottom <= view.bottom + 0.5;`);
  assert.equal(await lastInView(), false, "Ilova haqida starts below the view");
  assert.ok(await desk.tabUntil("(el) => el.tagName === 'MAIN'"), "Tab reaches the content area");
  assert.equal(
    await desk.driver.executeScript(`return document.activeElement.getAttribute("aria-labelledby");`),
    "page-title",
  );
  await desk.driver.actions().sendKeys(Key.END).perform();
  await waitUntil(lastInView, "Ilova haqida in view");
  await desk.shot("settings-end");
});

test("an unknown fragment lands on the Tracker", async () => {
  await desk.goto("/no-such-screen");
  await waitUntil(async () => (await hash()) === "#/tracker", "the Tracker's address");
  await desk.waitText("h1", "Bugun");
});

test("the window keeps its smallest size, and closing it ends the program with 0", async () => {
  await desk.app.setWindowRect({ width: 600, height: 400 });
  const rect = await waitUntil(async () => {
    const r = await desk.app.windowRect();
    return r.width < 1100 && r;
  }, "the window to shrink");
  assert.deepEqual([rect.width, rect.height], [880, 560]);
  await desk.shot("smallest");
  assert.equal(await desk.closeWindow(), 0);
});
