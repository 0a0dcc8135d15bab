import { z } from "zod";

// Lengths are counted as the core counts them: in code points, so that an emoji (two UTF-16
// units) is one character, and a limit the core takes is a limit the page takes.

/** The number of code points of `text`; a lone surrogate counts as one. */
export function codePointLength(text: string): number {
  let length = 0;
  for (const _ of text) length += 1;
  return length;
}

/** The first `max` code points of `text`, never half of a surrogate pair. */
export function firstCodePoints(text: string, max: number): string {
  if (text.length <= max) return text;
  let end = 0;
  let count = 0;
  for (const point of text) {
    if (count === max) break;
    end += point.length;
    count += 1;
  }
  return text.slice(0, end);
}

/** A text, trimmed, of at most `max` code points; a longer one fails with the checker's own message. */
export function trimmedText(max: number, min?: { length: number; message?: string }) {
  const base = z.string().trim();
  return (min ? base.min(min.length, min.message) : base).superRefine((text, ctx) => {
    if (codePointLength(text) > max) {
      ctx.addIssue({ code: z.ZodIssueCode.too_big, maximum: max, type: "string", inclusive: true });
    }
  });
}
