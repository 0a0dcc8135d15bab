import { render, screen } from "@testing-library/react";
import { SettingsPage } from "./settings-page";

it("shows the shortcuts, this build's database path and stack", () => {
  render(<SettingsPage />);
  expect(screen.getByText("Timer start/stop (global)").nextElementSibling).toHaveTextContent("Ctrl + Shift + S");
  expect(screen.getByText("Manual entry (global)").nextElementSibling).toHaveTextContent("Ctrl + Shift + M");
  expect(screen.getByText("~/.local/share/dev.kelvodrim.tracker/db.sqlite").tagName).toBe("CODE");
  expect(screen.getByText("Stack:").parentElement).toHaveTextContent(
    "Stack: GTK 3 + WebKitGTK + C++ + SQLite + React + TypeScript + Vite",
  );
  expect(screen.getByText("Versiya:").parentElement).toHaveTextContent("Versiya: 0.1.0");
});
