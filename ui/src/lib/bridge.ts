import { useEffect, useRef } from "react";

/** The object the shell injects into its own pages (see the page <-> native contract). */
export interface ShellPageObject {
  invoke(cmd: string, args?: unknown, options?: unknown): Promise<unknown>;
  transformCallback(fn: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  /** The app's data folder, in which the program opened its database; null when unknown. */
  readonly appDataDir?: string | null;
}

/** The message the shell sends to a listener's callback. */
export interface ShellEventMessage {
  event: string;
  id: number;
  payload: unknown;
}

declare global {
  interface Window {
    __KELVODRIM_SHELL__?: ShellPageObject;
  }
}

export const SHELL_NAME = "Kelvodrim";
export const SHELL_DEV_COMMAND = "scripts/run.sh";

function shell(): ShellPageObject | undefined {
  return typeof window === "undefined" ? undefined : window.__KELVODRIM_SHELL__;
}

export function isShellAvailable(): boolean {
  return shell() !== undefined;
}

/** Where the program keeps its database file, as the shell reports it; null without one. */
export function databasePath(): string | null {
  const folder = shell()?.appDataDir;
  return typeof folder === "string" && folder !== "" ? `${folder.replace(/\/+$/, "")}/db.sqlite` : null;
}

export function invokeCommand<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const page = shell();
  if (!page) {
    return Promise.reject(
      new Error(
        `${SHELL_NAME} runtime mavjud emas (command: ${cmd}). \`${SHELL_DEV_COMMAND}\` orqali ishga tushiring.`,
      ),
    );
  }
  return page.invoke(cmd, args) as Promise<T>;
}

/** Subscribes to a native event; resolves with the operation that ends the subscription. */
async function listen(page: ShellPageObject, event: string, handler: (payload: unknown) => void) {
  const callbackId = page.transformCallback((message) => {
    handler((message as ShellEventMessage | null)?.payload ?? null);
  });
  let eventId: unknown;
  try {
    eventId = await page.invoke("plugin:event|listen", {
      event,
      target: { kind: "Any" },
      handler: callbackId,
    });
  } catch (error) {
    page.unregisterCallback(callbackId);
    throw error;
  }
  return () => {
    page.unregisterCallback(callbackId);
    void page.invoke("plugin:event|unlisten", { event, eventId }).catch(() => undefined);
  };
}

/**
 * Calls `handler` with the payload of every native `event` while the component is mounted.
 * The latest handler is always the one called; a new handler does not subscribe again.
 */
export function useShellEvent(event: string, handler: (payload: unknown) => void): void {
  const handlerRef = useRef(handler);
  useEffect(() => {
    handlerRef.current = handler;
  });

  useEffect(() => {
    const page = shell();
    if (!page) return;
    let active = true;
    let unsubscribe: (() => void) | undefined;
    listen(page, event, (payload) => {
      if (active) handlerRef.current(payload);
    }).then(
      (stop) => {
        // The component may have left before the shell confirmed the subscription.
        if (active) unsubscribe = stop;
        else stop();
      },
      () => undefined, // a failed subscription delivers nothing and is not reported
    );
    return () => {
      active = false;
      unsubscribe?.();
    };
  }, [event]);
}
