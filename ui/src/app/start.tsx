import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "@/app/app";

/** Draws the page into `rootElement`. */
export function startApp(rootElement: HTMLElement): void {
  createRoot(rootElement).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
