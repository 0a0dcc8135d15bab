import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeProject, makeRunningEntry } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";
import { CalendarPage } from "./calendar-page";
import { HOUR_PX } from "./calendar-math";

const at = (h: number, mi = 0, d = 10) => new Date(2026, 5, d, h, mi).toISOString();
const px = (seconds: number) => (seconds * HOUR_PX) / 3600;

const meeting = makeEntry({
  id: "m",
  description: "Uchrashuv",
  projectId: "web",
  startedAt: at(9, 7),
  endedAt: at(10, 7),
});
const short = makeEntry({ id: "s", description: "Qisqa", projectId: "gone", startedAt: at(14), endedAt: at(14, 5) });
const late = makeEntry({ id: "l", description: "Kech", startedAt: at(22), endedAt: at(0, 0, 11) });
const live = makeRunningEntry({ id: "r", description: "Hozir", startedAt: at(12) });

const capture = vi.fn();

function setup(dayEntries: unknown[] = [live, late, short, meeting]) {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2026, 5, 10, 12, 30, 45));
  // jsdom has no pointer capture; the block must still ask for it.
  Element.prototype.setPointerCapture = capture;
  const shell = installFakeShell()
    .answer("list_entries_in_range", (args) => (args.from === at(0) ? dayEntries : []))
    .answer("list_projects", [makeProject({ id: "web", name: "Web", color: "#10B981" })])
    .answer("update_entry", (args) => ({ ...meeting, ...(args.input as object) }));
  renderWithClient(<CalendarPage />);
  return { shell, user: userEvent.setup() };
}

const block = (text: string) => screen.getByText(text).parentElement as HTMLElement;
const label = (text: string) => (block(text).children[1] as HTMLElement).textContent;

function drag(target: HTMLElement, dySeconds: number[], y0 = 300) {
  fireEvent.pointerDown(target, { clientY: y0, pointerId: 7 });
  for (const dy of dySeconds) fireEvent.pointerMove(target, { clientY: y0 + px(dy), pointerId: 7 });
  fireEvent.pointerUp(target, { clientY: y0 + px(dySeconds.at(-1) ?? 0), pointerId: 7 });
}

