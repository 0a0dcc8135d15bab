import { render, screen } from "@testing-library/react";
import { installFakeShell } from "@/test/fake-shell";
import { SettingsPage } from "./settings-page";

it("shows the shortcuts, the database file the program opened, and the stack", () => {
  installFakeShell().appDataDir = "/srv/xdg data/dev.kelvodrim.tracker";
  render(<SettingsPage />);
  expect(screen.getByText("Timer start/stop (global)").nextElementSibling).toHaveTextContent("Ctrl + Shift + S");
  expect(screen.getByText("Manual entry (global)").nextElementSibling).toHaveTextContent("Ctrl + Shift + M");
  expect(screen.getByText("/srv/xdg data/dev.kelvodrim.tracker/db.sqlite").tagName).toBe("CODE");
  expect(screen.getByText("Stack:").parentElement).toHaveTextContent(
    "Stack: GTK 3 + WebKitGTK + C++ + SQLite + React + TypeScript + Vite",
  );
  expect(screen.getByText("Versiya:").parentElement).toHaveTextContent("Versiya: 0.1.0");
});
