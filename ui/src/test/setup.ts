import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete (window as { __KELVODRIM_SHELL__?: unknown }).__KELVODRIM_SHELL__;
});