describe("Calendar screen", () => {
  afterEach(() => {
    vi.useRealTimers();
    delete (Element.prototype as Partial<Element>).setPointerCapture;
  });

  it("draws the local day's grid, blocks, colours and the now line", async () => {
    const { shell } = setup();
    await screen.findByText("Uchrashuv");
    expect(shell.callsTo("list_entries_in_range")).toEqual([
      { from: at(0), to: new Date(2026, 5, 10, 23, 59, 59, 999).toISOString(), limit: 500 },
    ]);
    const day = screen.getByTestId("calendar-day");
    expect(day.style.height).toBe("1344px");
    expect(within(day).getByText("00:00")).toHaveStyle({ top: "0px" });
    expect(within(day).getByText("23:00")).toHaveStyle({ top: `${23 * 56}px` });

    expect(block("Uchrashuv")).toHaveStyle({ top: `${px(9 * 3600 + 420)}px`, height: "56px" });
    expect(block("Uchrashuv").style.backgroundImage).toContain("rgba(16, 185, 129, 0.133)");
    expect(block("Uchrashuv")).toHaveClass("bg-card");
    expect(block("Uchrashuv")).toHaveAttribute("title", "Uchrashuv — 1h");
    expect(label("Uchrashuv")).toBe("09:07 – 10:07");
    // Five minutes are drawn 18 px high; an unknown project gets the fallback colour.
    expect(block("Qisqa")).toHaveStyle({ height: "18px", borderLeftColor: "#A1A1AA" });
    // An end at the next midnight reaches the bottom and reads 00:00.
    expect(block("Kech")).toHaveStyle({ top: `${22 * 56}px`, height: `${2 * 56}px` });
    expect(label("Kech")).toBe("22:00 – 00:00");
    // A running entry runs to the day's end, has no handle and ignores the pointer.
    expect(label("Hozir")).toBe("12:00 – …");
    expect(block("Hozir")).toHaveStyle({ height: `${12 * 56}px` });
    expect(block("Hozir")).toHaveClass("cursor-default");
    expect(within(block("Hozir")).queryByTestId("resize-handle")).not.toBeInTheDocument();
    drag(block("Hozir"), [3600]);
    expect(capture).not.toHaveBeenCalled();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    expect(screen.getByTestId("now-line")).toHaveStyle({ top: `${px(12 * 3600 + 30 * 60)}px` });
  });

  it("moves a block by whole snap steps and commits the new times through update_entry", async () => {
    const { shell } = setup();
    await screen.findByText("Uchrashuv");
    const target = block("Uchrashuv");
    fireEvent.pointerDown(target, { clientY: 300, pointerId: 7 });
    expect(capture).toHaveBeenCalledWith(7);
    expect(target).toHaveClass("cursor-grabbing");
    fireEvent.pointerMove(target, { clientY: 300 + px(1000), pointerId: 7 });
    expect(label("Uchrashuv")).toBe("09:22 – 10:22");
    expect(target).toHaveStyle({ top: `${px(9 * 3600 + 22 * 60)}px` });
    fireEvent.pointerUp(target, { clientY: 300 + px(1000), pointerId: 7 });

    expect(label("Uchrashuv")).toBe("09:07 – 10:07");
    await waitFor(() =>
      expect(shell.inputsTo("update_entry")).toEqual([{ id: "m", startedAt: at(9, 22), endedAt: at(10, 22) }]),
    );
    await waitFor(() => expect(shell.callsTo("list_entries_in_range")).toHaveLength(2));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it.each([
    ["a move up past midnight stops at 00:00", "Uchrashuv", "block", [-40000], [at(0), at(1)]],
    ["a resize stops at ten minutes", "Uchrashuv", "handle", [-3000], [at(9, 7), at(9, 17)]],
    ["moving a block that ends at midnight up an hour ends it at 23:00", "Kech", "block", [-3600], [at(21), at(23)]],
    ["a gesture that returns to its start still commits", "Uchrashuv", "block", [600, 0], [at(9, 7), at(10, 7)]],
  ])("%s", async (_name, text, part, moves, [startedAt, endedAt]) => {
    const { shell } = setup();
    await screen.findByText(text);
    const target = part === "handle" ? within(block(text)).getByTestId("resize-handle") : block(text);
    drag(target, moves);
    const id = text === "Kech" ? "l" : "m";
    await waitFor(() => expect(shell.inputsTo("update_entry")).toEqual([{ id, startedAt, endedAt }]));
  });

  it.each([
    ["the block", false, [100]],
    ["the handle", true, []],
  ])("a press and release on %s without a snap step opens the editor", async (_name, onHandle, moves) => {
    const { shell } = setup();
    await screen.findByText("Uchrashuv");
    const target = onHandle ? within(block("Uchrashuv")).getByTestId("resize-handle") : block("Uchrashuv");
    drag(target, moves);
    const dialog = await screen.findByRole("dialog", { name: "Yozuvni tahrirlash" });
    expect(within(dialog).getByLabelText("Tavsif")).toHaveValue("Uchrashuv");
    expect(shell.inputsTo("update_entry")).toEqual([]);
  });

  it("draws an entry that runs past the next midnight to the day's bottom and only opens the editor", async () => {
    const overnight = makeEntry({
      id: "o",
      description: "Tun",
      startedAt: at(23, 30),
      endedAt: at(1, 30, 11),
      durationSec: 7200,
    });
    const { shell } = setup([overnight]);
    await screen.findByText("Tun");
    // 28 px hold the title line only.
    expect(block("Tun")).toHaveStyle({ height: "28px" });
    expect(block("Tun")).toHaveTextContent(/^Tun$/);
    expect(block("Tun")).toHaveAttribute("title", "Tun — 2h");
    expect(within(block("Tun")).queryByTestId("resize-handle")).not.toBeInTheDocument();
    drag(block("Tun"), [-3600]);
    expect(await screen.findByRole("dialog", { name: "Yozuvni tahrirlash" })).toBeInTheDocument();
    expect(shell.inputsTo("update_entry")).toEqual([]);
  });

  it("draws an entry inside the day's first second as a short block whose end a resize moves from 00:00", async () => {
    const blink = makeEntry({
      id: "b",
      description: "Lahza",
      startedAt: new Date(2026, 5, 10, 0, 0, 0, 200).toISOString(),
      endedAt: new Date(2026, 5, 10, 0, 0, 0, 700).toISOString(),
      durationSec: 1,
    });
    const { shell } = setup([blink]);
    await screen.findByText("Lahza");
    expect(block("Lahza")).toHaveStyle({ top: "0px", height: "18px" });
    drag(within(block("Lahza")).getByTestId("resize-handle"), [900]);
    await waitFor(() =>
      expect(shell.inputsTo("update_entry")).toEqual([{ id: "b", startedAt: at(0), endedAt: at(0, 15) }]),
    );
  });

  it("steps through days, leaving the now line to today", async () => {
    const { shell, user } = setup();
    await screen.findByText("Uchrashuv");
    await user.click(screen.getByRole("button", { name: "Keyingi kun" }));
    await waitFor(() => expect(screen.queryByText("Uchrashuv")).not.toBeInTheDocument());
    expect(screen.queryByTestId("now-line")).not.toBeInTheDocument();
    expect(
      screen.getByText(
        new Date(2026, 5, 11).toLocaleDateString(undefined, {
          weekday: "long",
          year: "numeric",
          month: "long",
          day: "numeric",
        }),
      ),
    ).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Bugun" }));
    expect(await screen.findByText("Uchrashuv")).toBeInTheDocument();
    expect(screen.getByTestId("now-line")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Oldingi kun" }));
    await waitFor(() =>
      expect(shell.callsTo("list_entries_in_range").map((a) => a.from)).toEqual([at(0), at(0, 0, 11), at(0, 0, 9)]),
    );
  });

  it("titles blocks with the real time between their ends on the day the clocks go back", async () => {
    // Berlin, 25 October 2026: 01:30 summer time to 04:30 winter time is 4 h, and 02:30 summer time
    // to 02:30 winter time 1 h. In a zone without the change the same instants are as far apart.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-10-25T10:00:00Z"));
    Element.prototype.setPointerCapture = capture;
    const entry = (id: string, description: string, startedAt: string, endedAt: string) =>
      makeEntry({
        id,
        description,
        startedAt,
        endedAt,
        durationSec: (Date.parse(endedAt) - Date.parse(startedAt)) / 1000,
      });
    installFakeShell()
      .answer("list_entries_in_range", [
        entry("a", "Oshib", "2026-10-24T23:30:00.000Z", "2026-10-25T03:30:00.000Z"),
        entry("b", "Takror", "2026-10-25T00:30:00.000Z", "2026-10-25T01:30:00.000Z"),
      ])
      .answer("list_projects", [])
      .answer("update_entry", (args) => args.input);
    renderWithClient(<CalendarPage />);
    const titled = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name},`) });
    await screen.findByText("Oshib");
    expect(titled("Oshib")).toHaveAttribute("title", "Oshib — 4h");
    expect(titled("Takror")).toHaveAttribute("title", "Takror — 1h");

    // While its end is dragged an hour down, the block tells the time it would be saved with.
    const handle = within(titled("Oshib")).getByTestId("resize-handle");
    fireEvent.pointerDown(handle, { clientY: 300, pointerId: 7 });
    fireEvent.pointerMove(handle, { clientY: 300 + px(3600), pointerId: 7 });
    expect(titled("Oshib")).toHaveAttribute("title", "Oshib — 5h");
    fireEvent.pointerCancel(handle, { pointerId: 7 });
  });

  it("keeps an entry's real duration when its block is moved on the day the clocks go back", async () => {
    // Berlin, 25 October 2026 (02:00 to 03:00 comes twice): an hour from 00:30 moved two hours down,
    // two hours across the repeated hour moved five minutes, and half an hour that starts in the
    // second 02:10 moved five minutes. In a zone without the change every move is as plain.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-10-25T10:00:00Z"));
    Element.prototype.setPointerCapture = capture;
    const hour = new Date(2026, 9, 25, 0, 30).toISOString();
    const entries = [
      makeEntry({
        id: "h",
        description: "Soat",
        startedAt: hour,
        endedAt: new Date(Date.parse(hour) + 3_600_000).toISOString(),
      }),
      makeEntry({
        id: "a",
        description: "Oshib",
        startedAt: "2026-10-24T23:30:00.000Z",
        endedAt: "2026-10-25T01:30:00.000Z",
      }),
      makeEntry({
        id: "t",
        description: "Takror",
        startedAt: "2026-10-25T01:10:00.000Z",
        endedAt: "2026-10-25T01:40:00.000Z",
      }),
    ];
    const shell = installFakeShell()
      .answer("list_entries_in_range", entries)
      .answer("list_projects", [])
      .answer("update_entry", (args) => ({ ...entries[0], ...(args.input as object) }));
    renderWithClient(<CalendarPage />);
    await screen.findByText("Oshib");
    const titled = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name},`) });
    const plus = (iso: string, ms: number) => new Date(Date.parse(iso) + ms).toISOString();

    fireEvent.pointerDown(titled("Soat"), { clientY: 300, pointerId: 7 });
    fireEvent.pointerMove(titled("Soat"), { clientY: 300 + px(7200), pointerId: 7 });
    // While it is dragged, the block tells the time it would be saved with.
    expect(titled("Soat")).toHaveAttribute("title", "Soat — 1h");
    fireEvent.pointerUp(titled("Soat"), { clientY: 300 + px(7200), pointerId: 7 });
    drag(titled("Oshib"), [300]);
    drag(titled("Takror"), [300]);

    const twoThirty = new Date(2026, 9, 25, 2, 30).toISOString();
    await waitFor(() =>
      expect(shell.inputsTo("update_entry")).toEqual([
        { id: "h", startedAt: twoThirty, endedAt: plus(twoThirty, 3_600_000) },
        { id: "a", startedAt: "2026-10-24T23:35:00.000Z", endedAt: "2026-10-25T01:35:00.000Z" },
        { id: "t", startedAt: "2026-10-25T01:15:00.000Z", endedAt: "2026-10-25T01:45:00.000Z" },
      ]),
    );
  });
});
