export function TrackerPage() {
  return (
    <div className="space-y-1">
      <h1 className="text-2xl font-semibold tracking-tight">Tracker</h1>
    </div>
  );
}
