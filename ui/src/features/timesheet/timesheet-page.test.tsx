import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeProject, makeRunningEntry } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";
import { TimesheetPage } from "./timesheet-page";

const at = (d: number, h: number, mi = 0) => new Date(2026, 2, d, h, mi).toISOString();
const web = makeProject({ id: "web", name: "Web" });
const app = makeProject({ id: "app", name: "Mobil" });

// Sunday 29 March 2026: the week runs from Monday the 23rd and holds a clock change in central Europe.
const entries = [
  makeRunningEntry({ id: "r", projectId: null, startedAt: at(29, 9) }),
  makeEntry({ id: "a", projectId: "web", startedAt: at(29, 4), endedAt: at(29, 5), durationSec: 3600 }),
  makeEntry({ id: "b", projectId: "gone", startedAt: at(25, 9), endedAt: at(25, 17), durationSec: 28800 }),
  makeEntry({ id: "c", projectId: "app", startedAt: at(24, 23, 30), endedAt: at(25, 1, 30), durationSec: 7200 }),
  makeEntry({ id: "d", projectId: "web", startedAt: at(23, 10), endedAt: at(23, 10), durationSec: 30 }),
];

function setup(weekEntries: unknown[] = entries, projects: unknown[] = [web, app]) {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2026, 2, 29, 20, 0));
  const shell = installFakeShell()
    .answer("list_entries_in_range", (args) => (args.from === new Date(2026, 2, 23).toISOString() ? weekEntries : []))
    .answer("list_projects", projects);
  renderWithClient(<TimesheetPage />);
  return { shell, user: userEvent.setup() };
}

const cells = (rowName: string) =>
  within(screen.getByText(rowName).closest("tr") as HTMLElement)
    .getAllByRole("cell")
    .slice(1)
    .map((c) => c.textContent);

describe("Timesheet screen", () => {
  afterEach(() => vi.useRealTimers());

  it("shows the local Monday-to-Sunday week with cell, row, day and week sums", async () => {
    const { shell } = setup();
    await screen.findByText("Web");
    expect(shell.callsTo("list_entries_in_range")).toEqual([
      {
        from: new Date(2026, 2, 23).toISOString(),
        to: new Date(2026, 2, 29, 23, 59, 59, 999).toISOString(),
        limit: 1000,
      },
    ]);
    expect(shell.callsTo("list_projects")).toEqual([{ includeArchived: false }]);
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual([
      "Loyiha",
      "Du 23",
      "Se 24",
      "Ch 25",
      "Pa 26",
      "Ju 27",
      "Sh 28",
      "Yak 29",
      "Jami",
    ]);

    // Under a minute shows 0m; the overnight entry counts whole on its start day.
    expect(cells("Web")).toEqual(["0m", "—", "—", "—", "—", "—", "1h", "1h"]);
    expect(cells("Mobil")).toEqual(["—", "2h", "—", "—", "—", "—", "—", "2h"]);
    // A running entry without a project brings the row, adding nothing.
    expect(cells("Loyihasiz")).toEqual(["—", "—", "—", "—", "—", "—", "—", "—"]);
    // The entry of a project missing from the active list counts nowhere.
    expect(cells("Kun jami")).toEqual(["0m", "2h", "—", "—", "—", "—", "1h", "3h"]);
  });

  it("with no active projects and no entries without a project shows the message row", async () => {
    setup([entries[2]], []);
    expect(await screen.findByText("Loyiha yo'q. Avval Loyihalar sahifasida loyiha yarating.")).toHaveAttribute(
      "colspan",
      "9",
    );
    expect(cells("Kun jami")).toEqual(["—", "—", "—", "—", "—", "—", "—", "0m"]);
  });

  it("shows only the no-project row when there are no active projects", async () => {
    setup([makeEntry({ projectId: null, startedAt: at(26, 9), durationSec: 900 })], []);
    expect(await screen.findByText("Loyihasiz")).toBeInTheDocument();
    expect(screen.getAllByRole("row")).toHaveLength(3);
    expect(cells("Loyihasiz")[3]).toBe("15m");
  });

  it("steps a week at a time and returns with Bugun", async () => {
    const { shell, user } = setup();
    await screen.findByText("Web");
    await user.click(screen.getByRole("button", { name: "Oldingi hafta" }));
    await waitFor(() => expect(screen.getAllByRole("columnheader")[1]).toHaveTextContent("Du 16"));
    expect(
      screen.getByText(`${new Date(2026, 2, 16).toLocaleDateString()} – ${new Date(2026, 2, 22).toLocaleDateString()}`),
    ).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Keyingi hafta" }));
    await user.click(screen.getByRole("button", { name: "Keyingi hafta" }));
    await waitFor(() => expect(screen.getAllByRole("columnheader")[1]).toHaveTextContent("Du 30"));
    await user.click(screen.getByRole("button", { name: "Bugun" }));
    await waitFor(() => expect(screen.getAllByRole("columnheader")[1]).toHaveTextContent("Du 23"));
    expect(shell.callsTo("list_entries_in_range").map((a) => a.from)).toEqual(
      [23, 16, 30].map((d) => new Date(2026, 2, d).toISOString()),
    );
    expect(cells("Web")[7]).toBe("1h");
  });
});
