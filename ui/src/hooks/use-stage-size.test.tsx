import { afterEach, describe, expect, it, vi } from "vitest";
import { useRef } from "react";
import { act, render, screen } from "@testing-library/react";
import { useStageSize } from "./use-stage-size";

const observers: Array<{ cb: () => void; disconnected: boolean }> = [];

class FakeResizeObserver {
  entry: { cb: () => void; disconnected: boolean };
  constructor(cb: () => void) {
    this.entry = { cb, disconnected: false };
    observers.push(this.entry);
  }
  observe() {}
  unobserve() {}
  disconnect() {
    this.entry.disconnected = true;
  }
}

let box = { width: 1000, height: 800 };

function Stage({ aspect }: { aspect: number }) {
  const ref = useRef<HTMLDivElement>(null);
  const { w, h } = useStageSize(ref, aspect);
  return (
    <div ref={ref}>
      <span>{`${w}x${h}`}</span>
    </div>
  );
}

describe("useStageSize", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    observers.length = 0;
  });

  it("measures at once, follows resizes and aspect changes, and lets go on unmount", () => {
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
      () => ({ ...box, x: 0, y: 0, top: 0, left: 0, right: box.width, bottom: box.height, toJSON() {} }) as DOMRect,
    );
    const { rerender, unmount } = render(<Stage aspect={16 / 9} />);
    expect(screen.getByText("948x533")).toBeInTheDocument();

    box = { width: 500, height: 800 };
    act(() => observers.at(-1)!.cb());
    expect(screen.getByText("448x252")).toBeInTheDocument();

    rerender(<Stage aspect={9 / 16} />);
    expect(screen.getByText("360x640")).toBeInTheDocument();
    expect(observers.filter((o) => !o.disconnected)).toHaveLength(1);

    unmount();
    expect(observers.every((o) => o.disconnected)).toBe(true);
  });
});
