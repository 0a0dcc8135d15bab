import {
  Activity,
  BarChart3,
  CalendarDays,
  DollarSign,
  FolderKanban,
  Grid3x3,
  Settings,
  Target,
  Timer,
  type LucideIcon,
} from "lucide-react";
import { NavLink } from "react-router";
import { mergeClasses } from "@/lib/merge-classes";

interface NavEntry {
  path: string;
  label: string;
  icon: LucideIcon;
}

export const NAV_ENTRIES: readonly NavEntry[] = [
  { path: "/tracker", label: "Tracker", icon: Timer },
  { path: "/timesheet", label: "Timesheet", icon: Grid3x3 },
  { path: "/calendar", label: "Kalendar", icon: CalendarDays },
  { path: "/projects", label: "Loyihalar", icon: FolderKanban },
  { path: "/auto-tracker", label: "Auto-tracker", icon: Activity },
  { path: "/reports", label: "Hisobotlar", icon: BarChart3 },
  { path: "/targets", label: "Maqsadlar", icon: Target },
  { path: "/expenses", label: "Xarajatlar", icon: DollarSign },
  { path: "/settings", label: "Sozlamalar", icon: Settings },
];

// A link is active on its path and below it (/projects/x activates /projects), and is
// then marked as the current page.
export function NavList({ onNavigate }: { onNavigate?: () => void }) {
  return (
    <nav className="flex-1 space-y-0.5 overflow-y-auto p-3">
      {NAV_ENTRIES.map(({ path, label, icon: Icon }) => (
        <NavLink
          key={path}
          to={path}
          onClick={onNavigate}
          className={({ isActive }) =>
            mergeClasses(
              "flex items-center gap-3 rounded-md px-3 py-2 text-sm transition-colors",
              isActive
                ? "bg-secondary text-foreground"
                : "text-muted-foreground hover:bg-secondary/60 hover:text-foreground",
            )
          }
        >
          <Icon className="h-4 w-4" aria-hidden="true" />
          {label}
        </NavLink>
      ))}
    </nav>
  );
}

export const BRAND = "kelvodrim";

export function Sidebar() {
  return (
    <aside className="hidden w-56 shrink-0 flex-col border-r bg-card/40 md:flex">
      <div className="flex h-14 items-center border-b px-5">
        <span className="text-sm font-semibold tracking-tight">{BRAND}</span>
      </div>
      <NavList />
    </aside>
  );
}
