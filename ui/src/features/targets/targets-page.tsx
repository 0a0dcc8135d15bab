import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { PageHeader } from "@/components/ui/page-header";
import { listEntriesInRange } from "@/lib/commands";
import { endOfDay, endOfWeek, startOfWeek } from "@/lib/dates";
import { queryKeys, shellQuery, utcDayKey } from "@/lib/query-client";
import type { TimeEntry } from "@/lib/schemas";
import { useToday } from "@/lib/use-today";
import { TargetCard } from "./target-card";
import { sumDurations, targetProgress } from "./target-progress";
import { useTargetsStore } from "./targets-store";

const NO_ENTRIES: TimeEntry[] = [];

function useTargetEntries(key: readonly unknown[], [from, to]: [Date, Date], limit: number) {
  const query = useQuery({
    queryKey: key,
    queryFn: shellQuery(NO_ENTRIES, () => listEntriesInRange(from, to, limit)),
  });
  return query.data ?? NO_ENTRIES;
}

interface HoursFieldProps {
  id: string;
  max: number;
  hours: number;
  onHours: (hours: number) => void;
}

/**
 * The store only ever takes numbers: while the text is empty or no number the
 * field shows that text and the store keeps its last valid value.
 */
function HoursField({ id, max, hours, onHours }: HoursFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <div className="space-y-2">
      <Label htmlFor={id}>Maqsad (soat)</Label>
      <Input
        id={id}
        type="number"
        min={0}
        max={max}
        value={draft ?? String(hours)}
        onChange={(event) => {
          const value = Number.parseInt(event.target.value, 10);
          setDraft(Number.isNaN(value) ? event.target.value : null);
          onHours(value);
        }}
      />
    </div>
  );
}

function TargetSection(props: { title: string; current: number; hours: number } & Omit<HoursFieldProps, "hours">) {
  const target = props.hours * 3600;
  const { percent } = targetProgress(props.current, target);
  return (
    <TargetCard title={props.title} current={props.current} target={target} percent={percent}>
      <HoursField id={props.id} max={props.max} hours={props.hours} onHours={props.onHours} />
    </TargetCard>
  );
}

export function TargetsPage() {
  const day = useToday();
  const monday = startOfWeek(day);
  const today = useTargetEntries(queryKeys.entriesTodayTargets(utcDayKey(day)), [day, endOfDay(day)], 500);
  const week = useTargetEntries(queryKeys.entriesWeekTargets(utcDayKey(monday)), [monday, endOfWeek(day)], 2000);
  const { dailyHours, weeklyHours, setDailyHours, setWeeklyHours } = useTargetsStore();

  return (
    <div className="space-y-6">
      <PageHeader
        title="Maqsadlar"
        description="Kunlik va haftalik vaqt maqsadlari. Lokal saqlanadi, qurilmada cheklangan."
      />
      <div className="grid gap-4 md:grid-cols-2">
        <TargetSection
          title="Kunlik maqsad"
          current={sumDurations(today)}
          hours={dailyHours}
          id="daily-hours"
          max={24}
          onHours={setDailyHours}
        />
        <TargetSection
          title="Haftalik maqsad"
          current={sumDurations(week)}
          hours={weeklyHours}
          id="weekly-hours"
          max={168}
          onHours={setWeeklyHours}
        />
      </div>
    </div>
  );
}
