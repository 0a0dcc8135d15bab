import { render } from "@testing-library/react";
import { useShellEvent } from "@/lib/bridge";
import { installFakeShell } from "@/test/fake-shell";

function Listener({ event, onEvent }: { event: string; onEvent: (payload: unknown) => void }) {
  useShellEvent(event, onEvent);
  return null;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("useShellEvent", () => {
  it("delivers payloads to the latest handler over one subscription", async () => {
    const shell = installFakeShell();
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = render(<Listener event="tray:toggle-timer" onEvent={first} />);
    await settle();
    rerender(<Listener event="tray:toggle-timer" onEvent={second} />);
    await settle();
    shell.emit("tray:toggle-timer");
    shell.emit("hotkey:toggle-timer");
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledExactlyOnceWith(null);
    expect(shell.callsTo("plugin:event|listen")).toEqual([
      { event: "tray:toggle-timer", target: { kind: "Any" }, handler: expect.any(Number) },
    ]);
  });

  it("moves the subscription when the event name changes and ends it on unmount", async () => {
    const shell = installFakeShell();
    const { rerender, unmount } = render(<Listener event="a" onEvent={() => {}} />);
    await settle();
    rerender(<Listener event="b" onEvent={() => {}} />);
    await settle();
    expect([shell.listenerCount("a"), shell.listenerCount("b")]).toEqual([0, 1]);
    unmount();
    await settle();
    expect(shell.listenerCount("b")).toBe(0);
    expect(shell.callsTo("plugin:event|unlisten")).toEqual([
      { event: "a", eventId: expect.any(Number) },
      { event: "b", eventId: expect.any(Number) },
    ]);
  });

  it("removes a subscription confirmed after the component left, and delivers nothing meanwhile", async () => {
    const shell = installFakeShell().hold("plugin:event|listen");
    const handler = vi.fn();
    const { unmount } = render(<Listener event="tray:toggle-timer" onEvent={handler} />);
    unmount();
    shell.emit("tray:toggle-timer");
    shell.release("plugin:event|listen");
    await settle();
    shell.emit("tray:toggle-timer");
    expect(shell.listenerCount("tray:toggle-timer")).toBe(0);
    expect(shell.callsTo("plugin:event|unlisten")).toHaveLength(1);
    expect(handler).not.toHaveBeenCalled();
  });

  it("subscribes to nothing without the shell and swallows a failed subscription", async () => {
    const handler = vi.fn();
    render(<Listener event="x" onEvent={handler} />);
    const shell = installFakeShell().reject("plugin:event|listen", "not allowed");
    render(<Listener event="x" onEvent={handler} />);
    await settle();
    shell.emit("x");
    expect(handler).not.toHaveBeenCalled();
  });
});
