// The page "comes back" when its window takes the focus or is shown again after having lost it or
// been hidden. What it shows may be old by then: another window on the same folder may have
// changed the data, or the machine may have slept through midnight.

type Listener = () => void;

const listeners = new Set<Listener>();
// Focus and visibility change together when a minimized window is restored; one return is told.
let away = false;

function leave() {
  away = true;
}

function comeBack() {
  if (!away) return;
  away = false;
  for (const listener of [...listeners]) listener();
}

function onVisibility() {
  if (document.visibilityState === "hidden") leave();
  else comeBack();
}

/** Calls `listener` each time the page comes back; returns the call that stops it. */
export function onPageReturn(listener: Listener): () => void {
  if (listeners.size === 0) {
    away = document.visibilityState === "hidden" || !document.hasFocus();
    window.addEventListener("focus", comeBack);
    window.addEventListener("blur", leave);
    document.addEventListener("visibilitychange", onVisibility);
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size > 0) return;
    window.removeEventListener("focus", comeBack);
    window.removeEventListener("blur", leave);
    document.removeEventListener("visibilitychange", onVisibility);
  };
}
