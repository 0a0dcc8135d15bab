import { invokeCommand, isShellAvailable } from "@/lib/bridge";
import {
  createProject,
  deleteEntry,
  getRunningEntry,
  listActivitySnapshots,
  listEntriesInRange,
  listProjects,
  startTimer,
  updateProject,
} from "@/lib/commands";
import { installFakeShell } from "@/test/fake-shell";
import { makeEntry, makeProject, makeSnapshot } from "@/test/fixtures";

describe("invokeCommand", () => {
  it("rejects with the shell-absent error and calls nothing when the page object is missing", async () => {
    expect(isShellAvailable()).toBe(false);
    await expect(invokeCommand("list_projects")).rejects.toThrow(
      "Kelvodrim runtime mavjud emas (command: list_projects). `scripts/run.sh` orqali ishga tushiring.",
    );
  });

  it("passes name and args through and rejects with the shell's value unchanged", async () => {
    const shell = installFakeShell().reject("delete_entry", {
      code: "NOT_FOUND",
      message: "Topilmadi: Yozuv topilmadi",
    });
    expect(isShellAvailable()).toBe(true);
    await expect(invokeCommand("delete_entry", { id: "x" })).rejects.toEqual({
      code: "NOT_FOUND",
      message: "Topilmadi: Yozuv topilmadi",
    });
    await expect(invokeCommand("nope")).rejects.toBe("Command nope not found");
    expect(shell.calls).toEqual([
      { cmd: "delete_entry", args: { id: "x" } },
      { cmd: "nope", args: {} },
    ]);
  });
});

describe("command calls", () => {
  it("sends the validated input record and returns the validated reply", async () => {
    const shell = installFakeShell().answer("create_project", { ...makeProject({ name: "Web" }), extra: 1 });
    await expect(createProject({ name: " Web " })).resolves.toEqual(makeProject({ name: "Web" }));
    expect(shell.callsTo("create_project")).toEqual([{ input: { name: "Web", color: "#6366F1" } }]);
  });

  it("rejects a bad input before anything is sent, with the checker's report", async () => {
    const shell = installFakeShell();
    const failure = await createProject({ name: "   " }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    const report = JSON.parse((failure as Error).message);
    expect(report).toEqual([expect.objectContaining({ path: ["name"], message: "Loyiha nomi bo'sh bo'lmasin" })]);
    expect((failure as Error).message).toContain('\n  {\n    "code"');
    expect(shell.calls).toEqual([]);
  });

  it("rejects a reply that fails its schema, a list failing as a whole", async () => {
    installFakeShell()
      .answer("update_project", { ...makeProject(), currency: undefined })
      .answer("list_entries_in_range", [makeEntry(), makeEntry({ startedAt: "2026-06-10T05:15:00+00:00" })]);
    await expect(updateProject({ id: "p", isArchived: true })).rejects.toThrow(/currency/);
    await expect(listEntriesInRange(new Date(0), new Date(1))).rejects.toThrow(/startedAt/);
  });

  it("sends the plain arguments of each list call", async () => {
    const shell = installFakeShell()
      .answer("list_projects", [makeProject()])
      .answer("list_entries_in_range", [makeEntry({ id: "b" }), makeEntry({ id: "a" })])
      .answer("list_activity_snapshots", [makeSnapshot()])
      .answer("delete_entry", null);
    const from = new Date(Date.UTC(2026, 5, 10, 0, 0, 0));
    const to = new Date(Date.UTC(2026, 5, 10, 23, 59, 59, 999));
    await listProjects();
    await listProjects(true);
    expect((await listEntriesInRange(from, to)).map((e) => e.id)).toEqual(["b", "a"]);
    await listEntriesInRange(from, to, 100);
    await listActivitySnapshots(from, to, 2000);
    await expect(deleteEntry("e1")).resolves.toBeUndefined();
    const range = { from: "2026-06-10T00:00:00.000Z", to: "2026-06-10T23:59:59.999Z" };
    expect(shell.calls).toEqual([
      { cmd: "list_projects", args: { includeArchived: false } },
      { cmd: "list_projects", args: { includeArchived: true } },
      { cmd: "list_entries_in_range", args: { ...range, limit: null } },
      { cmd: "list_entries_in_range", args: { ...range, limit: 100 } },
      { cmd: "list_activity_snapshots", args: { ...range, limit: 2000 } },
      { cmd: "delete_entry", args: { id: "e1" } },
    ]);
  });

  it.each([null, undefined])("getRunningEntry resolves with null for a %s reply", async (reply) => {
    const shell = installFakeShell().answer("get_running_entry", reply);
    await expect(getRunningEntry()).resolves.toBeNull();
    expect(shell.callsTo("get_running_entry")).toEqual([{}]);
  });

  it("startTimer sends what the schema makes of the description", async () => {
    const shell = installFakeShell().answer("start_timer", makeEntry());
    for (const description of ["  x ", "   ", null]) await startTimer({ description });
    expect(shell.inputsTo("start_timer")).toEqual([
      { description: "x", isBillable: false },
      { description: "", isBillable: false },
      { description: null, isBillable: false },
    ]);
  });
});
