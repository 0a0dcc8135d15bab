import type { z } from "zod";
import {
  activitySnapshotSchema,
  createProjectSchema,
  projectSchema,
  startTimerSchema,
  timeEntrySchema,
  updateEntrySchema,
  updateProjectSchema,
} from "@/lib/schemas";
import { makeEntry, makeProject, makeSnapshot } from "@/test/fixtures";

function messages(schema: z.ZodTypeAny, value: unknown): string[] {
  const result = schema.safeParse(value);
  return result.success ? [] : result.error.issues.map((i) => i.message);
}

describe("UTC instant rule (entry times)", () => {
  it.each([
    ["2026-06-10T05:15:00Z", true],
    ["2026-06-10T05:15Z", true],
    ["2026-06-10T05:15:00.123456Z", true],
    ["2026-06-10T05:15:00.000Z", true],
    ["2000-02-29T00:00:00Z", true],
    ["2024-02-29T00:00:00Z", true],
    ["2026-06-10T05:15:00+00:00", false],
    ["2026-06-10T05:15:00", false],
    ["2100-02-29T00:00:00Z", false],
    ["2026-02-29T00:00:00Z", false],
    ["2026-04-31T00:00:00Z", false],
    ["2026-13-01T00:00:00Z", false],
    ["2026-06-10T24:00:00Z", false],
    ["2026-06-10T05:60:00Z", false],
    ["2026-06-10T05:15:61Z", false],
    ["10000-01-01T00:00:00Z", false],
    ["2026-06-10T05:15:00.Z", false],
    ["2026-06-10 05:15:00Z", false],
    ["2026-06-10T05:15:00Zjunk", false],
  ])("%s valid=%s", (startedAt, valid) => {
    expect(timeEntrySchema.safeParse(makeEntry({ startedAt })).success).toBe(valid);
  });

  it.each([
    ["2026-06-10T14:10:60Z", "2026-06-10T14:11:00.000Z"],
    ["2026-12-31T23:59:60.5Z", "2027-01-01T00:00:00.500Z"],
    ["2026-06-10T05:15:00.123456789Z", "2026-06-10T05:15:00.123456789Z"],
    ["+10000-01-01T00:00:00Z", "+010000-01-01T00:00:00.000Z"],
    ["-0001-03-01T00:00:00Z", "-000001-03-01T00:00:00.000Z"],
  ])("accepts the core's reply form %s, read by the page's dates as %s", (startedAt, readable) => {
    const parsed = timeEntrySchema.parse(makeEntry({ startedAt }));
    expect(parsed.startedAt).toBe(readable);
    expect(Number.isNaN(Date.parse(parsed.startedAt))).toBe(false);
  });

  it("holds endedAt, createdAt and updatedAt to the same rule, but not project times", () => {
    for (const key of ["endedAt", "createdAt", "updatedAt"] as const) {
      expect(timeEntrySchema.safeParse(makeEntry({ [key]: "2026-06-10 05:15:00" })).success).toBe(false);
    }
    expect(projectSchema.safeParse(makeProject({ createdAt: "2026-06-10 05:15:00" })).success).toBe(true);
  });
});

describe("record schemas", () => {
  const without = (record: object, key: string) =>
    Object.fromEntries(Object.entries(record).filter(([k]) => k !== key));

  it.each([
    ["project without currency", projectSchema, without(makeProject(), "currency"), false],
    ["project with currency null", projectSchema, makeProject({ currency: null }), true],
    ["project with a fractional rate", projectSchema, makeProject({ hourlyRate: 12.5 }), true],
    ["project with isArchived as 0", projectSchema, { ...makeProject(), isArchived: 0 }, false],
    ["running entry", timeEntrySchema, makeEntry({ endedAt: null, durationSec: null }), true],
    ["entry without taskId", timeEntrySchema, without(makeEntry(), "taskId"), false],
    ["entry with an unknown source", timeEntrySchema, { ...makeEntry(), source: "import" }, false],
    ["entry with durationSec as text", timeEntrySchema, { ...makeEntry(), durationSec: "60" }, false],
    ["snapshot with durationSec null", activitySnapshotSchema, { ...makeSnapshot(), durationSec: null }, false],
    [
      "snapshot with a +00:00 time",
      activitySnapshotSchema,
      makeSnapshot({ capturedAt: "2026-06-10T05:15:00+00:00" }),
      false,
    ],
  ])("%s -> %s", (_name, schema, value, valid) => {
    expect(schema.safeParse(value).success).toBe(valid);
  });

  it("drops keys the record does not have", () => {
    expect(projectSchema.parse({ ...makeProject(), extra: 1 })).toEqual(makeProject());
  });
});

