import { ZodError } from "zod";
import { FILE_FAULT_TEXT, fileFaultOf } from "@/lib/file-fault";

/** The object by which a failed command answers the page. Its message is never shown. */
export interface ErrorReply {
  code: string;
  message: string;
}

/** A command reply that failed its record schema; the report is for the console, not the screen. */
export class ReplyFormError extends ZodError {
  constructor(cause: ZodError) {
    super(cause.issues);
    this.name = "ReplyFormError";
  }
}

export const REPLY_FORM_TEXT = "Javob kutilgan shaklda emas";

/**
 * The text a screen may show for a failure: the message of an error object, else `fallback`.
 * Command rejections (an ErrorReply or the shell's plain text) are not error objects. A schema
 * failure shows one line, never the checker's whole report.
 */
export function errorMessage(error: unknown): string | null;
export function errorMessage(error: unknown, fallback: string): string;
export function errorMessage(error: unknown, fallback: string | null = null): string | null {
  if (error instanceof ReplyFormError) {
    console.error("reply failed its schema", error.issues);
    return REPLY_FORM_TEXT;
  }
  if (error instanceof ZodError) return error.issues[0]?.message ?? fallback;
  return error instanceof Error ? error.message : fallback;
}

/**
 * The line a screen shows beside a failed change: `errorMessage`, else, for a failure of the data
 * file, its short name (the page's notice says what to do), else `fallback`.
 */
export function failureText(error: unknown, fallback: string): string {
  const fault = fileFaultOf(error);
  return errorMessage(error) ?? (fault ? FILE_FAULT_TEXT[fault].title : fallback);
}
