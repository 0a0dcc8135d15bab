import { useCallback, useMemo, useRef } from "react";

/** True when the focus has fallen to the page body: its element was disabled or left the page. */
export function focusIsLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body;
}

/** The ids after `id` in `order`, nearest first, then the ones before it, nearest first. */
export function neighbours(order: readonly string[], id: string): string[] {
  const at = order.indexOf(id);
  if (at < 0) return [];
  return [...order.slice(at + 1), ...order.slice(0, at).reverse()];
}

/**
 * Controls kept by the id of their row, so that the focus can be handed to one after a change
 * moved its row or took another row away (the focused control went with it).
 */
export function useFocusTargets() {
  const elements = useRef(new Map<string, HTMLElement>());
  const refFor = useCallback(
    (id: string) => (element: HTMLElement | null) => {
      if (element) elements.current.set(id, element);
      else elements.current.delete(id);
    },
    [],
  );
  /** Focuses the first of `ids` whose control is on the page and enabled; false when there is none. */
  const focusFirst = useCallback((ids: readonly string[]) => {
    for (const id of ids) {
      const element = elements.current.get(id);
      if (!element?.isConnected || (element instanceof HTMLButtonElement && element.disabled)) continue;
      element.focus();
      return true;
    }
    return false;
  }, []);
  return useMemo(() => ({ refFor, focusFirst }), [refFor, focusFirst]);
}
