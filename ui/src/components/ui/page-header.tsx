import { forwardRef, type HTMLAttributes, type ReactNode } from "react";
import { mergeClasses } from "@/lib/merge-classes";

export interface PageHeaderProps extends Omit<HTMLAttributes<HTMLDivElement>, "title"> {
  title: ReactNode;
  description: ReactNode;
  /** The screen's controls or figures, on the right; a header without them is the title block alone. */
  children?: ReactNode;
}

/** The id of the shown screen's title, which names the content area. */
export const PAGE_TITLE_ID = "page-title";

/** The top of a screen: its title over a one-line description, with its controls on the right. */
export const PageHeader = forwardRef<HTMLDivElement, PageHeaderProps>(
  ({ title, description, children, className, ...props }, ref) => {
    const heading = (
      <>
        <h1 id={PAGE_TITLE_ID} className="text-2xl font-semibold tracking-tight">
          {title}
        </h1>
        <p className="text-sm text-muted-foreground">{description}</p>
      </>
    );
    if (children === undefined) {
      return (
        <div ref={ref} className={mergeClasses("space-y-1", className)} {...props}>
          {heading}
        </div>
      );
    }
    return (
      <div ref={ref} className={mergeClasses("flex flex-wrap items-end justify-between gap-4", className)} {...props}>
        <div>{heading}</div>
        {children}
      </div>
    );
  },
);
PageHeader.displayName = "PageHeader";
