export function TimesheetPage() {
  return (
    <div className="space-y-1">
      <h1 className="text-2xl font-semibold tracking-tight">Timesheet</h1>
    </div>
  );
}
