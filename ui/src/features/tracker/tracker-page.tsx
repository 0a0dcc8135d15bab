import { useMutation } from "@tanstack/react-query";
import { Pencil, Trash2 } from "lucide-react";
import { useState, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { Notice } from "@/components/ui/notice";
import { PageHeader } from "@/components/ui/page-header";
import { deleteEntry } from "@/lib/commands";
import { formatTimeRange } from "@/lib/dates";
import { errorMessage } from "@/lib/errors";
import { formatDuration } from "@/lib/format";
import { useInvalidateAfter } from "@/lib/query-client";
import type { TimeEntry } from "@/lib/schemas";
import { ChosenEntryDialog } from "./edit-entry-dialog";
import { useTodayEntries } from "@/features/timer/today";

// The kit's disabled:opacity-50 would show a running row's buttons before the pointer comes.
const ROW_BUTTON =
  "opacity-0 transition-opacity group-hover:opacity-100 focus-visible:opacity-100 disabled:opacity-0 group-hover:disabled:opacity-50";

interface EntryRowProps {
  entry: TimeEntry;
  deleting: boolean;
  onEdit: (entry: TimeEntry, opener: HTMLElement) => void;
  onDelete: (entry: TimeEntry) => void;
}

function EntryRow({ entry, deleting, onEdit, onDelete }: EntryRowProps) {
  const running = entry.endedAt === null;
  return (
    <div className="group flex items-center gap-3 border-b py-3 last:border-b-0">
      <div className="flex-1 truncate text-sm font-medium">
        {entry.description ? entry.description : <span className="text-muted-foreground">Tavsifsiz</span>}
      </div>
      <div className="hidden text-xs text-muted-foreground sm:block">
        {formatTimeRange(entry.startedAt, entry.endedAt)}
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
        type="button"
        variant="ghost"
        size="icon"
        aria-label="O'chirish"
        className={ROW_BUTTON}
        disabled={running || deleting}
        onClick={() => onDelete(entry)}
      >
        <Trash2 className="h-4 w-4" aria-hidden="true" />
      </Button>
    </div>
  );
}

export function TrackerPage() {
  const today = useTodayEntries();
  const entries = today.data ?? [];
  const invalidateAfter = useInvalidateAfter();
  const [editing, setEditing] = useState<{ entry: TimeEntry; opener: HTMLElement } | null>(null);

  const remove = useMutation({
    mutationFn: deleteEntry,
    onSuccess: () => invalidateAfter("deleteEntry"),
  });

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
            onDelete={(e) => remove.mutate(e.id)}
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
      {body}
      <ChosenEntryDialog
        entry={editing?.entry ?? null}
        returnFocusTo={editing?.opener}
        onClose={() => setEditing(null)}
      />
    </div>
  );
}
