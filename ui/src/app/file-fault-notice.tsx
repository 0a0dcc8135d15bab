import { FILE_FAULT_TEXT, useFileFault } from "@/lib/file-fault";

/**
 * What the data file's fault means and what to do, said once when a change first fails for it.
 * It goes once a change is taken again; a replaced file's stays until the window closes.
 */
export function FileFaultNotice() {
  const fault = useFileFault((s) => s.fault);
  if (!fault) return null;
  const { title, advice } = FILE_FAULT_TEXT[fault];
  return (
    <div role="alert" className="border-b border-destructive/40 bg-destructive/10 px-6 py-3 text-sm">
      <p className="font-semibold text-destructive">{title}</p>
      <p className="text-foreground">{advice}</p>
    </div>
  );
}
