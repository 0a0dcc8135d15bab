import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeShell } from "@/test/fake-shell";
import { makeProject } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";
import { ProjectsPage } from "./projects-page";

const web = makeProject({ id: "p1", name: "Web", color: "#10B981" });
const mobile = makeProject({ id: "p2", name: "Mobil" });
const old = makeProject({ id: "p3", name: "Eski", isArchived: true });

function setup(projects: unknown[] = [web, mobile, old]) {
  let list = projects;
  const shell = installFakeShell()
    .answer("list_projects", () => list)
    .answer("create_project", (args) => makeProject({ id: "new", ...(args.input as object) }))
    .answer("update_project", (args) => ({ ...web, ...(args.input as object) }));
  const user = userEvent.setup();
  renderWithClient(<ProjectsPage />);
  return { shell, user, setList: (next: unknown[]) => (list = next) };
}

const rowOf = (name: string) => screen.getByText(name).closest(".flex") as HTMLElement;

async function openCreate(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole("button", { name: "Yangi loyiha" }));
  return screen.getByRole("dialog", { name: "Yangi loyiha" });
}

describe("Projects screen", () => {
  it("splits active and archived projects in reply order, asking for archived ones too", async () => {
    const { shell } = setup();
    expect(await screen.findByText("Web")).toBeInTheDocument();
    expect(shell.callsTo("list_projects")).toEqual([{ includeArchived: true }]);

    const archive = screen.getByText("Arxiv").closest("section") as HTMLElement;
    expect(within(archive).getByText("Eski")).toBeInTheDocument();
    expect(within(archive).getByText("arxivlangan")).toBeInTheDocument();
    expect(within(archive).getByRole("button", { name: "Arxivdan chiqarish" })).toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: "Arxivlash" })).toHaveLength(2);
    expect(screen.getByText("Web").compareDocumentPosition(screen.getByText("Mobil"))).toBe(
      Node.DOCUMENT_POSITION_FOLLOWING,
    );
  });

  it.each([
    ["no projects", [], false, false],
    ["only archived ones", [old], false, true],
  ])("with %s", async (_name, projects, hasActive, hasArchive) => {
    setup(projects);
    await waitFor(() => expect(screen.queryByText("Yuklanmoqda...")).not.toBeInTheDocument());
    expect(screen.queryByText("Hali loyiha yo'q. Yuqoridagi tugmani bosing.") !== null).toBe(!hasArchive);
    expect(screen.queryAllByRole("button", { name: "Arxivlash" }).length > 0).toBe(hasActive);
    expect(screen.queryByText("Arxiv") !== null).toBe(hasArchive);
  });

  it("archives with one pending flag and moves the row only when the reloaded list arrives", async () => {
    const { shell, user, setList } = setup();
    await screen.findByText("Web");
    shell.hold("update_project");
    await user.click(within(rowOf("Web")).getByRole("button", { name: "Arxivlash" }));

    expect(shell.inputsTo("update_project")).toEqual([{ id: "p1", isArchived: true }]);
    for (const button of screen.getAllByRole("button", { name: /^Arxiv/ })) expect(button).toBeDisabled();

    setList([{ ...web, isArchived: true }, mobile, old]);
    shell.hold("list_projects");
    shell.release("update_project");
    await waitFor(() => expect(shell.callsTo("list_projects")).toHaveLength(2));
    expect(within(rowOf("Web")).queryByText("arxivlangan")).not.toBeInTheDocument();
    shell.release("list_projects");
    await waitFor(() => expect(within(rowOf("Web")).getByText("arxivlangan")).toBeInTheDocument());
    expect(within(rowOf("Mobil")).getByRole("button", { name: "Arxivlash" })).toBeEnabled();
  });

  it.each([
    [
      "archiving moves it with the row",
      "Web",
      "Arxivlash",
      [{ ...web, isArchived: true }, mobile, old],
      "Web",
      "Arxivdan chiqarish",
    ],
    [
      "restoring moves it with the row",
      "Eski",
      "Arxivdan chiqarish",
      [web, mobile, { ...old, isArchived: false }],
      "Eski",
      "Arxivlash",
    ],
    // The project went from the list meanwhile; the next row of its section takes the focus.
    ["a row that has gone hands it to its neighbour", "Web", "Arxivlash", [mobile, old], "Mobil", "Arxivlash"],
  ])("by keyboard, %s", async (_name, name, label, reloaded, focusedRow, focusedLabel) => {
    const { user, setList } = setup();
    const button = within(await waitFor(() => rowOf(name))).getByRole("button", { name: label });
    setList(reloaded);
    button.focus();
    await user.keyboard("{Enter}");
    const target = await waitFor(() => within(rowOf(focusedRow)).getByRole("button", { name: focusedLabel }));
    await waitFor(() => expect(target).toHaveFocus());
  });

  it("keeps a failed archive silent and enables the buttons again", async () => {
    const { shell, user } = setup();
    shell.reject("update_project", { code: "NOT_FOUND", message: "Loyiha topilmadi" });
    await user.click(within(await waitFor(() => rowOf("Web"))).getByRole("button", { name: "Arxivlash" }));
    await waitFor(() => expect(within(rowOf("Web")).getByRole("button", { name: "Arxivlash" })).toBeEnabled());
    expect(screen.queryByText("Xato")).not.toBeInTheDocument();
    expect(shell.callsTo("list_projects")).toHaveLength(1);
  });
});

