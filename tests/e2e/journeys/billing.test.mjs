// Billing: a rate set through the command channel, billable time, the Expenses screen, the CSV
// download and the printed invoice, also from the smallest window with a long invoice.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { Desk, iso, todayAt, waitUntil, xdotool } from "../harness.mjs";

const desk = new Desk("billing");

before(async () => {
  await desk.open();
  const project = await desk.must("create_project", { input: { name: "Mijoz, A", color: "#F59E0B" } });
  await desk.must("update_project", { input: { id: project.id, hourlyRate: 150000, currency: "USD" } });
  await desk.must("create_manual_entry", {
    input: { projectId: project.id, startedAt: iso(todayAt(8)), endedAt: iso(todayAt(9, 30)), isBillable: true },
  });
  // Not billable: priced nowhere.
  await desk.must("create_manual_entry", {
    input: { projectId: project.id, startedAt: iso(todayAt(10)), endedAt: iso(todayAt(11)) },
  });
  await desk.goto("/expenses");
  await desk.waitText("h1", "Xarajatlar");
});
after(() => desk.close());

// Prints by a person's clicks on the program started on its own (a web view under automation
// ignores window.print()); `round` does one try of the clicks; resolves once the PDF is written.
async function printedByHand(round) {
  rmSync(desk.pdfPath, { force: true });
  const program = desk.startProgram();
  try {
    const wid = await desk.windowId();
    const click = ([x, y]) => xdotool("mousemove", "--window", wid, String(x), String(y), "click", "1");
    let size = -1;
    await waitUntil(
      async () => {
        if (existsSync(desk.pdfPath)) {
          const now = statSync(desk.pdfPath).size;
          const settled = now > 0 && now === size;
          size = now;
          return settled;
        }
        await round(wid, click);
        return false;
      },
      "the printed PDF",
      60000,
    );
  } finally {
    await desk.endProgram(program);
  }
  return execFileSync("gs", ["-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-dFirstPage=1",
    "-dLastPage=1", "-sOutputFile=-", desk.pdfPath], { encoding: "utf8" });
}

