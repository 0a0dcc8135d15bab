import { billableAmountMinor, formatMoney, secondsToHours } from "./money";
import {
  buildInvoiceCsv,
  buildInvoiceLines,
  csvField,
  currencyTotals,
  invoiceFileName,
  type InvoiceLine,
} from "./invoice";

const project = (id: string, hourlyRate: number | null, currency: string | null = null) => ({
  id,
  name: `P-${id}`,
  hourlyRate,
  currency,
});
const entry = (projectId: string | null, durationSec: number | null, isBillable = true) => ({
  projectId,
  durationSec,
  isBillable,
});

describe("money helpers", () => {
  it.each([
    [1800, 333, 167], // 166.5 rounds up
    [5400, 5_000_000, 7_500_000],
    [1, 1800, 1], // exactly half a minor unit
    [1, 1799, 0],
    [-60, 1000, 0],
    [0, 1000, 0],
    [3600, 12.5, 13], // a fractional rate still rounds halves up
  ])("billableAmountMinor(%d s, %d) = %d", (seconds, rate, expected) => {
    expect(billableAmountMinor(seconds, rate)).toBe(expected);
  });

  it("halves up where floating point would round down", () => {
    // 130 s at 180 is exactly 6.5, but 130 / 3600 × 180 is 6.499999999999999 in doubles.
    expect(secondsToHours(130) * 180).toBeLessThan(6.5);
    expect(billableAmountMinor(130, 180)).toBe(7);
  });

  it.each([
    [123450, "UZS", "1,234.50 UZS"],
    [167, "USD", "1.67 USD"],
    [0, "UZS", "0.00 UZS"],
    [7_500_000, "UZS", "75,000.00 UZS"],
  ])("formatMoney(%d, %s) in English", (minor, currency, expected) => {
    expect(formatMoney(minor, currency, "en-US")).toBe(expected);
  });

  it("secondsToHours is unrounded and never negative", () => {
    expect(secondsToHours(5400)).toBe(1.5);
    expect(secondsToHours(-5)).toBe(0);
  });
});

describe("invoice lines", () => {
  it("prices rated projects with billable time, in project order", () => {
    const projects = [project("a", 333), project("b", null), project("c", 0), project("d", 1000), project("e", 500)];
    const entries = [
      entry("a", 1000),
      entry("a", 800),
      entry("a", 3600, false), // not billable
      entry("a", null), // running
      entry("b", 3600), // no rate
      entry("c", 3600), // rate 0
      entry(null, 3600),
      entry("e", 7200),
    ];
    expect(buildInvoiceLines(projects, entries)).toEqual([
      { label: "P-a", durationSec: 1800, rateMinor: 333, amountMinor: 167, currency: "UZS" },
      { label: "P-e", durationSec: 7200, rateMinor: 500, amountMinor: 1000, currency: "UZS" },
    ]);
  });

  it("totals per currency in first-seen order", () => {
    const lines = buildInvoiceLines(
      [project("a", 100, "USD"), project("b", 200), project("c", 300, "USD"), project("d", 400, "UZS")],
      [entry("a", 3600), entry("b", 3600), entry("c", 3600), entry("d", 3600)],
    );
    expect(currencyTotals(lines)).toEqual([
      { currency: "USD", amountMinor: 400 },
      { currency: "UZS", amountMinor: 600 },
    ]);
  });
});

describe("invoice CSV", () => {
  it.each([
    ["Web", "Web"],
    ["a,b", '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ["two\nlines", '"two\nlines"'],
    ["cr\rhere", '"cr\rhere"'],
    ["", ""],
  ])("csvField(%j) = %j", (text, expected) => {
    expect(csvField(text)).toBe(expected);
  });

  it("writes the worked example byte for byte", () => {
    const web: InvoiceLine = {
      label: "Web",
      durationSec: 5400,
      rateMinor: 5_000_000,
      amountMinor: 7_500_000,
      currency: "UZS",
    };
    const csv = buildInvoiceCsv([web]);
    expect(csv).toBe("Loyiha,Soat,Tarif/soat,Valyuta,Summa\r\nWeb,1.50,50000.00,UZS,75000.00\r\nJami,,,UZS,75000.00");
    expect(new TextEncoder().encode(csv)[0]).toBe(0x4c); // no byte-order mark
  });

  it("quotes only the fields that need it and writes one total row per currency", () => {
    const lines: InvoiceLine[] = [
      { label: 'A, "B"', durationSec: 1800, rateMinor: 333, amountMinor: 167, currency: "UZS" },
      { label: "C", durationSec: 60, rateMinor: 1_234_567, amountMinor: 20_576, currency: "USD" },
      { label: "D", durationSec: 3600, rateMinor: 100, amountMinor: 100, currency: "UZS" },
    ];
    expect(buildInvoiceCsv(lines).split("\r\n")).toEqual([
      "Loyiha,Soat,Tarif/soat,Valyuta,Summa",
      '"A, ""B""",0.50,3.33,UZS,1.67',
      "C,0.02,12345.67,USD,205.76",
      "D,1.00,1.00,UZS,1.00",
      "Jami,,,UZS,2.67",
      "Jami,,,USD,205.76",
    ]);
  });

  it("names the file by the UTC date", () => {
    // 02:00 on 10 June in UTC+5 is still 9 June in UTC.
    expect(invoiceFileName(new Date("2026-06-09T21:00:00.000Z"))).toBe("faktura-2026-06-09.csv");
    expect(invoiceFileName(new Date("2026-01-05T00:00:00.000Z"))).toBe("faktura-2026-01-05.csv");
  });
});
