import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeRunningEntry } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";
import { TargetsPage } from "./targets-page";
import { TARGETS_STORAGE_KEY, useTargetsStore } from "./targets-store";

beforeEach(() => useTargetsStore.setState({ dailyHours: 8, weeklyHours: 40 }));

function renderWith(today: number, week: number) {
  const shell = installFakeShell().answer("list_entries_in_range", (args) =>
    args.limit === 500
      ? [makeEntry({ id: "t", durationSec: today }), makeRunningEntry({ id: "r" })]
      : [makeEntry({ id: "w", durationSec: week })],
  );
  renderWithClient(<TargetsPage />);
  return shell;
}

const card = (title: string) => screen.getByText(title).closest(".rounded-lg") as HTMLElement;
const fill = (title: string) => within(card(title)).getByTestId("target-fill");

describe("Targets screen", () => {
  it("rounds and limits what is typed, and keeps the last value for an emptied field", async () => {
    const user = userEvent.setup();
    renderWith(0, 0);
    const daily = screen.getByLabelText("Maqsad (soat)", { selector: "#daily-hours" });

    await user.clear(daily);
    expect(daily).toHaveValue(null);
    expect(useTargetsStore.getState().dailyHours).toBe(8);
    expect(within(card("Kunlik maqsad")).getByText("/ 8h")).toBeInTheDocument();

    await user.type(daily, "30");
    expect(daily).toHaveValue(24);
    expect(useTargetsStore.getState().dailyHours).toBe(24);

    await user.clear(daily);
    await user.type(daily, "-5");
    expect(daily).toHaveValue(0);
    expect(JSON.parse(window.localStorage.getItem(TARGETS_STORAGE_KEY) ?? "null")).toEqual({
      state: { dailyHours: 0, weeklyHours: 40 },
      version: 0,
    });

    const weekly = screen.getByLabelText("Maqsad (soat)", { selector: "#weekly-hours" });
    expect(weekly).toHaveAttribute("max", "168");
    await user.clear(weekly);
    await user.type(weekly, "500");
    expect(weekly).toHaveValue(168);
  });

  it("never reaches a target of 0", async () => {
    useTargetsStore.setState({ dailyHours: 0 });
    renderWith(3600, 0);
    const daily = card("Kunlik maqsad");
    expect(await within(daily).findByText("1h")).toBeInTheDocument();
    expect(within(daily).getByText("/ 0m")).toBeInTheDocument();
    expect(within(daily).getByText("0% bajarildi")).toBeInTheDocument();
    expect(fill("Kunlik maqsad")).toHaveStyle({ width: "0%" });
    expect(fill("Kunlik maqsad")).toHaveClass("bg-primary");
  });

  it.each([
    [7 * 3600 + 58 * 60, "100% bajarildi", "bg-primary", "99.58333333333333%"],
    [9 * 3600, "100% bajarildi — maqsad bajarildi 🎯", "bg-running", "100%"],
    [2 * 3600, "25% bajarildi", "bg-primary", "25%"],
  ])("today's %d s against 8 hours", async (seconds, line, colour, width) => {
    renderWith(seconds, 0);
    const daily = card("Kunlik maqsad");
    expect(await within(daily).findByText(line)).toBeInTheDocument();
    expect(fill("Kunlik maqsad")).toHaveClass(colour);
    expect(fill("Kunlik maqsad").style.width).toBe(width);
  });

  it("shows this week's time against the weekly target", async () => {
    renderWith(0, 20 * 3600);
    const weekly = card("Haftalik maqsad");
    expect(await within(weekly).findByText("20h")).toBeInTheDocument();
    expect(within(weekly).getByText("/ 40h")).toBeInTheDocument();
    expect(within(weekly).getByText("50% bajarildi")).toBeInTheDocument();
  });
});
