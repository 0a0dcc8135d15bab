import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { TimerBar } from "@/features/timer/timer-bar";
import { timerDefaults, useTimerStore, type RunningTimer } from "@/features/timer/timer-store";
import type { TimeEntry } from "@/lib/schemas";
import { installFakeShell, type FakeShell } from "@/test/fake-shell";
import { makeRunningEntry } from "@/test/fixtures";
import { renderWithClient } from "@/test/render";

const field = () => screen.getByPlaceholderText("Nima ustida ishlayapsiz?");
const startButton = () => screen.getByRole("button", { name: "Timer'ni boshlash" });
const stopButton = () => screen.getByRole("button", { name: "Timer'ni to'xtatish" });
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

function held(overrides: Partial<RunningTimer> = {}): RunningTimer {
  return {
    id: "E1",
    startedAtMs: Date.now(),
    description: null,
    projectId: null,
    projectName: null,
    projectColor: null,
    ...overrides,
  };
}

/** A shell whose running entry and start reply follow what the test sets. */
function timerShell(state: { running: TimeEntry | null } = { running: null }): FakeShell {
  return installFakeShell()
    .answer("get_running_entry", () => state.running)
    .answer("list_entries_in_range", [])
    .answer("start_timer", (args) => {
      const input = args.input as { description: string | null };
      state.running = makeRunningEntry({
        id: "NEW",
        description: input.description,
        startedAt: new Date().toISOString(),
      });
      return state.running;
    })
    .answer("update_entry", (args) => (state.running = { ...state.running!, ...(args.input as object) }))
    .answer("stop_timer", (args) => {
      const stopped = makeRunningEntry({ id: String((args.input as { entryId: string }).entryId) });
      state.running = null;
      return { ...stopped, endedAt: "2026-06-10T06:15:00.000Z", durationSec: 3600 };
    });
}

async function renderBar(shell?: FakeShell) {
  const view = renderWithClient(<TimerBar />);
  if (shell) await waitFor(() => expect(shell.callsTo("plugin:event|listen")).toHaveLength(2));
  await settle();
  return view;
}

beforeEach(() => useTimerStore.setState(timerDefaults));