describe("input schemas", () => {
  it.each([
    ["name only: colour filled in", createProjectSchema, { name: "  Web " }, { name: "Web", color: "#6366F1" }],
    [
      "unknown keys dropped",
      createProjectSchema,
      { name: "A", color: "#abcdef", junk: true },
      { name: "A", color: "#abcdef" },
    ],
    [
      "explicit nulls kept",
      createProjectSchema,
      { name: "A", hourlyRate: null, currency: null },
      { name: "A", color: "#6366F1", hourlyRate: null, currency: null },
    ],
    [
      "update: left-out keys not sent",
      updateProjectSchema,
      { id: "p", isArchived: true },
      { id: "p", isArchived: true },
    ],
    ["start: isBillable filled in", startTimerSchema, {}, { isBillable: false }],
    ["start: blanks around x", startTimerSchema, { description: "  x  " }, { description: "x", isBillable: false }],
    [
      "start: blanks only give empty text",
      startTimerSchema,
      { description: "   " },
      { description: "", isBillable: false },
    ],
    ["start: null stays null", startTimerSchema, { description: null }, { description: null, isBillable: false }],
    [
      "update entry: id and times",
      updateEntrySchema,
      { id: "e", startedAt: "2026-06-10T05:15:00.000Z", source: "x" },
      { id: "e", startedAt: "2026-06-10T05:15:00.000Z" },
    ],
  ])("%s", (_name, schema, input, sent) => {
    const parsed = (schema as z.ZodTypeAny).parse(input);
    expect(parsed).toStrictEqual(sent);
    expect(Object.keys(parsed)).toEqual(Object.keys(sent));
  });

  it.each([
    ["blank project name", createProjectSchema, { name: "   " }, "Loyiha nomi bo'sh bo'lmasin"],
    ["bad colour", createProjectSchema, { name: "A", color: "#12345" }, "Rang HEX formatida bo'lsin (#RRGGBB)"],
    [
      "colour with an alpha pair",
      updateProjectSchema,
      { id: "p", color: "#11223344" },
      "Rang HEX formatida bo'lsin (#RRGGBB)",
    ],
    ["negative rate", createProjectSchema, { name: "A", hourlyRate: -1 }, "Number must be greater than or equal to 0"],
    [
      "name of 81 characters",
      createProjectSchema,
      { name: "a".repeat(81) },
      "String must contain at most 80 character(s)",
    ],
    [
      "description of 501 characters",
      startTimerSchema,
      { description: "a".repeat(501) },
      "String must contain at most 500 character(s)",
    ],
    ["end with an offset", updateEntrySchema, { id: "e", endedAt: "2026-06-10T05:15:00+05:00" }, "Invalid datetime"],
  ])("%s fails with its message", (_name, schema, input, message) => {
    expect(messages(schema, input)).toEqual([message]);
  });

  // As the core counts: an emoji, two UTF-16 units, is one character.
  it("counts lengths in code points and trims before counting", () => {
    expect(startTimerSchema.safeParse({ description: "😀".repeat(500) }).success).toBe(true);
    expect(messages(startTimerSchema, { description: "😀".repeat(501) })).toEqual([
      "String must contain at most 500 character(s)",
    ]);
    expect(updateEntrySchema.safeParse({ id: "e", description: ` ${"ж".repeat(500)} ` }).success).toBe(true);
    expect(createProjectSchema.safeParse({ name: ` ${"😀".repeat(80)} ` }).success).toBe(true);
    expect(updateProjectSchema.safeParse({ id: "p", name: "😀".repeat(81) }).success).toBe(false);
  });
});
