import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle, DialogTrigger } from "@/components/ui/dialog";
import { mergeClasses } from "@/lib/merge-classes";

describe("mergeClasses", () => {
  it.each([
    [["h-10 w-10", "h-8"], "w-10 h-8"],
    [["px-4 py-2", { "px-2": true, hidden: false }], "py-2 px-2"],
    [["bg-primary", undefined, null, "", ["bg-running/30", "text-xs"]], "bg-running/30 text-xs"],
    [["text-sm text-muted-foreground", "text-running"], "text-sm text-running"],
    [["border-b", "border-running/30"], "border-b border-running/30"],
  ])("%j -> %s", (inputs, out) => expect(mergeClasses(...inputs)).toBe(out));
});

describe("Button", () => {
  it("lets the caller's height replace the size's and sets no type of its own", () => {
    render(<Button size="icon" className="h-8" aria-label="x" />);
    const button = screen.getByRole("button", { name: "x" });
    expect(button).toHaveClass("h-8", "w-10");
    expect(button).not.toHaveClass("h-10");
    expect(button).not.toHaveAttribute("type");
  });

  it("with asChild renders its child with the button's classes", () => {
    render(
      <Button asChild variant="outline">
        <a href="#/x">havola</a>
      </Button>,
    );
    expect(screen.getByRole("link", { name: "havola" })).toHaveClass("border-border", "h-10", "inline-flex");
    expect(screen.queryByRole("button")).toBeNull();
  });
});

function TestDialog({ onOpenChange }: { onOpenChange: (open: boolean) => void }) {
  const [open, setOpen] = useState(false);
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        onOpenChange(next);
        setOpen(next);
      }}
    >
      <DialogTrigger asChild>
        <Button>Ochish</Button>
      </DialogTrigger>
      <DialogContent>
        <DialogTitle>Sarlavha</DialogTitle>
        <DialogDescription>Tavsif</DialogDescription>
      </DialogContent>
    </Dialog>
  );
}

describe("Dialog", () => {
  it("is named by its title, closes on Escape and returns focus to the trigger", async () => {
    const onOpenChange = vi.fn();
    render(<TestDialog onOpenChange={onOpenChange} />);
    await userEvent.click(screen.getByRole("button", { name: "Ochish" }));
    const dialog = screen.getByRole("dialog", { name: "Sarlavha" });
    expect(screen.getByRole("heading", { level: 2, name: "Sarlavha" })).toBeInTheDocument();
    expect(dialog).toContainElement(screen.getByRole("button", { name: "Yopish" }));
    await userEvent.keyboard("{Escape}");
    expect(onOpenChange).toHaveBeenLastCalledWith(false);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("button", { name: "Ochish" })).toHaveFocus();
  });

  it("stays open on a right-button or Ctrl press outside and closes on a primary press", async () => {
    const onOpenChange = vi.fn();
    render(<TestDialog onOpenChange={onOpenChange} />);
    await userEvent.click(screen.getByRole("button", { name: "Ochish" }));
    onOpenChange.mockClear();
    // The outside-press listener is attached a tick after opening.
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    const backdrop = document.querySelector(".bg-black\\/50")!;
    // A primary press outside is acted on at the click that follows it.
    const press = async (init: MouseEventInit) => {
      fireEvent.pointerDown(backdrop, init);
      fireEvent.click(backdrop, init);
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    };
    await press({ button: 2 });
    await press({ button: 0, ctrlKey: true });
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(onOpenChange).not.toHaveBeenCalled();
    await press({ button: 0 });
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});