describe("TimerBar start and stop", () => {
  it.each([
    ["", null],
    ["   ", ""],
    ["  kod  ", "kod"],
  ])("field %j starts with description %j and shows the reply", async (typed, sent) => {
    const shell = timerShell();
    await renderBar(shell);
    if (typed) await userEvent.type(field(), typed);
    expect(screen.getByText("00:00:00")).toHaveClass("text-muted-foreground");
    await userEvent.click(startButton());
    expect(shell.inputsTo("start_timer")).toEqual([
      { description: sent, projectId: null, taskId: null, isBillable: false },
    ]);
    expect(stopButton()).not.toHaveAttribute("aria-disabled");
    expect(field()).toHaveValue(sent ?? "");
    expect(screen.getByText("00:00:00")).toHaveClass("text-running");
    expect(useTimerStore.getState().pendingDescription).toBeNull();
    // Start invalidates the running query, which is fetched again.
    await waitFor(() => expect(shell.callsTo("get_running_entry")).toHaveLength(2));
  });

  it("stores text typed while running on the entry, then stops it by its id", async () => {
    const shell = timerShell({ running: makeRunningEntry({ id: "E1", description: "asl" }) });
    await renderBar(shell);
    await waitFor(() => expect(field()).toHaveValue("asl"));
    await userEvent.clear(field());
    await userEvent.type(field(), "yangi");
    expect(useTimerStore.getState().running?.description).toBe("yangi");
    shell.hold("stop_timer");
    await userEvent.click(stopButton());
    // Nothing runs from the moment of the press; the controls wait for the reply.
    expect(startButton()).toHaveAttribute("aria-disabled", "true");
    expect(field()).toBeDisabled();
    expect(field()).toHaveValue("");
    shell.release("stop_timer");
    await waitFor(() => expect(startButton()).not.toHaveAttribute("aria-disabled"));
    expect(shell.inputsTo("update_entry")).toEqual([{ id: "E1", description: "yangi" }]);
    expect(shell.inputsTo("stop_timer")).toEqual([{ entryId: "E1" }]);
    expect(
      shell.calls
        .map((c) => c.cmd)
        .filter((c) => c !== "get_running_entry")
        .slice(-2),
    ).toEqual(["update_entry", "stop_timer"]);
    await waitFor(() => expect(shell.callsTo("get_running_entry")).toHaveLength(2));
  });

  it("stops without an update when the text is what the entry holds", async () => {
    const shell = timerShell({ running: makeRunningEntry({ id: "E1", description: "asl" }) });
    await renderBar(shell);
    await waitFor(() => expect(field()).toHaveValue("asl"));
    await userEvent.click(stopButton());
    await waitFor(() => expect(startButton()).not.toHaveAttribute("aria-disabled"));
    expect(shell.callsTo("update_entry")).toEqual([]);
    expect(shell.inputsTo("stop_timer")).toEqual([{ entryId: "E1" }]);
  });

  it("takes at most 500 characters in its field, counted as the core counts them", async () => {
    const shell = timerShell();
    await renderBar(shell);
    await userEvent.click(field());
    await userEvent.paste("😀".repeat(300));
    expect(field()).toHaveValue("😀".repeat(300));
    await userEvent.paste("ab".repeat(150));
    const kept = "😀".repeat(300) + "ab".repeat(100);
    expect(field()).toHaveValue(kept);
    await userEvent.click(startButton());
    await waitFor(() =>
      expect(shell.inputsTo("start_timer")).toEqual([expect.objectContaining({ description: kept })]),
    );
  });

  it("clears a locally made entry without any command", async () => {
    const shell = timerShell();
    useTimerStore.setState({ running: held({ id: "local-1" }) });
    await renderBar(shell);
    await userEvent.click(stopButton());
    expect(useTimerStore.getState().running).toBeNull();
    expect(shell.callsTo("stop_timer")).toEqual([]);
  });

  it("keeps the focus on its button through a start and a stop", async () => {
    const shell = timerShell().hold("start_timer").hold("stop_timer");
    await renderBar(shell);
    await userEvent.click(startButton());
    // A disabled button would lose the focus in the web view; this one is only marked so.
    expect(startButton()).toHaveFocus();
    expect(startButton()).not.toBeDisabled();
    shell.release("start_timer");
    await waitFor(() => expect(stopButton()).not.toHaveAttribute("aria-disabled"));
    expect(stopButton()).toHaveFocus();

    await userEvent.keyboard("{Enter}");
    expect(startButton()).toHaveAttribute("aria-disabled", "true");
    expect(startButton()).not.toBeDisabled();
    shell.release("stop_timer");
    await waitFor(() => expect(startButton()).not.toHaveAttribute("aria-disabled"));
    expect(startButton()).toHaveFocus();
    expect(shell.inputsTo("stop_timer")).toEqual([{ entryId: "NEW" }]);
  });

  it("shows the running clock from the stored start and in green", async () => {
    useTimerStore.setState({ running: held({ startedAtMs: Date.now() - 3_661_000 }) });
    await renderBar();
    expect(screen.getByText("01:01:01")).toHaveClass("text-running");
    expect(document.querySelector("span.rounded-full[class*=bg-running]")).not.toBeNull();
  });
});

