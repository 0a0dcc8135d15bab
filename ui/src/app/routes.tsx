import { Navigate, type RouteObject } from "react-router";
import { AppLayout } from "@/app/app-layout";
import { AutoTrackerPage } from "@/features/auto-tracker/auto-tracker-page";
import { CalendarPage } from "@/features/calendar/calendar-page";
import { ExpensesPage } from "@/features/expenses/expenses-page";
import { ProjectsPage } from "@/features/projects/projects-page";
import { ReportsPage } from "@/features/reports/reports-page";
import { SettingsPage } from "@/features/settings/settings-page";
import { TargetsPage } from "@/features/targets/targets-page";
import { TimesheetPage } from "@/features/timesheet/timesheet-page";
import { TrackerPage } from "@/features/tracker/tracker-page";

const toTracker = <Navigate to="/tracker" replace />;

// Paths match regardless of letter case (the router's default).
export const routes: RouteObject[] = [
  {
    path: "/",
    element: <AppLayout />,
    children: [
      { index: true, element: toTracker },
      { path: "tracker", element: <TrackerPage /> },
      { path: "timesheet", element: <TimesheetPage /> },
      { path: "calendar", element: <CalendarPage /> },
      { path: "projects", element: <ProjectsPage /> },
      { path: "projects/:projectId", element: <ProjectsPage /> },
      { path: "reports", element: <ReportsPage /> },
      { path: "targets", element: <TargetsPage /> },
      { path: "expenses", element: <ExpensesPage /> },
      { path: "auto-tracker", element: <AutoTrackerPage /> },
      { path: "settings", element: <SettingsPage /> },
      { path: "*", element: toTracker },
    ],
  },
];
