import { Menu } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Dialog, DialogContent, DialogTitle, DialogTrigger } from "@/components/ui/dialog";
import { BRAND, NavList } from "@/components/layout/sidebar";

export const COMPACT_NAV_LABEL = "Bo'limlar";

// Where the sidebar starts to show (the md breakpoint), in CSS px.
const WIDE = 768;

/**
 * The way to the screens while the sidebar is hidden: a window narrower than 768 CSS px, which
 * the desktop's larger text makes of any window (the web view zooms the page by the text scale).
 * A button in the frame's top row opens the same entries in a panel at the left edge; choosing
 * one closes it, and so does a window grown wide enough for the sidebar.
 */
export function CompactNav() {
  const [open, setOpen] = useState(false);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const close = () => window.innerWidth >= WIDE && setOpen(false);
    window.addEventListener("resize", close);
    return () => window.removeEventListener("resize", close);
  }, [open]);

  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <div className="flex items-center border-b pl-4 md:hidden">
        <DialogTrigger
          aria-label={COMPACT_NAV_LABEL}
          className="inline-flex h-10 w-10 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-secondary/60 hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          <Menu className="h-5 w-5" aria-hidden="true" />
        </DialogTrigger>
      </div>
      <DialogContent
        ref={panel}
        aria-describedby={undefined}
        // The focus starts on the screen shown, not on the close button: Tab and Shift+Tab go on
        // from where the person is.
        onOpenAutoFocus={(event) => {
          const current = panel.current?.querySelector<HTMLElement>("a[aria-current=page]");
          if (!current) return;
          event.preventDefault();
          current.focus();
        }}
        className="left-0 top-0 flex h-full max-h-full w-56 max-w-[80vw] translate-x-0 translate-y-0 flex-col gap-0 overflow-hidden rounded-none border-y-0 border-l-0 bg-background p-0 sm:rounded-none"
      >
        <div className="flex h-14 shrink-0 items-center border-b px-5">
          <span className="text-sm font-semibold tracking-tight" aria-hidden="true">
            {BRAND}
          </span>
          <DialogTitle className="sr-only">{COMPACT_NAV_LABEL}</DialogTitle>
        </div>
        <NavList onNavigate={() => setOpen(false)} />
      </DialogContent>
    </Dialog>
  );
}
