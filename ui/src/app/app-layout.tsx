import { useLayoutEffect, useRef } from "react";
import { Outlet, useLocation } from "react-router";
import { Sidebar } from "@/components/layout/sidebar";
import { TimerBar } from "@/features/timer/timer-bar";

export function AppLayout() {
  const content = useRef<HTMLElement>(null);
  const { pathname } = useLocation();
  const shownPath = useRef(pathname);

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
        <TimerBar />
        <main ref={content} className="flex-1 overflow-y-auto px-6 py-6 selectable">
          <Outlet />
        </main>
      </div>
    </div>
  );
}
