import { useIsMutating, useMutation, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { Play, Square } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { useShellEvent } from "@/lib/bridge";
import { startTimer, stopTimer, updateEntry } from "@/lib/commands";
import { failureText } from "@/lib/errors";
import { fileFaultOf } from "@/lib/file-fault";
import { formatClock } from "@/lib/format";
import { mergeClasses } from "@/lib/merge-classes";
import { queryKeys, useInvalidateAfter } from "@/lib/query-client";
import { DESCRIPTION_MAX } from "@/lib/schemas";
import { firstCodePoints } from "@/lib/text";
import { RunningDot } from "@/features/timer/running-dot";
import { runningEntryQuery, useRunningEntry } from "@/features/timer/running-entry";
import { runningFromEntry, useTimerStore, type RunningTimer } from "@/features/timer/timer-store";
import { useElapsedSeconds } from "@/features/timer/use-elapsed-seconds";

export const TOGGLE_EVENTS = ["tray:toggle-timer", "hotkey:toggle-timer"] as const;

/** Brings the store in line with the native running entry whenever its reported id changes. */
function useReconcileRunning() {
  const { data, isSuccess } = useRunningEntry();
  const reportedId = isSuccess ? (data?.id ?? null) : undefined;
  const lastReported = useRef<string | null | undefined>(undefined);

  useEffect(() => {
    if (reportedId === undefined || reportedId === lastReported.current) return;
    const hadReport = lastReported.current !== undefined;
    lastReported.current = reportedId;
    const { running, setRunning } = useTimerStore.getState();
    if (reportedId === null) {
      // A first report of none leaves an entry held from an earlier run: it may be stopped by hand.
      if (hadReport && running) setRunning(null);
    } else if (data && running?.id !== reportedId) {
      setRunning(runningFromEntry(data));
    }
  }, [reportedId, data]);
}

export const START_FAILED = "Timer'ni boshlab bo'lmadi";
export const STOP_FAILED = "Timer'ni to'xtatib bo'lmadi";

export const STARTED_TEXT = "Timer boshlandi";
export const STOPPED_TEXT = "Timer to'xtatildi";

/**
 * What a screen reader is told of the timer: a start and a stop, each once. The clock itself is
 * not a live region, as it would be read out every second over everything else.
 */
function useAnnouncement() {
  const [said, setSaid] = useState<{ text: string; count: number } | null>(null);
  const announce = (text: string) => setSaid((s) => ({ text, count: (s?.count ?? 0) + 1 }));
  // A new node each time, so the same text said twice in a row is read twice.
  const region = (
    <div role="status" className="sr-only">
      {said && <span key={said.count}>{said.text}</span>}
    </div>
  );
  return { announce, region };
}

const comparable = (text: string | null | undefined) => (text ?? "").trim();

/**
 * After a refused start or stop the bar shows the running entry as the file has it, keeping the
 * text typed for it. When even that cannot be read, a refused stop shows the held entry again.
 */
async function showStoredRunning(client: QueryClient, held: RunningTimer | null): Promise<void> {
  const store = useTimerStore.getState();
  try {
    const entry = await client.fetchQuery({ ...runningEntryQuery, staleTime: 0 });
    if (entry === null) store.setRunning(null);
    else
      store.setRunning({ ...runningFromEntry(entry), ...(held?.id === entry.id && { description: held.description }) });
  } catch {
    if (held) store.setRunning(held);
  }
}

/** The running time; the one part of the bar drawn again each second. */
function TimerClock({ startedAtMs }: { startedAtMs: number | undefined }) {
  const elapsed = useElapsedSeconds(startedAtMs);
  return (
    <div
      data-testid="timer-clock"
      className={mergeClasses(
        // Sized by itself (room for three digits of hours), so the text changing each second
        // lays out this box alone, not the bar and the screen around it.
        "tabular h-6 w-24 text-right text-base font-semibold [contain:size_layout_style]",
        startedAtMs === undefined ? "text-muted-foreground" : "text-running",
      )}
    >
      {formatClock(elapsed)}
    </div>
  );
}

const START_KEY = [...queryKeys.timer, "start"] as const;
const STOP_KEY = [...queryKeys.timer, "stop"] as const;

export function TimerBar() {
  const running = useTimerStore((s) => s.running);
  const pendingDescription = useTimerStore((s) => s.pendingDescription);
  const invalidateAfter = useInvalidateAfter();
  const client = useQueryClient();
  const { announce, region } = useAnnouncement();

  useReconcileRunning();

  // The calls go to the program's own core, not over a network: a desktop that reports itself
  // offline must not hold them back.
  // A failure's re-read of the stored entry runs before the call counts as settled, so the bar stays
  // busy until it shows what the file holds.
  const startCall = useMutation({
    mutationKey: START_KEY,
    mutationFn: (description: string | null) =>
      startTimer({ description, projectId: null, taskId: null, isBillable: false }),
    onSuccess: (entry) => {
      const store = useTimerStore.getState();
      store.setRunning(runningFromEntry(entry));
      store.setPendingDescription(null);
      clearLines();
      announce(STARTED_TEXT);
      void invalidateAfter("startTimer");
    },
    onError: () => {
      useTimerStore.getState().setRunning(null);
      return showStoredRunning(client, null);
    },
  });

  const stopCall = useMutation({
    mutationKey: STOP_KEY,
    mutationFn: async (held: RunningTimer) => {
      // Text typed while the entry ran is stored on it before it ends.
      const reported = client.getQueryData(runningEntryQuery.queryKey);
      const storedText = reported?.id === held.id ? reported.description : null;
      if (comparable(held.description) !== comparable(storedText)) {
        await updateEntry({ id: held.id, description: comparable(held.description) });
      }
      await stopTimer({ entryId: held.id });
    },
    onSuccess: () => {
      clearLines();
      announce(STOPPED_TEXT);
      void invalidateAfter("stopTimer");
    },
    onError: (error, held) => {
      // A refused stop means the page's running entry was not the file's (deleted or stopped
      // elsewhere): the lists that show it running are read again too, without holding the bar.
      void client.invalidateQueries({ queryKey: queryKeys.entries });
      // The data file takes no change at all: the bar keeps the stop asked for rather than count
      // on an entry no stop can reach; the lists read again show it as the file still has it.
      if (fileFaultOf(error)) return;
      return showStoredRunning(client, held);
    },
  });

  // A success of either kind clears both error lines. A call still on its way is left as it is: its
  // line is empty already, and its own outcome is still to be shown.
  function clearLines() {
    if (!client.isMutating({ mutationKey: START_KEY })) startCall.reset();
    if (!client.isMutating({ mutationKey: STOP_KEY })) stopCall.reset();
  }

  const start = () => {
    // Read from the cache, not the render: two toggles may arrive before the next render.
    if (client.isMutating({ mutationKey: START_KEY })) return;
    startCall.mutate(useTimerStore.getState().pendingDescription);
  };

  const stop = () => {
    const store = useTimerStore.getState();
    const held = store.running;
    if (!held) return;
    // The bar shows at once that nothing runs; a failed stop shows the entry as stored again.
    store.setRunning(null);
    if (held.id.startsWith("local-")) {
      clearLines();
      announce(STOPPED_TEXT);
    } else stopCall.mutate(held);
  };

  const toggle = () => {
    if (useTimerStore.getState().running) stop();
    else start();
  };
  useShellEvent(TOGGLE_EVENTS[0], toggle);
  useShellEvent(TOGGLE_EVENTS[1], toggle);

  const onType = (typed: string) => {
    // The field's own length cap counts UTF-16 units, which would refuse half the core's limit of
    // emoji; the core's count (code points) is kept here instead.
    const text = firstCodePoints(typed, DESCRIPTION_MAX);
    const value = text === "" ? null : text;
    const store = useTimerStore.getState();
    if (store.running) store.patchRunning({ description: value });
    else store.setPendingDescription(value);
  };

  const isRunning = running !== null;
  // Every call on its way counts: a toggle may start while a stop is still out.
  const busy = useIsMutating({ mutationKey: queryKeys.timer }) > 0;
  const errorLine =
    (startCall.error && failureText(startCall.error, START_FAILED)) ??
    (stopCall.error && failureText(stopCall.error, STOP_FAILED));

  // Nothing scrolls under the bar (the content area below scrolls on its own), so it is neither
  // sticky nor see-through: a backdrop blur showed nothing yet was computed in every frame the clock
  // paints, and a sticky, half-transparent box is one more layer for the engine to compose.
  // A landmark of its own, so that every part of the window lies in one.
  return (
    <section
      aria-label="Timer"
      className={mergeClasses(
        "flex flex-wrap items-center gap-3 border-b bg-background px-4 py-3",
        isRunning && "border-running/30",
      )}
    >
      <Input
        placeholder="Nima ustida ishlayapsiz?"
        value={running?.description ?? pendingDescription ?? ""}
        onChange={(e) => onType(e.target.value)}
        className="min-w-[160px] flex-1"
        disabled={busy}
      />
      <TimerClock startedAtMs={running?.startedAtMs} />
      {/* One button that changes its face, and aria-disabled rather than disabled while busy: a
          disabled button loses the focus, which then falls to the page body. */}
      <Button
        variant={isRunning ? "destructive" : "running"}
        size="icon"
        aria-label={isRunning ? "Timer'ni to'xtatish" : "Timer'ni boshlash"}
        aria-disabled={busy || undefined}
        className="aria-disabled:pointer-events-none aria-disabled:opacity-50"
        onClick={() => {
          if (busy) return;
          if (isRunning) stop();
          else start();
        }}
      >
        {isRunning ? (
          <Square className="h-4 w-4" aria-hidden="true" />
        ) : (
          <Play className="h-4 w-4" aria-hidden="true" />
        )}
      </Button>
      {isRunning && <RunningDot startedAtMs={running.startedAtMs} />}
      {errorLine && (
        <p role="alert" className="basis-full text-xs text-destructive">
          {errorLine}
        </p>
      )}
      {region}
    </section>
  );
}
