import { forwardRef, type HTMLAttributes } from "react";
import { mergeClasses } from "@/lib/merge-classes";

function block(displayName: string, classes: string) {
  const Block = forwardRef<HTMLDivElement, HTMLAttributes<HTMLDivElement>>(({ className, ...props }, ref) => (
    <div ref={ref} className={mergeClasses(classes, className)} {...props} />
  ));
  Block.displayName = displayName;
  return Block;
}

export const Card = block("Card", "rounded-lg border bg-card text-card-foreground shadow-sm");
export const CardHeader = block("CardHeader", "flex flex-col space-y-1.5 p-6");
export const CardTitle = block("CardTitle", "text-lg font-semibold leading-none tracking-tight");
export const CardContent = block("CardContent", "p-6 pt-0");
