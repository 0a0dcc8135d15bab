// Larger desktop text: the web view zooms the page by the text scale, so the smallest window
// (880 × 560) holds a page narrower than 768 CSS px and the sidebar is hidden. Every screen is
// still reached, by the pointer and by the keys, through the compact navigation. The pointer is
// the real one (xdotool): WebDriver's clicks miss under the page's zoom.
import assert from "node:assert/strict";
import { after, test } from "node:test";

import { By, Desk, Key, waitUntil, xdotool } from "../harness.mjs";
import { SCREENS } from "../screens.mjs";

class ScaledDesk extends Desk {
  scale = 1;
  env() {
    return { ...super.env(), GDK_DPI_SCALE: String(this.scale) };
  }
}

const desk = new ScaledDesk("text-scale");
after(() => desk.close());

const MENU = "Bo'limlar";
const page = (script, ...args) => desk.driver.executeScript(script, ...args);
const shown = (css) =>
  page(`const el = document.querySelector(arguments[0]); return !!el && el.getClientRects().length > 0;`, css);
const menuButton = `button[aria-label="${MENU}"]`;

// A click of the real pointer on the middle of `element`, scrolled into view first as a person
// would: its CSS px times the page's zoom (the window's width over the page's) from the window's
// corner.
async function click(element) {
  const [x, y, width] = await page(
    `arguments[0].scrollIntoView({ block: "nearest" });
     const r = arguments[0].getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2, innerWidth];`,
    element,
  );
  const zoom = (await desk.app.windowRect()).width / width;
  const at = [x, y].map((v) => String(Math.round(v * zoom)));
  xdotool("mousemove", "--window", await desk.windowId(), ...at, "click", "1");
}

// The program started anew at `scale`, its window at the smallest size; the page's width in CSS
// px once it is laid out there.
async function openAt(scale) {
  if (desk.app) assert.equal(await desk.closeWindow(), 0);
  desk.scale = scale;
  await desk.open();
  await desk.app.setWindowRect({ width: 880, height: 560 });
  const want = Math.floor(880 / scale);
  return waitUntil(async () => {
    const rect = await desk.app.windowRect();
    const width = await page("return innerWidth;");
    return rect.width === 880 && rect.height === 560 && Math.abs(width - want) <= 1 && width;
  }, `the page at about ${want} px in the 880 × 560 window`);
}

async function onScreen([label, path, heading]) {
  await waitUntil(async () => (await page("return location.hash;")) === `#${path}`, `${path} in the address`);
  await desk.waitText("h1", heading);
  // The panel is gone once a screen is chosen, and the way back to it holds the focus.
  await waitUntil(async () => !(await page(`return !!document.querySelector("[role=dialog]");`)), "the panel to close");
  const focus = () => page(`return document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName;`);
  await waitUntil(async () => (await focus()) === MENU, `the focus back on the menu from ${label}`, 5000);
}

test("at a text scale of 1 the smallest window keeps the sidebar, and needs no menu", async () => {
  assert.equal(await openAt(1), 880);
  assert.equal(await shown("aside"), true);
  assert.equal(await shown(menuButton), false);
});

for (const scale of [1.25, 1.5, 2]) {
  test(`at a text scale of ${scale} every screen is reached by the pointer and by the keys`, async () => {
    assert.ok((await openAt(scale)) < 768);
    assert.equal(await shown("aside"), false, "the sidebar is hidden");
    assert.equal(await shown(menuButton), true, "the menu stands in its place");

    // The pointer: the menu, then the screen's entry in the panel.
    for (const screen of [...SCREENS.slice(1), SCREENS[0]]) {
      await click(await desk.button(MENU));
      const panel = await desk.waitDialog();
      if (screen === SCREENS[1]) {
        const entries = await panel.findElements(By.css("nav a"));
        assert.deepEqual(
          await Promise.all(entries.map((a) => a.getText())),
          SCREENS.map(([label]) => label),
        );
        const current = await panel.findElement(By.css("a[aria-current=page]")).getText();
        assert.equal(current, "Tracker");
        if (scale >= 1.5) await desk.shot(`menu-${scale}`);
      }
      await click(await panel.findElement(By.xpath(`.//a[normalize-space(.)="${screen[0]}"]`)));
      await onScreen(screen);
      if (scale >= 1.5) await desk.shot(`${screen[1].slice(1)}-${scale}`);
    }

    // The keys: Tab to the menu from the top of the window, Enter; the panel takes the focus on
    // the screen shown, Tab goes on to the next entry, Enter opens it.
    const focused = () => page(`return document.activeElement.textContent.trim();`);
    for (const [index, screen] of [...SCREENS.entries()].slice(1)) {
      assert.ok(await desk.tabUntil(`(el) => el.getAttribute("aria-label") === "${MENU}"`), "Tab reaches the menu");
      await desk.driver.actions().sendKeys(Key.ENTER).perform();
      await desk.waitDialog();
      assert.equal(await focused(), SCREENS[index - 1][0]);
      await desk.driver.actions().sendKeys(Key.TAB).perform();
      assert.equal(await focused(), screen[0]);
      await desk.driver.actions().sendKeys(Key.ENTER).perform();
      await onScreen(screen);
    }

    // Escape closes the panel where it was opened, and the screen stays.
    await desk.driver.actions().sendKeys(Key.ENTER).perform();
    await desk.waitDialog();
    await desk.driver.actions().sendKeys(Key.ESCAPE).perform();
    await onScreen(SCREENS.at(-1));
  });
}
