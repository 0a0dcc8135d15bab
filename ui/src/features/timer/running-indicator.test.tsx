import { act, screen } from "@testing-library/react";
import { TimerBar } from "@/features/timer/timer-bar";
import { timerDefaults, useTimerStore } from "@/features/timer/timer-store";
import { renderWithClient } from "@/test/render";

const NOW = Date.UTC(2026, 5, 10, 9, 0, 0);
const dot = () => document.querySelector("span.rounded-full") as HTMLElement;
const clock = () => screen.getByText(/^\d\d:\d\d:\d\d$/);
const dim = () => dot().classList.contains("bg-running/[0.55]");

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
  act(() => {
    document.dispatchEvent(new Event("visibilitychange"));
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(NOW);
  useTimerStore.setState({
    ...timerDefaults,
    running: {
      id: "E1",
      startedAtMs: NOW - 3_661_000,
      description: null,
      projectId: null,
      projectName: null,
      projectColor: null,
    },
  });
});

afterEach(() => {
  Reflect.deleteProperty(document, "visibilityState");
  vi.useRealTimers();
});

describe("TimerBar running indicator", () => {
  it("steps once a second with the clock and has no animation of its own", () => {
    renderWithClient(<TimerBar />);
    expect(dot().className).not.toMatch(/animate-|transition/);
    const seen: { text: string; dim: boolean }[] = [{ text: clock().textContent!, dim: dim() }];
    for (let ms = 0; ms < 4_000; ms += 50) {
      act(() => vi.advanceTimersByTime(50));
      seen.push({ text: clock().textContent!, dim: dim() });
    }
    const changes = seen.slice(1).filter((s, i) => s.dim !== seen[i].dim || s.text !== seen[i].text);
    // Four seconds, four steps, each of the dot and the clock together.
    expect(changes.map((s) => s.text)).toEqual(["01:01:02", "01:01:03", "01:01:04", "01:01:05"]);
    changes.forEach((s) => expect(s.dim).toBe(Number(s.text.slice(-2)) % 2 === 1));
  });

  it("changes nothing while the page is hidden and catches up at once when shown", () => {
    const { container } = renderWithClient(<TimerBar />);
    setVisibility("hidden");
    const changes = new MutationObserver(() => {});
    changes.observe(container, { subtree: true, childList: true, characterData: true, attributes: true });
    act(() => vi.advanceTimersByTime(10_000));
    expect(changes.takeRecords()).toEqual([]);
    expect(clock()).toHaveTextContent("01:01:01");

    setVisibility("visible");
    expect(clock()).toHaveTextContent("01:01:11");
    act(() => vi.advanceTimersByTime(1_000));
    expect(clock()).toHaveTextContent("01:01:12");
    changes.disconnect();
  });
});
