import { useMutation } from "@tanstack/react-query";
import { Pencil, Trash2 } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode, type Ref } from "react";
import { Button } from "@/components/ui/button";
import { Notice } from "@/components/ui/notice";
import { PageHeader } from "@/components/ui/page-header";
import { deleteEntry } from "@/lib/commands";
import { formatTimeRange } from "@/lib/dates";
import { errorMessage } from "@/lib/errors";
import { formatDuration } from "@/lib/format";
import { useInvalidateAfter } from "@/lib/query-client";
import type { TimeEntry } from "@/lib/schemas";
import { focusIsLost, neighbours, useFocusTargets } from "@/lib/use-focus-targets";
import { useMinute } from "@/lib/use-today";
import { ChosenEntryDialog } from "./edit-entry-dialog";
import { useTodayEntries } from "@/features/timer/today";

// The kit's disabled:opacity-50 would show a running row's buttons before the pointer comes.
const ROW_BUTTON =
  "opacity-0 transition-opacity group-hover:opacity-100 focus-visible:opacity-100 disabled:opacity-0 group-hover:disabled:opacity-50";

const NO_ENTRIES: TimeEntry[] = [];

interface EntryRowProps {
  entry: TimeEntry;
  deleting: boolean;
  onEdit: (entry: TimeEntry, opener: HTMLElement) => void;
  onDelete: (entry: TimeEntry, button: HTMLElement) => void;
  deleteRef: Ref<HTMLButtonElement>;
}

/** A running entry's span ends now: it is drawn again as each minute turns. */
function RunningSpan({ startedAt }: { startedAt: string }) {
  useMinute();
  return formatTimeRange(startedAt, null);
}

function EntryRow({ entry, deleting, onEdit, onDelete, deleteRef }: EntryRowProps) {
  const running = entry.endedAt === null;
  return (
    <div className="group flex items-center gap-3 border-b py-3 last:border-b-0">
      <div className="flex-1 truncate text-sm font-medium">
        {entry.description ? entry.description : <span className="text-muted-foreground">Tavsifsiz</span>}
      </div>
      <div className="hidden text-xs text-muted-foreground sm:block">
        {running ? <RunningSpan startedAt={entry.startedAt} /> : formatTimeRange(entry.startedAt, entry.endedAt)}
      </div>
      <div className="tabular w-16 min-w-fit whitespace-nowrap text-right text-sm font-semibold">
        {running ? <span className="text-running">…</span> : formatDuration(entry.durationSec ?? 0)}
      </div>
      <Button
        type="button"
        variant="ghost"
        size="icon"
        aria-label="Tahrirlash"
        className={ROW_BUTTON}
        disabled={running}
        onClick={(event) => onEdit(entry, event.currentTarget)}
      >
        <Pencil className="h-4 w-4" aria-hidden="true" />
      </Button>
      <Button
        ref={deleteRef}
        type="button"
        variant="ghost"
        size="icon"
        aria-label="O'chirish"
        className={ROW_BUTTON}
        disabled={running || deleting}
        onClick={(event) => onDelete(entry, event.currentTarget)}
      >
        <Trash2 className="h-4 w-4" aria-hidden="true" />
      </Button>
    </div>
  );
}

export function TrackerPage() {
  const today = useTodayEntries();
  const entries = today.data ?? NO_ENTRIES;
  const invalidateAfter = useInvalidateAfter();
  const [editing, setEditing] = useState<{ entry: TimeEntry; opener: HTMLElement } | null>(null);
  const deleteButtons = useFocusTargets();
  const listBox = useRef<HTMLDivElement>(null);
  // The entry whose delete button held the focus, and the list's order when it was pressed.
  const [refocus, setRefocus] = useState<{ id: string; order: string[] } | null>(null);

  const remove = useMutation({
    mutationFn: deleteEntry,
    onSuccess: () => invalidateAfter("deleteEntry"),
  });

  const onDelete = (entry: TimeEntry, button: HTMLElement) => {
    setRefocus(document.activeElement === button ? { id: entry.id, order: entries.map((e) => e.id) } : null);
    remove.mutate(entry.id);
  };

  // The delete buttons are off while a delete runs, so the pressed one lets the focus fall to the
  // body. Once the reloaded list has dropped the entry, the next row (else the one before) takes
  // it; after a failure the row's own button does; with no row to take it, the list's box.
  const { isPending: removing, isError: removeFailed } = remove;
  useEffect(() => {
    if (!refocus || removing) return;
    const listed = entries.some((e) => e.id === refocus.id);
    if (listed && !removeFailed) return;
    setRefocus(null);
    if (!focusIsLost()) return;
    if (!deleteButtons.focusFirst(listed ? [refocus.id] : neighbours(refocus.order, refocus.id))) {
      listBox.current?.focus();
    }
  }, [refocus, entries, removing, removeFailed, deleteButtons]);

  const total = entries.reduce((sum, e) => sum + (e.durationSec ?? 0), 0);

  let body: ReactNode;
  if (today.isPending) {
    body = <Notice>Yuklanmoqda...</Notice>;
  } else if (today.isError) {
    body = (
      <div className="rounded-lg border border-destructive/40 bg-destructive/10 p-6 text-sm text-destructive">
        Yozuvlarni o'qishda xato: {errorMessage(today.error, "noma'lum")}
      </div>
    );
  } else if (entries.length === 0) {
    body = <Notice>Bugun hali yozuv yo'q. Yuqoridagi yashil tugmani bosing.</Notice>;
  } else {
    body = (
      <div className="rounded-lg border bg-card px-4">
        {entries.map((entry) => (
          <EntryRow
            key={entry.id}
            entry={entry}
            deleting={remove.isPending}
            onEdit={(entry, opener) => setEditing({ entry, opener })}
            onDelete={onDelete}
            deleteRef={deleteButtons.refFor(entry.id)}
          />
        ))}
      </div>
    );
  }

  return (
    <div className="space-y-6">
      <PageHeader title="Bugun" description="Yuqoridagi panel orqali timerni boshlang yoki manual yozuv qo'shing.">
        <div className="text-right">
          <div className="text-xs uppercase tracking-wide text-muted-foreground">Jami</div>
          <div className="tabular text-xl font-semibold">{formatDuration(total)}</div>
        </div>
      </PageHeader>
      <div ref={listBox} tabIndex={-1} className="outline-none">
        {body}
      </div>
      <ChosenEntryDialog
        entry={editing?.entry ?? null}
        returnFocusTo={editing?.opener}
        onClose={() => setEditing(null)}
      />
    </div>
  );
}
