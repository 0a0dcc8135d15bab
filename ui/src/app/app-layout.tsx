import { Outlet } from "react-router";
import { Sidebar } from "@/components/layout/sidebar";
import { TimerBar } from "@/features/timer/timer-bar";

export function AppLayout() {
  return (
    <div className="flex h-screen overflow-hidden">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <TimerBar />
        <main className="flex-1 overflow-y-auto px-6 py-6 selectable">
          <Outlet />
        </main>
      </div>
    </div>
  );
}
