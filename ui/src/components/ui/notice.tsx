import type { HTMLAttributes } from "react";
import { mergeClasses } from "@/lib/merge-classes";

/** The dashed box a screen shows where its content will be: while loading, or while there is none. */
export function Notice({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return (
    <div
      className={mergeClasses(
        "rounded-lg border border-dashed bg-card/40 p-10 text-center text-sm text-muted-foreground",
        className,
      )}
      {...props}
    />
  );
}
