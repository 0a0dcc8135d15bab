import type { ShellPageObject } from "@/lib/bridge";

export interface ShellCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** A command's answer computed from the call's arguments; may return a promise. */
export type AnswerFn = (args: Record<string, unknown>) => unknown;

interface Listener {
  event: string;
  eventId: number;
  callbackId: number;
}

/**
 * A stand-in for the shell's page object, installed as window.__KELVODRIM_SHELL__.
 * It records every call, answers from a table, rejects unknown commands as the shell does,
 * keeps event listeners, and can hold replies back to test calls in flight.
 */
export class FakeShell implements ShellPageObject {
  readonly calls: ShellCall[] = [];
  appDataDir: string | null = null;
  private answers = new Map<string, { answer: unknown; reject: boolean }>();
  private callbacks = new Map<number, (message: unknown) => void>();
  private listeners: Listener[] = [];
  private held = new Map<string, Array<() => void>>();
  private nextId = 1;

  /** Makes `cmd` resolve with `answer`, or with what the function makes of the call's arguments. */
  answer(cmd: string, answer: AnswerFn): this;
  answer(cmd: string, answer: unknown): this;
  answer(cmd: string, answer: unknown): this {
    this.answers.set(cmd, { answer, reject: false });
    return this;
  }

  /** Makes `cmd` reject with `value` (an ErrorReply object or a plain text, as the shell does). */
  reject(cmd: string, value: unknown): this {
    this.answers.set(cmd, { answer: value, reject: true });
    return this;
  }

  /** Holds the replies of `cmd` until `release(cmd)`. */
  hold(cmd: string): this {
    if (!this.held.has(cmd)) this.held.set(cmd, []);
    return this;
  }

  /** Delivers every held reply of `cmd` and stops holding it. */
  release(cmd: string): void {
    const waiting = this.held.get(cmd) ?? [];
    this.held.delete(cmd);
    waiting.forEach((go) => go());
  }

  /** The argument objects of every call of `cmd`, in order. */
  callsTo(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  /** The `input` record of every call of `cmd`. */
  inputsTo(cmd: string): unknown[] {
    return this.callsTo(cmd).map((args) => args.input);
  }

  /** Emits a native event to every listener of that name. */
  emit(event: string, payload: unknown = null): void {
    for (const l of this.listeners.filter((x) => x.event === event)) {
      this.callbacks.get(l.callbackId)?.({ event, id: l.eventId, payload });
    }
  }

  /** How many subscriptions to `event` are active. */
  listenerCount(event: string): number {
    return this.listeners.filter((l) => l.event === event).length;
  }

  invoke(cmd: string, args: unknown = {}): Promise<unknown> {
    const record = (args ?? {}) as Record<string, unknown>;
    this.calls.push({ cmd, args: structuredClone(record) });
    const reply = new Promise<unknown>((resolve, reject) => {
      try {
        const [ok, value] = this.reply(cmd, record);
        Promise.resolve(value).then(ok ? resolve : reject, reject);
      } catch (error) {
        reject(error);
      }
    });
    const waiting = this.held.get(cmd);
    if (!waiting) return reply;
    return new Promise((resolve, reject) => {
      waiting.push(() => reply.then(resolve, reject));
    });
  }

  transformCallback(fn: (message: unknown) => void): number {
    const id = this.nextId++;
    this.callbacks.set(id, fn);
    return id;
  }

  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }

  private reply(cmd: string, args: Record<string, unknown>): [boolean, unknown] {
    const set = this.answers.get(cmd);
    if (set) {
      const value = typeof set.answer === "function" ? (set.answer as AnswerFn)(args) : set.answer;
      return [!set.reject, value];
    }
    if (cmd === "plugin:event|listen") {
      const eventId = this.nextId++;
      this.listeners.push({ event: String(args.event), eventId, callbackId: Number(args.handler) });
      return [true, eventId];
    }
    if (cmd === "plugin:event|unlisten") {
      this.listeners = this.listeners.filter((l) => l.eventId !== args.eventId);
      return [true, null];
    }
    return [false, `Command ${cmd} not found`];
  }
}

/** Installs a fresh fake page object; the test set-up removes it after each test. */
export function installFakeShell(): FakeShell {
  const shell = new FakeShell();
  window.__KELVODRIM_SHELL__ = shell;
  return shell;
}
