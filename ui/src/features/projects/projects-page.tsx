export function ProjectsPage() {
  return (
    <div className="space-y-1">
      <h1 className="text-2xl font-semibold tracking-tight">Loyihalar</h1>
    </div>
  );
}
