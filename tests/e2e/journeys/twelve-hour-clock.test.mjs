// The entry dialog where the desktop's language writes times with AM and PM: Enter in the AM/PM
// part of the start or the end field saves, as Enter in any other part does. That part takes the
// key's press for itself, which the test page cannot show; only the real field has the part.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Desk, iso, todayAt, waitUntil, xdotool } from "../harness.mjs";

class EnglishDesk extends Desk {
  env() {
    return { ...super.env(), LANG: "en_US.UTF-8", LANGUAGE: "en_US" };
  }
}

const desk = new EnglishDesk("twelve-hour-clock");

before(async () => {
  await desk.open();
  await desk.must("create_manual_entry", {
    input: { description: "Eski", startedAt: iso(todayAt(9)), endedAt: iso(todayAt(10)) },
  });
  await desk.driver.navigate().refresh();
  await desk.waitText("div.group", "Eski");
  xdotool("windowactivate", "--sync", await desk.windowId());
});
after(() => desk.close());

const dialogOpen = () => desk.driver.executeScript(`return !!document.querySelector("[role=dialog]");`);

// From the description, Tab passes the project and then each part of a field in turn: month, day,
// year, hour, minute, AM/PM.
for (const [field, tabs] of [
  ["start", 7],
  ["end", 13],
]) {
  test(`Enter in the AM/PM part of the ${field} field saves the dialog`, async () => {
    const before_ = desk.sql("SELECT description FROM time_entries")[0].description;
    const row = await desk.waitText("div.group", before_);
    await desk.driver.actions().move({ origin: row }).perform();
    await desk.driver.executeScript(`arguments[0].querySelector("button[aria-label=Tahrirlash]").click();`, row);
    await desk.waitDialog();
    const description = await desk.waitFor("#edit-description");
    await description.clear();
    await description.sendKeys(`Yangi ${field}`);
    for (let i = 0; i < tabs; i++) xdotool("key", "Tab");
    const focused = await desk.driver.executeScript("return document.activeElement.id;");
    assert.equal(focused, field === "start" ? "edit-started" : "edit-ended");
    await desk.shot(`${field}-ampm`);
    xdotool("key", "Return");
    await waitUntil(async () => !(await dialogOpen()), "the dialog to close on Enter");
    await waitUntil(
      () => desk.sql("SELECT description FROM time_entries")[0].description === `Yangi ${field}`,
      "the saved description",
    );
  });
}
