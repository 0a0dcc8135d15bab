// Local-time date helpers shared by the screens. Every helper works in the
// web view's own time zone and returns a new Date; arguments are never changed.

const WEEKDAYS_SHORT = ["Yak", "Du", "Se", "Ch", "Pa", "Ju", "Sh"] as const;

export function startOfDay(date: Date = new Date()): Date {
  const d = new Date(date.getTime());
  d.setHours(0, 0, 0, 0);
  return d;
}

export function endOfDay(date: Date = new Date()): Date {
  const d = new Date(date.getTime());
  d.setHours(23, 59, 59, 999);
  return d;
}

// Weeks run Monday to Sunday; getDay() counts from Sunday.
export function startOfWeek(date: Date = new Date()): Date {
  const d = startOfDay(date);
  d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
  // Stepping the day of month keeps 00:00 unless the new day has no midnight.
  d.setHours(0, 0, 0, 0);
  return d;
}

export function endOfWeek(date: Date = new Date()): Date {
  const d = startOfWeek(date);
  d.setDate(d.getDate() + 6);
  d.setHours(23, 59, 59, 999);
  return d;
}

// One local midnight per calendar day; stepping the day of month rather than
// adding 24 hours keeps a day with a clock change to a single entry.
export function eachDay(from: Date, to: Date): Date[] {
  const days: Date[] = [];
  const end = startOfDay(to).getTime();
  const cursor = startOfDay(from);
  while (cursor.getTime() <= end) {
    days.push(new Date(cursor.getTime()));
    cursor.setDate(cursor.getDate() + 1);
    cursor.setHours(0, 0, 0, 0);
  }
  return days;
}

/** Moves a date by whole calendar days, keeping its local time of day. */
export function addDays(date: Date, days: number): Date {
  const d = new Date(date.getTime());
  d.setDate(d.getDate() + days);
  return d;
}

export function weekdayShort(date: Date = new Date()): string {
  const day = date.getDay();
  return Number.isNaN(day) ? "" : WEEKDAYS_SHORT[day];
}

export function dayLabel(date: Date = new Date()): string {
  return `${weekdayShort(date)} ${date.getDate()}`;
}

export function pad2(value: number): string {
  return String(value).padStart(2, "0");
}

function hoursMinutes(date: Date): string {
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

/** "HH:MM – HH:MM" in local time; a running entry ends now. */
export function formatTimeRange(startedAt: string, endedAt: string | null): string {
  const end = endedAt === null ? new Date() : new Date(endedAt);
  return `${hoursMinutes(new Date(startedAt))} \u2013 ${hoursMinutes(end)}`;
}

/** The value a datetime-local input holds: local time to the minute. */
export function toLocalInputValue(value: string | Date): string {
  const d = value instanceof Date ? new Date(value.getTime()) : new Date(value);
  if (Number.isNaN(d.getTime())) return "";
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}` + `T${hoursMinutes(d)}`;
}

const LOCAL_INPUT = /^(\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/;

/** Days in a month (1-12) of the proleptic Gregorian calendar, for any year, not only Date's. */
export function daysInMonth(year: number, month: number): number {
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  return month === 2 ? (leap ? 29 : 28) : [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
}

/**
 * Reads a datetime-local value as local time and returns the UTC instant text
 * the commands take. Parsed by hand: the Date parser would take a date-only
 * text as UTC and silently roll 30 February over into March.
 */
export function fromLocalInputValue(value: string): string | null {
  const m = LOCAL_INPUT.exec(value);
  if (!m) return null;
  const [year, month, day, hours, minutes] = m.slice(1, 6).map(Number);
  const seconds = m[6] === undefined ? 0 : Number(m[6]);
  const millis = m[7] === undefined ? 0 : Number(m[7].padEnd(3, "0"));
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (hours > 23 || minutes > 59 || seconds > 59) return null;
  const d = new Date(2000, 0, 1, hours, minutes, seconds, millis);
  // setFullYear keeps years below 100 literal, where the constructor maps them to 19xx.
  d.setFullYear(year, month - 1, day);
  d.setHours(hours, minutes, seconds, millis);
  if (Number.isNaN(d.getTime())) return null;
  return d.toISOString();
}