describe("TimerBar for a screen reader", () => {
  const said = () => screen.getByRole("status");

  it("is a landmark that says each start and stop once, and does not read out the clock", async () => {
    const shell = timerShell();
    await renderBar(shell);
    expect(screen.getByRole("region", { name: "Timer" })).toContainElement(field());
    expect(screen.getByText("00:00:00").closest("[aria-live], [role]")).toBeNull();
    expect(said()).toHaveClass("sr-only");
    expect(said()).toBeEmptyDOMElement();

    await userEvent.click(startButton());
    await waitFor(() => expect(said()).toHaveTextContent(/^Timer boshlandi$/));
    await userEvent.click(stopButton());
    await waitFor(() => expect(said()).toHaveTextContent(/^Timer to'xtatildi$/));

    // The same words again are a new node, so they are read again.
    const first = said().firstChild;
    act(() => useTimerStore.setState({ running: held({ id: "local-1" }) }));
    await userEvent.click(stopButton());
    expect(said()).toHaveTextContent(/^Timer to'xtatildi$/);
    expect(said().firstChild).not.toBe(first);

    // A refused stop is told by its error line, not as a stop.
    await userEvent.click(startButton());
    await waitFor(() => expect(said()).toHaveTextContent(/^Timer boshlandi$/));
    shell.reject("stop_timer", "database is locked");
    await userEvent.click(stopButton());
    expect(await screen.findByRole("alert")).toBeInTheDocument();
    expect(said()).toHaveTextContent(/^Timer boshlandi$/);
  });
});

describe("TimerBar toggle events", () => {
  it("ignores toggles and presses while a start is on its way", async () => {
    const shell = timerShell().hold("start_timer");
    await renderBar(shell);
    await userEvent.click(startButton());
    act(() => {
      shell.emit("tray:toggle-timer");
      shell.emit("hotkey:toggle-timer");
    });
    await userEvent.click(startButton());
    expect(startButton()).toHaveAttribute("aria-disabled", "true");
    shell.release("start_timer");
    await waitFor(() => expect(stopButton()).toBeInTheDocument());
    expect(shell.callsTo("start_timer")).toHaveLength(1);
  });

  it.each(["tray:toggle-timer", "hotkey:toggle-timer"])("%s starts when idle and stops when running", async (event) => {
    const shell = timerShell();
    await renderBar(shell);
    act(() => shell.emit(event));
    await waitFor(() => expect(stopButton()).not.toHaveAttribute("aria-disabled"));
    act(() => shell.emit(event));
    await waitFor(() => expect(startButton()).not.toHaveAttribute("aria-disabled"));
    expect(shell.inputsTo("start_timer")).toHaveLength(1);
    expect(shell.inputsTo("stop_timer")).toEqual([{ entryId: "NEW" }]);
  });
});

describe("TimerBar failures", () => {
  it("shows its own line for a command's rejection and an error object's message, keeping the pending text", async () => {
    const shell = timerShell().reject("start_timer", { code: "DATABASE", message: "Database xatosi" });
    await renderBar(shell);
    await userEvent.type(field(), "reja");
    await userEvent.click(startButton());
    await waitFor(() => expect(startButton()).not.toHaveAttribute("aria-disabled"));
    expect(screen.getByRole("alert")).toHaveTextContent(/^Timer'ni boshlab bo'lmadi$/);
    expect(field()).toHaveValue("reja");

    useTimerStore.setState({ pendingDescription: "a".repeat(501) });
    await userEvent.click(startButton());
    expect(await screen.findByRole("alert")).toHaveTextContent("String must contain at most 500 character(s)");
    expect(shell.inputsTo("start_timer")).toHaveLength(1);
  });

  it("prefers the start failure's message, each staying until its action is tried again or one succeeds", async () => {
    const shell = timerShell().reject("stop_timer", new Error("to'xtamadi"));
    useTimerStore.setState({ running: held() });
    await renderBar(shell);
    await userEvent.click(stopButton());
    expect(await screen.findByRole("alert")).toHaveTextContent("to'xtamadi");
    expect(useTimerStore.getState().running).toBeNull();

    useTimerStore.setState({ pendingDescription: "a".repeat(501) });
    await userEvent.click(startButton());
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("500 character"));

    useTimerStore.setState({ pendingDescription: "ok" });
    await userEvent.click(startButton());
    await waitFor(() => expect(stopButton()).not.toHaveAttribute("aria-disabled"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("after a refused stop shows the entry still running in the file, with the text typed for it", async () => {
    const state = {
      running: makeRunningEntry({
        id: "E1",
        description: "asl",
        startedAt: new Date(Date.now() - 65_000).toISOString(),
      }) as TimeEntry | null,
    };
    const shell = timerShell(state).reject("stop_timer", { code: "DATABASE", message: "Database xatosi" });
    await renderBar(shell);
    await waitFor(() => expect(field()).toHaveValue("asl"));
    await userEvent.type(field(), " va boshqa");
    await userEvent.click(stopButton());

    expect(await screen.findByRole("alert")).toHaveTextContent("Timer'ni to'xtatib bo'lmadi");
    await waitFor(() => expect(stopButton()).not.toHaveAttribute("aria-disabled"));
    expect(field()).toHaveValue("asl va boshqa");
    expect(screen.getByText(/^00:01:0\d$/)).toHaveClass("text-running");
    expect(useTimerStore.getState().running?.id).toBe("E1");
  });

  it("after a refused start shows what the file has running", async () => {
    const state = { running: null as TimeEntry | null };
    const shell = timerShell(state).reject("start_timer", "database is locked");
    await renderBar(shell);
    state.running = makeRunningEntry({ id: "OTHER", description: "boshqa oyna" });
    await userEvent.click(startButton());
    expect(await screen.findByRole("alert")).toHaveTextContent("Timer'ni boshlab bo'lmadi");
    await waitFor(() => expect(field()).toHaveValue("boshqa oyna"));
    expect(stopButton()).not.toHaveAttribute("aria-disabled");

    // Stopping it succeeds, and the start's failure is not left under the stopped bar.
    await userEvent.click(stopButton());
    await waitFor(() => expect(shell.inputsTo("stop_timer")).toEqual([{ entryId: "OTHER" }]));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });

  it("shows the shell-absent error on start and asks nothing for the running entry", async () => {
    await renderBar();
    await userEvent.click(startButton());
    expect(await screen.findByRole("alert")).toHaveTextContent("Kelvodrim runtime mavjud emas (command: start_timer)");
  });
});

describe("TimerBar reconciliation", () => {
  it("keeps a held entry with the same id, with the text typed before", async () => {
    useTimerStore.setState({ running: held({ id: "E1", description: "mahalliy" }) });
    await renderBar(timerShell({ running: makeRunningEntry({ id: "E1", description: "asl" }) }));
    expect(field()).toHaveValue("mahalliy");
  });

  it("takes over a different reported entry and clears it once the report turns to none", async () => {
    const state = {
      running: makeRunningEntry({
        id: "E2",
        description: "boshqa",
        startedAt: "2026-06-10T05:15:00.000Z",
      }) as TimeEntry | null,
    };
    useTimerStore.setState({ running: held({ id: "E1" }) });
    const { client } = await renderBar(timerShell(state));
    await waitFor(() => expect(useTimerStore.getState().running?.id).toBe("E2"));
    expect(useTimerStore.getState().running).toMatchObject({
      startedAtMs: Date.UTC(2026, 5, 10, 5, 15),
      description: "boshqa",
    });
    state.running = null;
    await act(() => client.invalidateQueries({ queryKey: ["timer"] }));
    await waitFor(() => expect(useTimerStore.getState().running).toBeNull());
  });

  it("leaves a held entry alone when the first report is none", async () => {
    useTimerStore.setState({ running: held({ id: "E1" }) });
    const shell = timerShell();
    await renderBar(shell);
    await waitFor(() => expect(shell.callsTo("get_running_entry")).toHaveLength(1));
    await settle();
    expect(useTimerStore.getState().running?.id).toBe("E1");
  });
});
