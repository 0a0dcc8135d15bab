import { useLayoutEffect, useRef } from "react";
import { Outlet, useLocation } from "react-router";
import { CompactNav } from "@/components/layout/compact-nav";
import { Sidebar } from "@/components/layout/sidebar";
import { PAGE_TITLE_ID } from "@/components/ui/page-header";
import { TimerBar } from "@/features/timer/timer-bar";
import { FileFaultNotice } from "@/app/file-fault-notice";
import { useRereadOnReturn } from "@/lib/use-reread-on-return";

export function AppLayout() {
  const content = useRef<HTMLElement>(null);
  const { pathname } = useLocation();
  const shownPath = useRef(pathname);
  useRereadOnReturn();

  // The content area outlives the screens in it, and would keep the offset the last one was left at.
  // Only a change of screen resets it: a new area starts at its top, and writing the offset makes
  // the engine lay out the page at once, which at start would hold up the first screen's data.
  useLayoutEffect(() => {
    if (shownPath.current === pathname) return;
    shownPath.current = pathname;
    if (content.current) content.current.scrollTop = 0;
  }, [pathname]);

  return (
    <div className="flex h-screen overflow-hidden">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        {/* Below 768 px the sidebar is hidden; the compact navigation stands in its place. */}
        <div className="flex">
          <CompactNav />
          <div className="min-w-0 flex-1">
            <TimerBar />
          </div>
        </div>
        <FileFaultNotice />
        {/* A stop of the Tab key, named by the screen's title, so the keys scroll it where nothing
            in it takes the focus (Settings' lower cards). */}
        <main
          ref={content}
          tabIndex={0}
          aria-labelledby={PAGE_TITLE_ID}
          className="flex-1 overflow-y-auto px-6 py-6 outline-none selectable focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring"
        >
          <Outlet />
        </main>
      </div>
    </div>
  );
}
