// Money is a whole count of minor units (hundredths); a rate is minor units per hour.

export function secondsToHours(seconds: number): number {
  return Math.max(0, seconds) / 3600;
}

const SECONDS_PER_HOUR = 3600;

/**
 * The amount for a span at an hourly rate, halves rounded up. Whole seconds at a
 * whole rate are worked out in integers: seconds / 3600 × rate in floating point
 * can land a hair below an exact half and round the wrong way.
 */
export function billableAmountMinor(seconds: number, rateMinor: number): number {
  const secs = Math.max(0, seconds);
  const product = secs * rateMinor;
  if (Number.isInteger(secs) && Number.isInteger(rateMinor) && Number.isSafeInteger(product)) {
    const shifted = product + SECONDS_PER_HOUR / 2;
    const rest = ((shifted % SECONDS_PER_HOUR) + SECONDS_PER_HOUR) % SECONDS_PER_HOUR;
    return (shifted - rest) / SECONDS_PER_HOUR;
  }
  return Math.floor(secondsToHours(secs) * rateMinor + 0.5);
}

/** Minor units in the locale's number form with two decimals, a blank and the currency. */
export function formatMoney(minor: number, currency: string, locale?: string): string {
  const value = (minor / 100).toLocaleString(locale, {
    minimumFractionDigits: 2,
    maximumFractionDigits: 2,
  });
  return `${value} ${currency}`;
}

/** Minor units as plain fixed-point text with a dot and two decimals, whatever the locale. */
export function minorToFixed(minor: number): string {
  return (minor / 100).toFixed(2);
}
