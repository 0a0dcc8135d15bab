import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeProject, makeRunningEntry } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";
import { formatTimeRange } from "@/lib/dates";
import { TrackerPage } from "./tracker-page";

const local = (h: number, mi: number, s = 0) => new Date(2026, 5, 10, h, mi, s).toISOString();
const nextYear = new Date().getFullYear() + 1;
const yearMessage = `Sana 2000-yildan ${nextYear}-yilgacha bo'lsin`;

const finished = makeEntry({
  id: "done",
  description: "Dizayn",
  projectId: "p-active",
  startedAt: local(10, 15, 42),
  endedAt: local(11, 45, 10),
  durationSec: 5368,
  isBillable: true,
});
const untitled = makeEntry({
  id: "blank",
  description: "",
  startedAt: local(8, 0),
  endedAt: local(8, 30),
  durationSec: 1800,
});
const running = makeRunningEntry({ id: "run", description: "Hozir", startedAt: local(12, 0) });

const projects = [
  makeProject({ id: "p-active", name: "Web" }),
  makeProject({ id: "p-old", name: "Eski", isArchived: true }),
];

function setup(entries: unknown = [running, finished, untitled]) {
  const shell = installFakeShell()
    .answer("list_entries_in_range", entries)
    .answer("list_projects", projects)
    .answer("update_entry", (args) => ({ ...finished, ...(args.input as object) }))
    .answer("delete_entry", null);
  const user = userEvent.setup();
  renderWithClient(<TrackerPage />);
  return { shell, user };
}

const row = (text: string) => screen.getByText(text).closest(".group") as HTMLElement;

async function openEditor(user: ReturnType<typeof userEvent.setup>) {
  await user.click(within(await waitFor(() => row("Dizayn"))).getByRole("button", { name: "Tahrirlash" }));
  return screen.getByRole("dialog", { name: "Yozuvni tahrirlash" });
}

describe("Tracker screen", () => {
  afterEach(() => vi.useRealTimers());

  it("lists today's entries with their total and asks for today in local time", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 5, 10, 12, 30));
    const { shell } = setup();

    expect(await screen.findByText("Dizayn")).toBeInTheDocument();
    expect(screen.getByText("1h 59m")).toBeInTheDocument(); // 5368 + 1800; the running entry adds nothing
    expect(shell.callsTo("list_entries_in_range")).toEqual([
      {
        from: new Date(2026, 5, 10).toISOString(),
        to: new Date(2026, 5, 10, 23, 59, 59, 999).toISOString(),
        limit: 100,
      },
    ]);

    expect(within(row("Dizayn")).getByText("10:15 – 11:45")).toHaveClass("hidden", "sm:block");
    expect(within(row("Dizayn")).getByText("1h 29m")).toBeInTheDocument();
    expect(within(row("Tavsifsiz")).getByText("30m")).toBeInTheDocument();

    const live = row("Hozir");
    expect(within(live).getByText("…")).toHaveClass("text-running");
    expect(within(live).getByText("12:00 – 12:30")).toBeInTheDocument();
    expect(within(live).getByRole("button", { name: "Tahrirlash" })).toBeDisabled();
    expect(within(live).getByRole("button", { name: "O'chirish" })).toBeDisabled();
    // Disabled, they stay hidden with the rest until the pointer is over the row.
    const editClasses = within(live).getByRole("button", { name: "Tahrirlash" }).className.split(" ");
    expect(editClasses).toEqual(
      expect.arrayContaining(["opacity-0", "disabled:opacity-0", "focus-visible:opacity-100"]),
    );
    expect(editClasses).not.toContain("disabled:opacity-50");
  });

  it.each([
    ["an empty day", [], "Bugun hali yozuv yo'q. Yuqoridagi yashil tugmani bosing."],
    [
      "a rejected call",
      () => Promise.reject({ code: "DATABASE", message: "Database xatosi" }),
      "Yozuvlarni o'qishda xato: noma'lum",
    ],
  ])("shows %s in place of the list", async (_name, answer, text) => {
    setup(answer);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByText("0m")).toBeInTheDocument();
  });

  it("shows one line, not the checker's report, when a reply does not pass its check", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    setup([{ ...finished, startedAt: "2026-06-10T05:15:00+00:00" }]);
    expect(await screen.findByText("Yozuvlarni o'qishda xato: Javob kutilgan shaklda emas")).toBeInTheDocument();
    expect(JSON.stringify(logged.mock.calls)).toContain("startedAt");
    logged.mockRestore();
  });

  it("lists an entry holding a leap second at another minute", async () => {
    setup([
      makeEntry({
        id: "leap",
        description: "Sakrash",
        startedAt: "2026-06-10T09:00:00Z",
        endedAt: "2026-06-10T09:10:60Z",
        durationSec: 661,
      }),
    ]);
    expect(await screen.findByText("Sakrash")).toBeInTheDocument();
    const range = formatTimeRange("2026-06-10T09:00:00Z", "2026-06-10T09:11:00Z");
    expect(within(row("Sakrash")).getByText(range)).toBeInTheDocument();
    expect(within(row("Sakrash")).getByText("11m")).toBeInTheDocument();
  });

  it("deletes at once, keeps delete buttons off until done, and reloads the entries", async () => {
    const { shell, user } = setup();
    shell.hold("delete_entry");
    await user.click(within(await waitFor(() => row("Dizayn"))).getByRole("button", { name: "O'chirish" }));

    expect(shell.callsTo("delete_entry")).toEqual([{ id: "done" }]);
    expect(within(row("Tavsifsiz")).getByRole("button", { name: "O'chirish" })).toBeDisabled();
    shell.release("delete_entry");
    await waitFor(() => expect(shell.callsTo("list_entries_in_range")).toHaveLength(2));
    expect(within(row("Tavsifsiz")).getByRole("button", { name: "O'chirish" })).toBeEnabled();
  });

  const deleteIn = (text: string) => within(row(text)).getByRole("button", { name: "O'chirish" });

  it.each([
    ["the next row", [running, finished, untitled], "Dizayn", () => deleteIn("Tavsifsiz")],
    ["the row before, after the last row", [running, finished, untitled], "Tavsifsiz", () => deleteIn("Dizayn")],
    // The running row's buttons are off; the box that holds the list takes it.
    [
      "the list's box, with no row to take it",
      [running, finished],
      "Dizayn",
      () => row("Hozir").parentElement!.parentElement,
    ],
  ])("after a delete by keyboard gives the focus to %s", async (_name, entries, text, target) => {
    const state = { entries };
    installFakeShell()
      .answer("list_entries_in_range", () => state.entries)
      .answer("list_projects", projects)
      .answer("delete_entry", (args) => {
        state.entries = state.entries.filter((e) => e.id !== args.id);
        return null;
      });
    const user = userEvent.setup();
    renderWithClient(<TrackerPage />);
    (await waitFor(() => deleteIn(text))).focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.queryByText(text)).not.toBeInTheDocument());
    await waitFor(() => expect(target()).toHaveFocus());
  });
});

