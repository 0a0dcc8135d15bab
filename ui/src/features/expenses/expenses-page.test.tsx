import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { vi } from "vitest";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeProject } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";
import { ExpensesPage } from "./expenses-page";

const projects = [
  makeProject({ id: "web", name: "Web, site", hourlyRate: 5_000_000, currency: null }),
  makeProject({ id: "api", name: "API", hourlyRate: 2_000, currency: "USD", isArchived: true }),
  makeProject({ id: "ops", name: "Ops", hourlyRate: 333 }),
  makeProject({ id: "free", name: "Free", hourlyRate: null }),
];
const entries = [
  makeEntry({ id: "1", projectId: "web", durationSec: 5400, isBillable: true }),
  makeEntry({ id: "2", projectId: "web", durationSec: 3600, isBillable: false }),
  makeEntry({ id: "3", projectId: "api", durationSec: 3600, isBillable: true }),
  makeEntry({ id: "4", projectId: "ops", durationSec: 1800, isBillable: true }),
  makeEntry({ id: "5", projectId: "free", durationSec: 3600, isBillable: true }),
];

function shellWith(p: unknown[], e: unknown[]) {
  return installFakeShell().answer("list_projects", p).answer("list_entries_in_range", e);
}

const bodyRows = (table: HTMLElement) =>
  within(table)
    .getAllByRole("row")
    .slice(1)
    .map((row) =>
      within(row)
        .getAllByRole("cell")
        .map((cell) => cell.textContent),
    );

describe("Expenses screen", () => {
  it("prices this week's billable time per rated project with totals per currency", async () => {
    const shell = shellWith(projects, entries);
    renderWithClient(<ExpensesPage />);
    const table = await screen.findByRole("table");
    expect(bodyRows(table)).toEqual([
      ["Web, site", "1h 30m", "50,000.00 UZS", "75,000.00 UZS"],
      ["API", "1h", "20.00 USD", "20.00 USD"],
      ["Ops", "30m", "3.33 UZS", "1.67 UZS"],
    ]);
    const totals = screen.getByText("Jami").closest(".rounded-lg") as HTMLElement;
    expect(
      within(totals)
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual(["75,001.67 UZS", "20.00 USD"]);
    expect(shell.callsTo("list_projects")).toEqual([{ includeArchived: true }]);
    expect(shell.callsTo("list_entries_in_range")[0]).toMatchObject({ limit: 2000 });
  });

  it("disables both buttons and shows the notice without lines", async () => {
    shellWith(projects, [makeEntry({ projectId: "web", durationSec: 3600, isBillable: false })]);
    renderWithClient(<ExpensesPage />);
    expect(await screen.findByText(/Joriy haftada billable soat topilmadi/)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "CSV" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Faktura" })).toBeDisabled();
  });

  it("exports the CSV under the UTC date", async () => {
    const user = userEvent.setup();
    shellWith(projects, entries);
    let blob: Blob | undefined;
    Object.assign(URL, {
      createObjectURL: (b: Blob) => ((blob = b), "blob:x"),
      revokeObjectURL: () => {},
    });
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    renderWithClient(<ExpensesPage />);
    await screen.findByRole("table");
    vi.useFakeTimers({ now: new Date("2026-06-09T21:00:00.000Z"), toFake: ["Date"] }); // 02:00 local, 10 June
    await user.click(screen.getByRole("button", { name: "CSV" }));
    vi.useRealTimers();

    expect(names).toEqual(["faktura-2026-06-09.csv"]);
    expect(blob?.type).toBe("text/csv;charset=utf-8");
    expect(await blob?.text()).toBe(
      [
        "Loyiha,Soat,Tarif/soat,Valyuta,Summa",
        '"Web, site",1.50,50000.00,UZS,75000.00',
        "API,1.00,20.00,USD,20.00",
        "Ops,0.50,3.33,UZS,1.67",
        "Jami,,,UZS,75001.67",
        "Jami,,,USD,20.00",
      ].join("\r\n"),
    );
  });

  it("says in one line where the shell saved the download, or why it could not", async () => {
    const user = userEvent.setup();
    const shell = shellWith(projects, entries);
    Object.assign(URL, { createObjectURL: () => "blob:x", revokeObjectURL: () => {} });
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    renderWithClient(<ExpensesPage />);
    await screen.findByRole("table");
    await waitFor(() => expect(shell.listenerCount("download:saved")).toBe(1));
    expect(shell.listenerCount("download:failed")).toBe(1);

    await user.click(screen.getByRole("button", { name: "CSV" }));
    expect(screen.queryByRole("status")).toBeNull();
    act(() => shell.emit("download:saved", { path: "/home/u/Yuklanmalar/faktura-2026-06-09.csv" }));
    expect(screen.getByRole("status")).toHaveTextContent(
      /^Fayl saqlandi: \/home\/u\/Yuklanmalar\/faktura-2026-06-09\.csv$/,
    );

    // A new export forgets the last outcome; a failure replaces it with its reason.
    await user.click(screen.getByRole("button", { name: "CSV" }));
    expect(screen.queryByRole("status")).toBeNull();
    act(() => shell.emit("download:failed", { message: "Disk to'la" }));
    expect(screen.getByRole("alert")).toHaveTextContent(/^Faylni saqlab bo'lmadi: Disk to'la$/);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("shows the invoice in a printable block and prints the page", async () => {
    const user = userEvent.setup();
    shellWith(projects, entries);
    const print = vi.fn();
    vi.stubGlobal("print", print);
    renderWithClient(<ExpensesPage />);
    await user.click(await screen.findByRole("button", { name: "Faktura" }));

    const dialog = screen.getByRole("dialog", { name: "Faktura" });
    const block = dialog.querySelector("#print-invoice") as HTMLElement;
    expect(within(block).getByRole("heading", { name: "FAKTURA" })).toBeInTheDocument();
    expect(within(block).getByText(/^Davr: .+ – .+$/)).toBeInTheDocument();
    expect(bodyRows(within(block).getByRole("table"))).toEqual([
      ["Web, site", "1h 30m", "50,000.00 UZS", "75,000.00 UZS"],
      ["API", "1h", "20.00 USD", "20.00 USD"],
      ["Ops", "30m", "3.33 UZS", "1.67 UZS"],
    ]);
    expect(
      within(block)
        .getAllByText(/^Jami: /)
        .map((el) => el.textContent),
    ).toEqual(["Jami: 75,001.67 UZS", "Jami: 20.00 USD"]);

    await user.click(within(dialog).getByRole("button", { name: /Chop etish \(PDF\)/ }));
    expect(print).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("dialog")).toBeInTheDocument(); // printing does not close it

    await user.click(within(dialog).getAllByRole("button", { name: "Yopish" })[0]);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    vi.unstubAllGlobals();
  });

  it("opens the invoice with the focus on the X at its top and gives it back to Faktura on Escape", async () => {
    const user = userEvent.setup();
    shellWith(projects, entries);
    renderWithClient(<ExpensesPage />);
    const faktura = await screen.findByRole("button", { name: "Faktura" });
    await waitFor(() => expect(faktura).toBeEnabled());
    faktura.focus();
    await user.keyboard("{Enter}");

    const dialog = screen.getByRole("dialog", { name: "Faktura" });
    // The footer's "Yopish" comes first; the X is the panel's last child, pinned to its top.
    const [footerClose, topClose] = within(dialog).getAllByRole("button", { name: "Yopish" });
    expect(topClose).toHaveFocus();
    expect(topClose).toHaveClass("absolute", "top-4");
    expect(footerClose).not.toHaveFocus();

    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(faktura).toHaveFocus();
  });
});
