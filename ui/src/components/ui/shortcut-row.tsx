import { forwardRef, type HTMLAttributes, type ReactNode } from "react";
import { mergeClasses } from "@/lib/merge-classes";

export interface ShortcutRowProps extends HTMLAttributes<HTMLDivElement> {
  keys: ReactNode;
  label: ReactNode;
}

export const ShortcutRow = forwardRef<HTMLDivElement, ShortcutRowProps>(({ keys, label, className, ...props }, ref) => (
  <div ref={ref} className={mergeClasses("flex items-center justify-between gap-3", className)} {...props}>
    <span className="text-muted-foreground">{label}</span>
    <kbd className="rounded border bg-secondary px-2 py-0.5 font-mono text-xs">{keys}</kbd>
  </div>
));
ShortcutRow.displayName = "ShortcutRow";