test("the week's billable time is priced, exported as CSV and printed as the invoice alone", async () => {
  const table = await desk.waitText("table", "Mijoz, A");
  const line = await table.getText();
  for (const part of ["1h 30m", "1500.00 USD", "2250.00 USD"]) assert.ok(line.includes(part), line);
  await desk.waitText("li", "USD");
  await desk.shot("expenses");

  await desk.press("CSV");
  const csv = join(desk.downloads, `faktura-${new Date().toISOString().slice(0, 10)}.csv`);
  await waitUntil(() => existsSync(csv) && statSync(csv).size > 0, `the download ${csv}`);
  assert.equal(
    readFileSync(csv).toString("binary"),
    'Loyiha,Soat,Tarif/soat,Valyuta,Summa\r\n"Mijoz, A",1.50,1500.00,USD,2250.00\r\nJami,,,USD,2250.00',
  );

  await desk.press("Faktura");
  await desk.waitDialog();
  await desk.waitFor("#print-invoice");
  await desk.shot("invoice");
  // The print is done by hand at the places the driven run measured.
  const places = await desk.driver.executeScript(`
    const centre = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; };
    const button = (text) => [...document.querySelectorAll("button")].find((b) => b.innerText.trim() === text);
    return { expenses: centre([...document.querySelectorAll("aside nav a")].find((a) => a.innerText.trim() === "Xarajatlar")),
             invoice: centre(button("Faktura")), print: centre(button("Chop etish (PDF)")) };`);
  assert.equal(await desk.closeWindow(), 0);

  // No page to ask here: each round opens the screen and the invoice and prints.
  const text = await printedByHand(async (_wid, click) => {
    click(places.expenses);
    await sleep(700);
    click(places.invoice);
    await sleep(700);
    click(places.print);
    await sleep(700);
  });
  assert.match(text, /Mijoz, A/);
  assert.match(text, /USD/);
  for (const outside of ["Sozlamalar", "Nima ustida", "Chop etish", "Billable soatlardan faktura"]) {
    assert.ok(!text.includes(outside), `"${outside}" printed:\n${text}`);
  }

  // The first page as a picture: white paper with dark ink, no dark screen behind it.
  const shots = process.env.KELVODRIM_SHOTS;
  const page = execFileSync("gs", ["-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r40", "-dFirstPage=1",
    "-dLastPage=1", "-sOutputFile=-", desk.pdfPath]);
  if (shots) {
    execFileSync("gs", ["-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-r60", "-dFirstPage=1",
      "-dLastPage=1", `-sOutputFile=${join(shots, "billing-printed-page.png")}`, desk.pdfPath]);
  }
  // A binary PPM: "P6", width, height and 255, comment lines allowed in between.
  const header = page.toString("latin1", 0, 200).replace(/#[^\n]*\n/g, "");
  const [, width, height] = header.match(/^P6\s+(\d+)\s+(\d+)\s+255\s/).map(Number);
  const pixels = page.subarray(page.length - width * height * 3);
  let white = 0;
  let ink = 0;
  for (let i = 0; i < pixels.length; i += 3) {
    const light = pixels[i] + pixels[i + 1] + pixels[i + 2];
    if (light >= 750) white++;
    else if (light < 300) ink++;
  }
  const count = width * height;
  assert.ok(white / count > 0.85, `white ${white / count}`);
  assert.ok(ink > 0, "some dark ink");
});

test("from the smallest window a long invoice scrolls inside its dialog and prints by a pointer click", async () => {
  await desk.open();
  for (let i = 1; i <= 7; i++) {
    const project = await desk.must("create_project", { input: { name: `Loyiha ${i}`, color: "#22C55E" } });
    await desk.must("update_project", { input: { id: project.id, hourlyRate: 1000 * i, currency: "UZS" } });
    await desk.must("create_manual_entry", {
      input: { projectId: project.id, startedAt: iso(todayAt(12, i)), endedAt: iso(todayAt(12, i, 30)), isBillable: true },
    });
  }
  await desk.resize(600, 400);
  await desk.goto("/expenses");
  await desk.waitText("table", "Loyiha 7");
  await desk.press("Faktura");
  await desk.waitDialog();

  const centre = `const centre = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; };
    const button = (text) => [...document.querySelectorAll("button")].find((b) => b.innerText.trim() === text);`;
  const before_ = await desk.driver.executeScript(`${centre}
    const dialog = document.querySelector("[role=dialog]");
    const r = dialog.getBoundingClientRect();
    return { rect: [r.top, r.bottom], fits: r.top >= 0 && r.bottom <= innerHeight, scrolls: dialog.scrollHeight > dialog.clientHeight,
             dialog: centre(dialog),
             expenses: centre([...document.querySelectorAll("aside nav a")].find((a) => a.innerText.trim() === "Xarajatlar")),
             invoice: centre(button("Faktura")) };`);
  assert.ok(before_.fits && before_.scrolls, JSON.stringify(before_));
  await desk.shot("invoice-small-top");
  const print = await desk.driver.executeScript(`${centre}
    const dialog = document.querySelector("[role=dialog]");
    dialog.scrollTop = dialog.scrollHeight;
    const r = button("Chop etish (PDF)").getBoundingClientRect();
    return r.bottom <= innerHeight && r.bottom <= dialog.getBoundingClientRect().bottom ? centre(button("Chop etish (PDF)")) : null;`);
  assert.ok(print, "the print button within the window once the dialog is scrolled to its end");
  await desk.shot("invoice-small-end");
  assert.equal(await desk.closeWindow(), 0);

  const text = await printedByHand(async (wid, click) => {
    xdotool("windowsize", wid, "600", "400");
    click(before_.expenses);
    await sleep(700);
    click(before_.invoice);
    await sleep(700);
    // The wheel over the dialog scrolls it to its end, where the print button is.
    xdotool("mousemove", "--window", wid, String(before_.dialog[0]), String(before_.dialog[1]));
    for (let i = 0; i < 15; i++) xdotool("click", "5");
    await sleep(700);
    click(print);
    await sleep(700);
  });
  for (const line of ["Mijoz, A", "Loyiha 1", "Loyiha 7"]) assert.ok(text.includes(line), `"${line}" not printed:\n${text}`);
});
