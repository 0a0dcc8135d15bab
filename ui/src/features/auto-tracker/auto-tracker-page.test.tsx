import { screen, within } from "@testing-library/react";
import { installFakeShell } from "@/test/fake-shell";
import { makeSnapshot } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";
import { AutoTrackerPage } from "./auto-tracker-page";

const figure = (caption: string) => screen.getByText(caption).nextElementSibling?.textContent;

describe("Auto-tracker screen", () => {
  it("shows the empty notice and zero totals when there is nothing today", async () => {
    installFakeShell().answer("list_activity_snapshots", []);
    renderWithClient(<AutoTrackerPage />);
    expect(await screen.findByText("Bugun snapshot yo'q.")).toBeInTheDocument();
    expect(
      screen.getByText("Auto-tracker default'da o'chirilgan. Settings'dan yoqing (keyingi iteratsiya)."),
    ).toBeInTheDocument();
    expect(figure("Faol vaqt")).toBe("0m");
    expect(figure("Idle")).toBe("0m");
  });

  it("lists process groups with shares, bars and idle time", async () => {
    const shell = installFakeShell().answer("list_activity_snapshots", [
      makeSnapshot({ id: "1", processName: "term", durationSec: 1200, isIdle: true, windowTitle: "htop" }),
      makeSnapshot({ id: "2", processName: "code", durationSec: 3600, windowTitle: "newest.ts" }),
      makeSnapshot({ id: "3", processName: "term", durationSec: 600, windowTitle: "bash" }),
      makeSnapshot({ id: "4", processName: "code", durationSec: 1800, windowTitle: "oldest.ts" }),
    ]);
    renderWithClient(<AutoTrackerPage />);
    const items = await screen.findAllByRole("listitem");
    expect(
      items.map((li) => [
        within(li)
          .getAllByText(/./)
          .map((el) => el.textContent),
        within(li).getByTestId("share-bar").className.includes("bg-primary") ? "primary" : "muted",
        within(li).getByTestId("share-bar").style.width,
      ]),
    ).toEqual([
      [["code", "1h 30m", "75%", "oldest.ts"], "primary", "75%"],
      [["term", "30m", "25%", "bash"], "muted", "25%"],
    ]);
    expect(figure("Faol vaqt")).toBe("1h 40m");
    expect(figure("Idle")).toBe("20m");
    expect(shell.callsTo("list_activity_snapshots")[0]).toMatchObject({ limit: 2000 });
  });
});