describe("Entry edit dialog", () => {
  it("starts from the entry, offers archived projects, and sends only what was changed", async () => {
    const { shell, user } = setup();
    const dialog = await openEditor(user);

    const description = within(dialog).getByLabelText("Tavsif");
    expect(description).toHaveFocus();
    expect(description).toHaveValue("Dizayn");
    expect(within(dialog).getByLabelText("Boshlanish")).toHaveValue("2026-06-10T10:15");
    expect(within(dialog).getByLabelText("Tugash")).toHaveValue("2026-06-10T11:45");
    const select = within(dialog).getByLabelText("Loyiha");
    await waitFor(() => expect(within(select).getByRole("option", { name: "Eski (arxiv)" })).toBeInTheDocument());
    expect(select).toHaveValue("p-active");
    // The core keeps a stored project when sent none, so "no project" is not offered here.
    expect(within(select).getByRole("option", { name: "— Loyihasiz —" })).toBeDisabled();
    expect(within(dialog).getByRole("checkbox", { name: "Billable (fakturaga kiritiladi)" })).toBeChecked();

    await user.clear(description);
    await user.type(description, "   ");
    await user.click(within(dialog).getByRole("checkbox"));
    await user.click(screen.getByRole("button", { name: "Saqlash" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    // An emptied description is stored empty; the times, with their seconds, are not sent.
    expect(shell.inputsTo("update_entry")).toEqual([{ id: "done", description: "", isBillable: false }]);
    await waitFor(() => expect(shell.callsTo("list_entries_in_range")).toHaveLength(2));
  });

  const subMinute = makeEntry({
    id: "short",
    description: "Qo'ng'iroq",
    startedAt: "2026-06-10T15:41:12.250Z",
    endedAt: "2026-06-10T15:41:40.000Z",
    durationSec: 27,
  });

  it.each([
    [
      "a description only",
      subMinute,
      (d: HTMLElement) => userEvent.type(within(d).getByLabelText("Tavsif"), "!"),
      { description: "Qo'ng'iroq!" },
    ],
    [
      "a project for an entry without one",
      subMinute,
      (d: HTMLElement) => userEvent.selectOptions(within(d).getByLabelText("Loyiha"), "Web"),
      { projectId: "p-active" },
    ],
    [
      "the start only",
      finished,
      (d: HTMLElement) =>
        fireEvent.change(within(d).getByLabelText("Boshlanish"), { target: { value: "2026-06-10T09:30" } }),
      { startedAt: local(9, 30) },
    ],
    [
      "the end only",
      subMinute,
      (d: HTMLElement) =>
        fireEvent.change(within(d).getByLabelText("Tugash"), { target: { value: "2026-06-10T20:50" } }),
      { endedAt: local(20, 50) },
    ],
    [
      "an entry in the last hour of next year",
      subMinute,
      (d: HTMLElement) => {
        fireEvent.change(within(d).getByLabelText("Boshlanish"), { target: { value: `${nextYear}-12-31T23:00` } });
        fireEvent.change(within(d).getByLabelText("Tugash"), { target: { value: `${nextYear}-12-31T23:59` } });
      },
      {
        startedAt: new Date(nextYear, 11, 31, 23, 0).toISOString(),
        endedAt: new Date(nextYear, 11, 31, 23, 59).toISOString(),
      },
    ],
  ])("saves %s and leaves every other stored value as it was", async (_name, entry, edit, sent) => {
    const { shell, user } = setup([entry]);
    await user.click(within(await waitFor(() => row(entry.description!))).getByRole("button", { name: "Tahrirlash" }));
    const dialog = screen.getByRole("dialog", { name: "Yozuvni tahrirlash" });
    await waitFor(() => expect(within(dialog).getByRole("option", { name: "Web" })).toBeInTheDocument());
    expect(within(dialog).getByRole("option", { name: "— Loyihasiz —" })).toHaveProperty(
      "disabled",
      entry.projectId !== null,
    );
    await edit(dialog);
    await user.click(screen.getByRole("button", { name: "Saqlash" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(shell.inputsTo("update_entry")).toEqual([{ id: entry.id, ...sent }]);
  });

  it("shows an emptied description as Tavsifsiz once the stored entry is read again", async () => {
    const state = { entry: subMinute };
    const shell = installFakeShell()
      .answer("list_entries_in_range", () => [state.entry])
      .answer("list_projects", projects)
      .answer("update_entry", (args) => (state.entry = { ...state.entry, ...(args.input as object) }));
    const user = userEvent.setup();
    renderWithClient(<TrackerPage />);
    await user.click(within(await waitFor(() => row("Qo'ng'iroq"))).getByRole("button", { name: "Tahrirlash" }));
    await user.clear(screen.getByLabelText("Tavsif"));
    await user.click(screen.getByRole("button", { name: "Saqlash" }));
    expect(await screen.findByText("Tavsifsiz")).toBeInTheDocument();
    expect(shell.inputsTo("update_entry")).toEqual([{ id: "short", description: "" }]);
  });

  it.each([
    ["an empty end", "2026-06-10T10:15", "", null, "Tugash vaqti kerak", "edit-ended"],
    [
      "an empty start",
      "",
      "2026-06-10T11:45",
      "Boshlanish vaqti kerak",
      "Tugash boshlanishdan keyin bo'lsin",
      "edit-started",
    ],
    [
      "an end equal to the start",
      "2026-06-10T09:00",
      "2026-06-10T09:00",
      null,
      "Tugash boshlanishdan keyin bo'lsin",
      "edit-ended",
    ],
    // The start left alone keeps its stored seconds (10:15:42), which the end's minute precedes.
    [
      "an end in the stored start's minute",
      "2026-06-10T10:15",
      "2026-06-10T10:15",
      null,
      "Tugash boshlanishdan keyin bo'lsin",
      "edit-ended",
    ],
    [
      "an end before the start",
      "2026-06-10T10:15",
      "2026-06-10T09:00",
      null,
      "Tugash boshlanishdan keyin bo'lsin",
      "edit-ended",
    ],
    // The year a date field keeps when "26" is typed into its year part.
    ["a start in the year 26", "0026-12-16T12:37", "2026-06-10T11:45", yearMessage, null, "edit-started"],
    ["a start in 1612", "1612-12-16T12:37", "2026-06-10T11:45", yearMessage, null, "edit-started"],
    // The year comes first: the end is also before the start.
    ["an end before 2000", "2026-06-10T10:15", "1999-12-31T23:59", null, yearMessage, "edit-ended"],
    ["an end after next year", "2026-06-10T10:15", `${nextYear + 1}-01-01T00:00`, null, yearMessage, "edit-ended"],
  ])("rejects %s under its field and sends nothing", async (_name, start, end, startMessage, endMessage, focused) => {
    const { shell, user } = setup();
    const dialog = await openEditor(user);
    fireEvent.change(within(dialog).getByLabelText("Boshlanish"), { target: { value: start } });
    fireEvent.change(within(dialog).getByLabelText("Tugash"), { target: { value: end } });
    await user.click(screen.getByRole("button", { name: "Saqlash" }));

    await waitFor(() => expect(document.getElementById(focused)).toHaveFocus());
    for (const [label, message] of [
      ["Boshlanish", startMessage],
      ["Tugash", endMessage],
    ] as const) {
      const field = within(dialog).getByLabelText(label);
      if (message) {
        expect(field.parentElement).toHaveTextContent(message);
        expect(field).toHaveAttribute("aria-invalid", "true");
      } else {
        expect(field).not.toHaveAttribute("aria-invalid");
      }
    }
    // One message a field, the first that fails.
    expect(dialog.querySelectorAll("p.text-destructive")).toHaveLength(
      [startMessage, endMessage].filter(Boolean).length,
    );
    expect(screen.getByRole("dialog", { name: "Yozuvni tahrirlash" })).toBe(dialog);
    expect(shell.inputsTo("update_entry")).toEqual([]);
  });

  it("judges the year only in a time the person changed", async () => {
    // Stored by an earlier version, which took "26" typed into the year as the year 26.
    const old = makeEntry({
      id: "old",
      description: "Eski",
      startedAt: "0026-06-10T05:15:00.000Z",
      endedAt: local(11, 45),
    });
    const { shell, user } = setup([old]);
    await user.click(within(await waitFor(() => row("Eski"))).getByRole("button", { name: "Tahrirlash" }));
    const dialog = screen.getByRole("dialog", { name: "Yozuvni tahrirlash" });
    await user.type(within(dialog).getByLabelText("Tavsif"), "!");
    await user.click(screen.getByRole("button", { name: "Saqlash" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(shell.inputsTo("update_entry")).toEqual([{ id: "old", description: "Eski!" }]);
  });

  it.each([
    ["Boshlanish", "Tugash"],
    ["Tugash", "Boshlanish"],
  ])("says Bunday sana yo'q under %s when it holds a date its control cannot read", async (bad, other) => {
    const { shell, user } = setup();
    const dialog = await openEditor(user);
    const field = within(dialog).getByLabelText(bad);
    // 31 February, or a part left empty: the control reads as empty and says it is bad input.
    Object.defineProperty(field, "validity", { value: { badInput: true }, configurable: true });
    fireEvent.change(field, { target: { value: "" } });
    await user.click(screen.getByRole("button", { name: "Saqlash" }));

    await waitFor(() => expect(field).toHaveFocus());
    expect(field.parentElement).toHaveTextContent("Bunday sana yo'q");
    expect(field).toHaveAttribute("aria-invalid", "true");
    expect(within(dialog).getByLabelText(other)).not.toHaveAttribute("aria-invalid");
    expect(dialog.querySelectorAll("p.text-destructive")).toHaveLength(1);
    expect(shell.inputsTo("update_entry")).toEqual([]);
  });

  // The AM/PM part of a date-and-time field takes the key's press for itself, so the key going
  // down is all any field can be counted on to give; the test DOM gives no more than that.
  it.each(["Tavsif", "Loyiha", "Boshlanish", "Tugash", "Billable (fakturaga kiritiladi)"])(
    "saves on Enter in %s",
    async (label) => {
      const { shell, user } = setup();
      const dialog = await openEditor(user);
      fireEvent.keyDown(within(dialog).getByLabelText(label), { key: "Enter" });
      await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
      expect(shell.inputsTo("update_entry")).toEqual([{ id: "done" }]);
    },
  );

  it("takes a held Enter's repeats for no second Enter on a change longer than a day", async () => {
    const { shell, user } = setup();
    const dialog = await openEditor(user);
    const end = within(dialog).getByLabelText("Tugash");
    fireEvent.change(end, { target: { value: "2026-06-20T11:45" } });
    fireEvent.keyDown(end, { key: "Enter" });
    expect(await within(dialog).findByText(/241h 29m davom etadi/)).toBeInTheDocument();
    fireEvent.keyDown(end, { key: "Enter", repeat: true });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(shell.inputsTo("update_entry")).toEqual([]);

    fireEvent.keyDown(end, { key: "Enter" });
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(shell.inputsTo("update_entry")).toHaveLength(1);
  });

  // Enter in a field submits the form as the save button does (seen in the real window; the test
  // DOM has no implicit submission for a form whose button stands outside it).
  it("saves a change that makes the entry longer than a day only when saved a second time", async () => {
    const { shell, user } = setup();
    const dialog = await openEditor(user);
    const end = within(dialog).getByLabelText("Tugash");
    const save = screen.getByRole("button", { name: "Saqlash" });
    // One slipped digit in the day: the 20th for the 10th (the start keeps its stored seconds).
    fireEvent.change(end, { target: { value: "2026-06-20T11:45" } });
    await user.click(save);
    expect(await within(dialog).findByRole("status")).toHaveTextContent(
      "Yozuv 241h 29m davom etadi. To'g'ri bo'lsa, saqlash uchun yana Enter bosing.",
    );
    expect(end.parentElement).toHaveTextContent("241h 29m");
    expect(shell.inputsTo("update_entry")).toEqual([]);

    await user.click(save);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(shell.inputsTo("update_entry")).toEqual([{ id: "done", endedAt: local(11, 45).replace("10T", "20T") }]);
  });

  it("saves a description of 500 emoji, as many characters as the core takes", async () => {
    const { shell, user } = setup();
    const dialog = await openEditor(user);
    fireEvent.change(within(dialog).getByLabelText("Tavsif"), { target: { value: "😀".repeat(500) } });
    await user.click(screen.getByRole("button", { name: "Saqlash" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(shell.inputsTo("update_entry")).toEqual([{ id: "done", description: "😀".repeat(500) }]);
  });

  it("shows the checker's message for a description over 500 characters and then re-checks on typing", async () => {
    const { shell, user } = setup();
    const dialog = await openEditor(user);
    const description = within(dialog).getByLabelText("Tavsif");
    fireEvent.change(description, { target: { value: `  ${"x".repeat(501)}  ` } });
    await user.click(screen.getByRole("button", { name: "Saqlash" }));

    expect(await within(dialog).findByText(/at most 500 character/)).toBeInTheDocument();
    expect(description).toHaveFocus();
    await user.type(description, "{Backspace}{Backspace}{Backspace}");
    await waitFor(() => expect(within(dialog).queryByText(/at most 500 character/)).not.toBeInTheDocument());
    expect(shell.inputsTo("update_entry")).toEqual([]);
  });

  it.each([
    ["Escape", false],
    ["a save", true],
  ])("gives the focus back to the row's edit button after %s", async (_, saving) => {
    const { shell, user } = setup();
    const edit = within(await waitFor(() => row("Dizayn"))).getByRole("button", { name: "Tahrirlash" });
    edit.focus();
    await user.keyboard("{Enter}");
    const dialog = screen.getByRole("dialog", { name: "Yozuvni tahrirlash" });
    expect(within(dialog).getByLabelText("Tavsif")).toHaveFocus();
    if (saving) {
      await user.keyboard(" yangi");
      await user.click(screen.getByRole("button", { name: "Saqlash" }));
    } else {
      await user.keyboard("{Escape}");
    }
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    await waitFor(() => expect(edit).toHaveFocus());
    expect(shell.callsTo("update_entry")).toHaveLength(saving ? 1 : 0);
  });

  it("keeps the dialog open with Xato on a rejection and forgets edits on cancel", async () => {
    const { shell, user } = setup();
    shell.reject("update_entry", { code: "NOT_FOUND", message: "Yozuv topilmadi" });
    const dialog = await openEditor(user);
    await user.type(within(dialog).getByLabelText("Tavsif"), " yangi");
    await user.click(screen.getByRole("button", { name: "Saqlash" }));

    expect(await within(dialog).findByText("Xato")).toBeInTheDocument();
    expect(within(dialog).queryByText("Yozuv topilmadi")).not.toBeInTheDocument();

    // A submit that a field rule stops shows that rule's message alone.
    fireEvent.change(within(dialog).getByLabelText("Tugash"), { target: { value: "" } });
    await user.click(screen.getByRole("button", { name: "Saqlash" }));
    expect(await within(dialog).findByText("Tugash vaqti kerak")).toBeInTheDocument();
    expect(within(dialog).queryByText("Xato")).not.toBeInTheDocument();

    await user.click(within(dialog).getByRole("button", { name: "Bekor qilish" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    const reopened = await openEditor(user);
    expect(within(reopened).getByLabelText("Tavsif")).toHaveValue("Dizayn");
    expect(within(reopened).queryByText("Xato")).not.toBeInTheDocument();
    expect(shell.callsTo("list_entries_in_range")).toHaveLength(1);
  });
});
