export function CalendarPage() {
  return (
    <div className="space-y-1">
      <h1 className="text-2xl font-semibold tracking-tight">Kalendar</h1>
    </div>
  );
}
