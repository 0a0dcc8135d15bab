// The nine screens as the navigation lists them: entry, address, the screen's title.
export const SCREENS = [
  ["Tracker", "/tracker", "Bugun"],
  ["Timesheet", "/timesheet", "Timesheet"],
  ["Kalendar", "/calendar", "Kalendar"],
  ["Loyihalar", "/projects", "Loyihalar"],
  ["Auto-tracker", "/auto-tracker", "Auto-tracker"],
  ["Hisobotlar", "/reports", "Hisobotlar"],
  ["Maqsadlar", "/targets", "Maqsadlar"],
  ["Xarajatlar", "/expenses", "Xarajatlar"],
  ["Sozlamalar", "/settings", "Sozlamalar"],
];
