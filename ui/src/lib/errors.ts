/** The object by which a failed command answers the page. Its message is never shown. */
export interface ErrorReply {
  code: string;
  message: string;
}

/**
 * The text a screen may show for a failure: the message of an error object, else `fallback`.
 * Command rejections (an ErrorReply or the shell's plain text) are not error objects.
 */
export function errorMessage(error: unknown): string | null;
export function errorMessage(error: unknown, fallback: string): string;
export function errorMessage(error: unknown, fallback: string | null = null): string | null {
  return error instanceof Error ? error.message : fallback;
}