describe("Create-project dialog", () => {
  it("sends the trimmed name and chosen colour, then resets and reloads every projects list", async () => {
    const { shell, user } = setup();
    const dialog = await openCreate(user);
    const name = within(dialog).getByLabelText("Nomi");
    expect(name).toHaveFocus();
    const swatches = within(dialog).getAllByRole("button", { name: /^Rang #/ });
    expect(swatches.map((b) => b.getAttribute("aria-label"))).toEqual([
      "Rang #6366F1",
      "Rang #10B981",
      "Rang #F59E0B",
      "Rang #EF4444",
      "Rang #8B5CF6",
      "Rang #06B6D4",
      "Rang #EC4899",
      "Rang #84CC16",
    ]);
    expect(swatches[0]).toHaveAttribute("aria-pressed", "true");

    await user.type(name, "  Yangi ish  ");
    await user.click(swatches[2]);
    expect(swatches[2]).toHaveAttribute("aria-pressed", "true");
    expect(swatches[2]).toHaveClass("border-foreground");
    expect(swatches[0]).toHaveClass("border-transparent");
    await user.type(name, "{Enter}");

    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(shell.inputsTo("create_project")).toEqual([{ name: "Yangi ish", color: "#F59E0B" }]);
    await waitFor(() => expect(shell.callsTo("list_projects")).toHaveLength(2));

    const reopened = await openCreate(user);
    expect(within(reopened).getByLabelText("Nomi")).toHaveValue("");
    expect(within(reopened).getByRole("button", { name: "Rang #6366F1" })).toHaveAttribute("aria-pressed", "true");
  });

  it.each([
    ["blanks only", "   ", "Loyiha nomi bo'sh bo'lmasin"],
    ["81 characters", "x".repeat(81), /at most 80 character/],
  ])("rejects a name of %s before sending", async (_name, typed, message) => {
    const { shell, user } = setup();
    const dialog = await openCreate(user);
    const name = within(dialog).getByLabelText("Nomi");
    await user.type(name, typed);
    await user.click(within(dialog).getByRole("button", { name: "Rang #EF4444" }));
    await user.click(screen.getByRole("button", { name: "Yaratish" }));

    expect(await within(dialog).findByText(message)).toBeInTheDocument();
    expect(name).toHaveAttribute("aria-invalid", "true");
    expect(name).toHaveFocus();
    expect(shell.inputsTo("create_project")).toEqual([]);
  });

  it("accepts a name of exactly 80 characters", async () => {
    const { shell, user } = setup();
    const dialog = await openCreate(user);
    await user.type(within(dialog).getByLabelText("Nomi"), "y".repeat(80));
    await user.click(screen.getByRole("button", { name: "Yaratish" }));
    await waitFor(() => expect(shell.inputsTo("create_project")).toHaveLength(1));
  });

  it("shows Xato for a rejected create, keeps the typing across a cancel, and clears the error", async () => {
    const { shell, user } = setup();
    let rejectCreate = (_reply: unknown) => {};
    shell.answer("create_project", () => new Promise((_resolve, reject) => (rejectCreate = reject)));
    let dialog = await openCreate(user);
    await user.type(within(dialog).getByLabelText("Nomi"), "Web");
    await user.click(within(dialog).getByRole("button", { name: "Rang #84CC16" }));
    await user.click(screen.getByRole("button", { name: "Yaratish" }));

    expect(screen.getByRole("button", { name: "Yaratilmoqda..." })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Bekor qilish" })).toBeDisabled();
    rejectCreate({ code: "CONFLICT", message: "Bu nomli loyiha mavjud" });
    expect(await within(dialog).findByText("Xato")).toBeInTheDocument();
    expect(within(dialog).queryByText("Bu nomli loyiha mavjud")).not.toBeInTheDocument();

    // A submit that the name rule stops shows that rule's message alone.
    await user.clear(within(dialog).getByLabelText("Nomi"));
    await user.click(screen.getByRole("button", { name: "Yaratish" }));
    expect(await within(dialog).findByText("Loyiha nomi bo'sh bo'lmasin")).toBeInTheDocument();
    expect(within(dialog).queryByText("Xato")).not.toBeInTheDocument();
    await user.type(within(dialog).getByLabelText("Nomi"), "Web");

    await user.click(within(dialog).getByRole("button", { name: "Bekor qilish" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    dialog = await openCreate(user);
    expect(within(dialog).getByLabelText("Nomi")).toHaveValue("Web");
    expect(within(dialog).getByRole("button", { name: "Rang #84CC16" })).toHaveAttribute("aria-pressed", "true");
    expect(within(dialog).queryByText("Xato")).not.toBeInTheDocument();
  });

  it("shows the wrapper's own message when the shell is absent", async () => {
    const user = userEvent.setup();
    renderWithClient(<ProjectsPage />);
    expect(await screen.findByText("Hali loyiha yo'q. Yuqoridagi tugmani bosing.")).toBeInTheDocument();
    const dialog = await openCreate(user);
    await user.type(within(dialog).getByLabelText("Nomi"), "Web{Enter}");
    expect(await within(dialog).findByText(/runtime mavjud emas \(command: create_project\)/)).toBeInTheDocument();
  });
});
