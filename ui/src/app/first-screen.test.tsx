import { render, screen } from "@testing-library/react";
import { App } from "@/app/app";
import { FIRST_DATA_WAIT_MS, startFirstScreen } from "@/app/first-screen";
import { queryClient } from "@/lib/query-client";
import { installFakeShell } from "@/test/fake-shell";

function shellAt(url: string) {
  window.history.replaceState(null, "", url);
  return installFakeShell().answer("get_running_entry", null).answer("list_entries_in_range", []);
}

describe("startFirstScreen", () => {
  it("gives the bare address the Tracker's fragment and asks for its data once, before any render", async () => {
    const shell = shellAt("/");
    const before = window.history.length;
    startFirstScreen(queryClient);
    expect(window.location.hash).toBe("#/tracker");
    expect(window.history.length).toBe(before);
    expect(shell.calls.map((c) => c.cmd)).toEqual(["get_running_entry", "list_entries_in_range"]);

    render(<App />);
    expect(await screen.findByText(/Bugun hali yozuv yo'q/)).toBeInTheDocument();
    expect(shell.callsTo("get_running_entry")).toHaveLength(1);
    expect(shell.callsTo("list_entries_in_range")).toHaveLength(1);
  });

  it("is ready as soon as the first screen's data is in, and no later than its bound when a call hangs", async () => {
    vi.useFakeTimers();
    try {
      const ready = async (shell: ReturnType<typeof shellAt>) => {
        let done = false;
        void startFirstScreen(queryClient).then(() => (done = true));
        await vi.advanceTimersByTimeAsync(0);
        return { shell, done: () => done };
      };
      expect((await ready(shellAt("/"))).done()).toBe(true);

      queryClient.clear();
      const held = await ready(shellAt("/").hold("list_entries_in_range"));
      await vi.advanceTimersByTimeAsync(FIRST_DATA_WAIT_MS - 1);
      expect(held.done()).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(held.done()).toBe(true);
      held.shell.release("list_entries_in_range");
    } finally {
      vi.useRealTimers();
    }
  });

  it("leaves another screen's address alone and asks only for what the timer bar shows", () => {
    const shell = shellAt("/#/projects");
    startFirstScreen(queryClient);
    expect(window.location.hash).toBe("#/projects");
    expect(shell.calls.map((c) => c.cmd)).toEqual(["get_running_entry"]);
  });
});
