import { ChevronLeft, ChevronRight } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "@/components/ui/button";

export interface PeriodStepperProps {
  previousLabel: string;
  nextLabel: string;
  /** -1 for the period before the shown one, 1 for the one after. */
  onStep: (direction: -1 | 1) => void;
  onToday: () => void;
  /** The shown period, between the arrows. */
  children: ReactNode;
}

/** Arrows to the period before and after the shown one, and a way back to today's. */
export function PeriodStepper({ previousLabel, nextLabel, onStep, onToday, children }: PeriodStepperProps) {
  return (
    <div className="flex items-center gap-2">
      <Button type="button" variant="outline" size="icon" aria-label={previousLabel} onClick={() => onStep(-1)}>
        <ChevronLeft className="h-4 w-4" aria-hidden="true" />
      </Button>
      <span className="tabular text-sm font-medium">{children}</span>
      <Button type="button" variant="outline" size="icon" aria-label={nextLabel} onClick={() => onStep(1)}>
        <ChevronRight className="h-4 w-4" aria-hidden="true" />
      </Button>
      <Button type="button" variant="ghost" size="sm" onClick={onToday}>
        Bugun
      </Button>
    </div>
  );
}
