import { useMutation, useQuery } from "@tanstack/react-query";
import { useCallback, useMemo, useState } from "react";
import { Notice } from "@/components/ui/notice";
import { PageHeader } from "@/components/ui/page-header";
import { PeriodStepper } from "@/components/ui/period-stepper";
import { ChosenEntryDialog } from "@/features/tracker/edit-entry-dialog";
import { listEntriesInRange, updateEntry } from "@/lib/commands";
import { addDays, endOfDay, pad2, startOfDay } from "@/lib/dates";
import { queryKeys, shellQuery, useInvalidateAfter, utcDayKey } from "@/lib/query-client";
import { NO_PROJECT_COLOR, type TimeEntry } from "@/lib/schemas";
import { useProjects } from "@/lib/use-projects";
import { useToday } from "@/lib/use-today";
import { CalendarBlock, type BlockCommit } from "./calendar-block";
import { blockSpanPx, HOUR_PX, isSameDay, stackBlocks, timeOrder } from "./calendar-math";
import { NowLine } from "./now-line";

const NO_ENTRIES: TimeEntry[] = [];
const HOURS = Array.from({ length: 25 }, (_, hour) => hour);

function useDayEntries(day: Date) {
  const from = startOfDay(day);
  const to = endOfDay(day);
  return useQuery({
    queryKey: queryKeys.entriesCalendarDay(utcDayKey(from)),
    queryFn: shellQuery(NO_ENTRIES, () => listEntriesInRange(from, to, 500)),
  });
}

export function CalendarPage() {
  const today = useToday();
  // Null while the shown day is today: it then follows the clock into the next day.
  const [picked, setPicked] = useState<Date | null>(null);
  const day = picked ?? today;
  const [editing, setEditing] = useState<{ entry: TimeEntry; opener: HTMLElement } | null>(null);
  const dayEntries = useDayEntries(day);
  const { data: projects } = useProjects(true);
  const invalidateAfter = useInvalidateAfter();

  const colors = useMemo(() => new Map(projects.map((p) => [p.id, p.color])), [projects]);
  const entries = dayEntries.data ?? NO_ENTRIES;
  const { stacking, order } = useMemo(() => {
    const spans = entries.map((e) => blockSpanPx(e.startedAt, e.endedAt, HOUR_PX));
    return { stacking: stackBlocks(spans), order: timeOrder(spans) };
  }, [entries]);
  // Nothing moves ahead of the reply: the block shows its old place until the day reloads.
  const { mutate: commit } = useMutation({
    mutationFn: (change: BlockCommit) => updateEntry(change),
    onSuccess: () => invalidateAfter("updateEntry"),
  });
  const onCommit = useCallback((change: BlockCommit) => commit(change), [commit]);
  const onEdit = useCallback((entry: TimeEntry, opener: HTMLElement) => setEditing({ entry, opener }), []);

  return (
    <div className="space-y-6">
      <PageHeader
        title="Kalendar"
        description="Kun bo'yicha vaqt bloklari. Ushlab suring — ko'chirish; pastki chetidan torting — davomiyligini o'zgartirish; bosing — tahrirlash."
      >
        <PeriodStepper
          previousLabel="Oldingi kun"
          nextLabel="Keyingi kun"
          onStep={(direction) => {
            const next = addDays(day, direction);
            setPicked(isSameDay(next, today) ? null : next);
          }}
          onToday={() => setPicked(null)}
        >
          {day.toLocaleDateString(undefined, { weekday: "long", year: "numeric", month: "long", day: "numeric" })}
        </PeriodStepper>
      </PageHeader>
      {dayEntries.isPending ? (
        <Notice>Yuklanmoqda...</Notice>
      ) : (
        <div className="overflow-hidden rounded-lg border bg-card py-2">
          <div className="relative" style={{ height: 24 * HOUR_PX }} data-testid="calendar-day">
            {HOURS.map((hour) => (
              <div
                key={`line-${hour}`}
                className={`absolute left-12 right-0 border-t ${hour === 24 ? "border-transparent" : "border-border/60"}`}
                style={{ top: hour * HOUR_PX }}
              />
            ))}
            {HOURS.slice(0, 24).map((hour) => (
              <div
                key={`label-${hour}`}
                className="absolute left-0 w-10 -translate-y-2 text-right tabular text-[10px] text-muted-foreground"
                style={{ top: hour * HOUR_PX }}
              >
                {pad2(hour)}:00
              </div>
            ))}
            {picked === null ? <NowLine /> : null}
            {/* Isolated, so the blocks' levels stay below the now-line. In time order, the Tab key's
                order; what is drawn over what is the blocks' own z order. */}
            <div className="absolute inset-y-0 left-12 right-2 isolate">
              {order.map((i) => {
                const entry = entries[i];
                return (
                  <CalendarBlock
                    key={entry.id}
                    entry={entry}
                    hourPx={HOUR_PX}
                    color={(entry.projectId && colors.get(entry.projectId)) || NO_PROJECT_COLOR}
                    stacking={stacking[i]}
                    onCommit={onCommit}
                    onEdit={onEdit}
                  />
                );
              })}
            </div>
          </div>
        </div>
      )}
      <ChosenEntryDialog
        entry={editing?.entry ?? null}
        returnFocusTo={editing?.opener}
        onClose={() => setEditing(null)}
      />
    </div>
  );
}
