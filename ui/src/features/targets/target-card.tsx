import type { ReactNode } from "react";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { formatDuration } from "@/lib/format";
import { mergeClasses } from "@/lib/merge-classes";
import { targetProgress } from "./target-progress";

export interface TargetCardProps {
  title: string;
  /** Tracked seconds. */
  current: number;
  /** Target seconds. */
  target: number;
  percent: number;
  children?: ReactNode;
}

export function TargetCard({ title, current, target, percent, children }: TargetCardProps) {
  const { reached } = targetProgress(current, target);
  return (
    <Card>
      <CardHeader>
        <CardTitle className="text-base">{title}</CardTitle>
      </CardHeader>
      <CardContent className="space-y-4">
        <div className="flex items-baseline justify-between gap-3">
          <span className="tabular text-2xl font-semibold">{formatDuration(current)}</span>
          <span className="tabular text-sm text-muted-foreground">/ {formatDuration(target)}</span>
        </div>
        <div className="h-2 overflow-hidden rounded-full bg-secondary">
          <div
            data-testid="target-fill"
            className={mergeClasses(
              "h-full rounded-full transition-all duration-500",
              reached ? "bg-running" : "bg-primary",
            )}
            style={{ width: `${percent}%` }}
          />
        </div>
        <p className="tabular text-xs text-muted-foreground">
          {Math.round(percent)}% bajarildi{reached ? " — maqsad bajarildi 🎯" : ""}
        </p>
        {children}
      </CardContent>
    </Card>
  );
}
