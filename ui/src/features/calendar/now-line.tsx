import { useMinute } from "@/lib/use-today";
import { HOUR_PX, secondsToPx } from "./calendar-math";

export function NowLine() {
  const now = new Date(useMinute());
  const top = secondsToPx(now.getHours() * 3600 + now.getMinutes() * 60, HOUR_PX);
  return (
    <div className="absolute left-12 right-0 z-20 h-px bg-running" style={{ top }} data-testid="now-line">
      <div className="absolute -left-2 -top-1 h-2 w-2 rounded-full bg-running" />
    </div>
  );
}
