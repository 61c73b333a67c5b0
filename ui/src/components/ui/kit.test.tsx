import { describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { cn } from "@/lib/utils";
import { Button } from "./button";
import {
  Dialog,
  DialogBody,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "./dialog";
import { Popover, PopoverContent, PopoverTrigger } from "./popover";
import { ProgressBar, progressPercent } from "./progress-bar";
import { AppLogo } from "./app-logo";
import { ScrollArea } from "./scroll-area";

describe("cn", () => {
  it.each([
    [["px-2", "px-4"], "px-4"],
    [["text-ink-3", { "text-foreground": true, hidden: false }], "text-foreground"],
    [["h-9 rounded-lg", ["rounded-md", undefined, null]], "h-9 rounded-md"],
    [["text-xs text-primary", "text-sm"], "text-primary text-sm"],
  ])("cn(%j) = %s", (args, expected) => {
    expect(cn(...(args as Parameters<typeof cn>))).toBe(expected);
  });
});

describe("Button", () => {
  it("marks its slot, variant and size, and lets the caller override", () => {
    render(
      <Button variant="ghost" size="sm" className="px-1">
        Save
      </Button>,
    );
    const b = screen.getByRole("button", { name: "Save" });
    expect(b).toHaveAttribute("data-slot", "button");
    expect(b).toHaveAttribute("data-variant", "ghost");
    expect(b).toHaveAttribute("data-size", "sm");
    expect(b.className).toContain("px-1");
    expect(b.className).not.toContain("px-2.5");
  });

  it("defaults to the primary look and renders the caller's element with asChild", () => {
    render(
      <>
        <Button>Generate</Button>
        <Button asChild variant="link">
          <a href="https://example.com">Site</a>
        </Button>
      </>,
    );
    const g = screen.getByRole("button", { name: "Generate" });
    expect(g).toHaveAttribute("data-variant", "default");
    expect(g).toHaveAttribute("data-size", "default");
    expect(g.className).toContain("shadow-primary");
    const link = screen.getByRole("link", { name: "Site" });
    expect(link).toHaveAttribute("data-slot", "button");
    expect(link).toHaveAttribute("data-variant", "link");
  });
});

function ControlledDialog({ onOpenChange }: { onOpenChange: (open: boolean) => void }) {
  const [open, setOpen] = useState(true);
  return (
    <Dialog
      open={open}
      onOpenChange={(o) => {
        onOpenChange(o);
        setOpen(o);
      }}
    >
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Settings</DialogTitle>
          <DialogDescription>Output and naming</DialogDescription>
        </DialogHeader>
        <DialogBody>body</DialogBody>
        <DialogFooter showCloseButton>
          <Button>OK</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

describe("Dialog", () => {
  it("carries the slots of every part", () => {
    render(<ControlledDialog onOpenChange={() => {}} />);
    for (const slot of [
      "dialog-overlay",
      "dialog-content",
      "dialog-header",
      "dialog-title",
      "dialog-description",
      "dialog-body",
      "dialog-footer",
      "dialog-close",
    ]) {
      expect(document.querySelector(`[data-slot="${slot}"]`), slot).not.toBeNull();
    }
    expect(screen.getByRole("dialog")).toHaveAccessibleName("Settings");
  });

  it("stands in the page as the dialog element and draws into a layer of the body", () => {
    const { container } = render(
      <section aria-label="host">
        <ControlledDialog onOpenChange={() => {}} />
      </section>,
    );
    const root = container.querySelector('[data-slot="dialog"]');
    expect(root?.parentElement).toBe(container.querySelector("section"));
    expect(root).toHaveClass("contents");
    const layer = screen.getByRole("dialog").closest('[data-slot="dialog-portal"]');
    expect(layer?.parentElement).toBe(document.body);
    expect(layer?.querySelector('[data-slot="dialog-overlay"]')).not.toBeNull();
  });

  it("puts the dialog opened last on top", async () => {
    function Two() {
      const [second, setSecond] = useState(false);
      return (
        <>
          <Dialog open={second}>
            <DialogContent>
              <DialogTitle>Second</DialogTitle>
            </DialogContent>
          </Dialog>
          <Dialog open>
            <DialogContent>
              <DialogTitle>First</DialogTitle>
              <button onClick={() => setSecond(true)}>Open second</button>
            </DialogContent>
          </Dialog>
        </>
      );
    }
    render(<Two />);
    await userEvent.click(screen.getByRole("button", { name: "Open second" }));
    const layers = [...document.body.querySelectorAll(':scope > [data-slot="dialog-portal"]')];
    expect(layers.map((l) => l.querySelector("h2")?.textContent)).toEqual(["First", "Second"]);
  });

  it("closes on Escape", async () => {
    const onOpenChange = vi.fn();
    render(<ControlledDialog onOpenChange={onOpenChange} />);
    await userEvent.keyboard("{Escape}");
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("closes from the labelled cross and from the footer's Close button", async () => {
    const onOpenChange = vi.fn();
    const { unmount } = render(<ControlledDialog onOpenChange={onOpenChange} />);
    const closers = screen.getAllByRole("button", { name: "Close" });
    expect(closers).toHaveLength(2);
    await userEvent.click(closers[0]);
    expect(onOpenChange).toHaveBeenLastCalledWith(false);
    unmount();

    const again = vi.fn();
    render(<ControlledDialog onOpenChange={again} />);
    const footerClose = screen
      .getAllByRole("button", { name: "Close" })
      .find((b) => b.getAttribute("data-slot") === "button")!;
    await userEvent.click(footerClose);
    expect(again).toHaveBeenCalledWith(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("closes on a click on the backdrop", async () => {
    const onOpenChange = vi.fn();
    render(<ControlledDialog onOpenChange={onOpenChange} />);
    // The outside-click watch starts one tick after opening, as it does in the window.
    await new Promise((r) => setTimeout(r, 0));
    const overlay = document.querySelector('[data-slot="dialog-overlay"]')!;
    await userEvent.click(overlay);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("leaves out the cross when asked", () => {
    render(
      <Dialog open>
        <DialogContent showCloseButton={false} aria-describedby={undefined}>
          <DialogTitle>Help</DialogTitle>
        </DialogContent>
      </Dialog>,
    );
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
  });
});

describe("Popover", () => {
  it("opens from its trigger and closes on Escape", async () => {
    render(
      <Popover>
        <PopoverTrigger>Colour</PopoverTrigger>
        <PopoverContent>swatches</PopoverContent>
      </Popover>,
    );
    expect(screen.queryByText("swatches")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Colour" }));
    const content = screen.getByText("swatches");
    expect(content.closest('[data-slot="popover-content"]')).not.toBeNull();
    expect(screen.getByRole("button", { name: "Colour" })).toHaveAttribute("data-slot", "popover-trigger");
    expect(screen.getByRole("button", { name: "Colour" }).parentElement).toHaveAttribute("data-slot", "popover");
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByText("swatches")).toBeNull();
  });
});

describe("ProgressBar", () => {
  it.each([
    [undefined, 0],
    [null, 0],
    [Number.NaN, 0],
    [-5, 0],
    [42.5, 42.5],
    [100, 100],
    [250, 100],
  ])("value %s is drawn at %s percent", (value, percent) => {
    expect(progressPercent(value)).toBe(percent);
    const { container, unmount } = render(<ProgressBar value={value} />);
    const indicator = container.querySelector<HTMLElement>('[data-slot="progress-indicator"]')!;
    expect(indicator.style.width).toBe(`${percent}%`);
    expect(indicator.className).toContain("mv-stripes");
    expect(container.querySelector('[data-slot="progress"]')).not.toBeNull();
    unmount();
  });
});

describe("AppLogo and ScrollArea", () => {
  it("draws three fading bars hidden from assistive technology", () => {
    const { container } = render(<AppLogo size={24} />);
    const svg = container.querySelector("svg")!;
    expect(svg).toHaveAttribute("aria-hidden", "true");
    expect(svg).toHaveAttribute("width", "24");
    const bars = [...svg.querySelectorAll("rect")].map((r) => [r.getAttribute("y"), r.getAttribute("opacity")]);
    expect(bars).toEqual([
      ["3", "1"],
      ["10", "0.6"],
      ["17", "0.3"],
    ]);
  });

  it("wraps its children in a viewport", () => {
    render(<ScrollArea className="h-48">items</ScrollArea>);
    const viewport = screen.getByText("items").closest('[data-slot="scroll-area-viewport"]');
    expect(viewport).not.toBeNull();
    expect(viewport!.closest('[data-slot="scroll-area"]')).toHaveClass("h-48");
  });
});
