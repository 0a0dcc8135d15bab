import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { App } from "@/app/app";

function openAt(url: string) {
  window.history.replaceState(null, "", url);
  const before = window.history.length;
  render(<App />);
  return before;
}

const activeLink = () => screen.getByRole("link", { current: "page" });

describe("route table", () => {
  it.each(["/", "/#/", "/#/nowhere", "/#/tracker/extra/deep"])(
    "%s shows the Tracker at #/tracker without adding history",
    async (url) => {
      const before = openAt(url);
      await waitFor(() => expect(window.location.hash).toBe("#/tracker"));
      expect(activeLink()).toHaveTextContent("Tracker");
      expect(window.history.length).toBe(before);
    },
  );

  it.each([
    ["/#/projects/anything", "Loyihalar"],
    ["/#/PROJECTS", "Loyihalar"],
    ["/#/Auto-Tracker", "Auto-tracker"],
    ["/#/settings", "Sozlamalar"],
  ])("%s activates %s", async (url, label) => {
    openAt(url);
    await waitFor(() => expect(activeLink()).toHaveTextContent(label));
    expect(screen.getAllByRole("link", { current: "page" })).toHaveLength(1);
  });

  it("lists the nine entries in order and navigates through the fragment", async () => {
    openAt("/#/tracker");
    const links = screen.getAllByRole("link");
    expect(links.map((a) => [a.textContent, a.getAttribute("href")])).toEqual([
      ["Tracker", "#/tracker"],
      ["Timesheet", "#/timesheet"],
      ["Kalendar", "#/calendar"],
      ["Loyihalar", "#/projects"],
      ["Auto-tracker", "#/auto-tracker"],
      ["Hisobotlar", "#/reports"],
      ["Maqsadlar", "#/targets"],
      ["Xarajatlar", "#/expenses"],
      ["Sozlamalar", "#/settings"],
    ]);
    await userEvent.click(screen.getByRole("link", { name: "Kalendar" }));
    expect(window.location.hash).toBe("#/calendar");
    expect(activeLink()).toHaveTextContent("Kalendar");
    expect(screen.getByRole("link", { name: "Tracker" })).toHaveClass("text-muted-foreground");
  });

  it("the compact way to the screens holds the same entries; a choice navigates and closes it", async () => {
    openAt("/#/tracker");
    const sidebarEntries = screen.getAllByRole("link").map((a) => a.getAttribute("href"));
    const menu = screen.getByRole("button", { name: "Bo'limlar" });
    await userEvent.click(menu);
    const panel = await screen.findByRole("dialog", { name: "Bo'limlar" });
    const inPanel = within(panel).getAllByRole("link");
    expect(inPanel.map((a) => a.getAttribute("href"))).toEqual(sidebarEntries);
    expect(within(panel).getByRole("link", { current: "page" })).toHaveTextContent("Tracker");
    expect(within(panel).getByRole("link", { current: "page" })).toHaveFocus();
    await userEvent.click(within(panel).getByRole("link", { name: "Xarajatlar" }));
    expect(window.location.hash).toBe("#/expenses");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(menu).toHaveFocus();
  });

  it("opens every screen at its top, whatever offset the one before was left at", async () => {
    openAt("/#/calendar");
    const content = screen.getByRole("main");
    for (const label of ["Loyihalar", "Sozlamalar", "Tracker"]) {
      content.scrollTop = 900;
      await userEvent.click(screen.getByRole("link", { name: label }));
      expect(activeLink()).toHaveTextContent(label);
      expect(content.scrollTop).toBe(0);
    }
    // Within one screen the offset stays where the person left it.
    content.scrollTop = 300;
    await userEvent.click(screen.getByRole("link", { name: "Tracker" }));
    expect(content.scrollTop).toBe(300);
  });
});
