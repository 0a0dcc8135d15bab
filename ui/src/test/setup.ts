import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { useFileFault } from "@/lib/file-fault";
import { queryClient } from "@/lib/query-client";

// findBy and waitFor wait longer than the default second: a full parallel run is slow.
configure({ asyncUtilTimeout: 5_000 });

afterEach(() => {
  if (typeof window === "undefined") return; // node-environment tests
  cleanup();
  queryClient.clear();
  useFileFault.setState({ fault: null });
  window.localStorage.clear();
  delete window.__KELVODRIM_SHELL__;
});
