import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import type { Section } from "@/lib/types";
import { dragGrip as drag, layOutBoard } from "@/test/board-layout";
import { boardProps } from "@/test/board-props";
import { ProjectBoard } from "./project-board";

const clip = (id: string) => ({ id, path: `/v/${id}.mp4`, display_name: `${id}.mp4` });
const sections: Section[] = [
  { id: "section_1_1", name: "One", clips: [clip("clip_1_1"), clip("clip_1_2")] },
  { id: "section_1_2", name: "Two", clips: [clip("clip_1_3")] },
  { id: "section_1_3", name: "Three", clips: [clip("clip_1_4")] },
];

function board() {
  const props = boardProps(sections);
  render(<ProjectBoard {...props} />);
  return props;
}

// Bounds a hang only: the first drag of a file is slow on a busy machine.
const DRAG_LIMIT_MS = 60000;

beforeEach(layOutBoard);
afterEach(() => vi.restoreAllMocks());

describe("dragging on the board", () => {
  // Straight across: the taller first column's centre then lies nearer a card of the target
  // than the target's own centre, and a section drag must still land on the section.
  it.each([
    ["second", 314, ["Two", "One", "Three"]],
    ["third", 628, ["Two", "Three", "One"]],
  ])("moves the first of three sections onto the %s with a plain sideways drag", (_target, dx, order) => {
    const props = board();
    const grip = screen.getAllByRole("button", { name: "Drag to reorder" })[0];
    drag(grip, { x: 20, y: 20 }, { x: 20 + dx, y: 20 });
    expect(props.onReorderSections).toHaveBeenCalledOnce();
    expect(vi.mocked(props.onReorderSections).mock.calls[0][0].map((s: Section) => s.name)).toEqual(order);
  }, DRAG_LIMIT_MS);

  it("swaps a clip with the one above it", () => {
    const props = board();
    const cards = screen.getAllByTestId("clip-card");
    const grip = cards[1].querySelector("[aria-label='Drag to reorder']")!;
    drag(grip, { x: 20, y: 140 }, { x: 20, y: 84 });
    expect(props.onReorderClips).toHaveBeenCalledWith("section_1_1", [sections[0].clips[1], sections[0].clips[0]]);
  });

  it("leaves both sections alone when a clip is dropped in another section", () => {
    const props = board();
    const cards = screen.getAllByTestId("clip-card");
    const grip = cards[0].querySelector("[aria-label='Drag to reorder']")!;
    drag(grip, { x: 20, y: 84 }, { x: 20 + 314, y: 84 });
    expect(props.onReorderClips).not.toHaveBeenCalled();
    expect(props.onReorderSections).not.toHaveBeenCalled();
  });

  it("draws the dragged clip above the page and selects no text until the drop, leaving the body as it was", () => {
    board();
    const body = () => ({ className: document.body.className, children: [...document.body.children] });
    const before = body();
    const selectionStarts = () => fireEvent(document.body, new Event("selectstart", { bubbles: true, cancelable: true }));
    const card = screen.getAllByTestId("clip-card")[1];
    const grip = card.querySelector("[aria-label='Drag to reorder']")!;
    fireEvent.pointerDown(grip, { button: 0, isPrimary: true, clientX: 20, clientY: 140 });
    fireEvent.pointerMove(document, { clientX: 400, clientY: 300 });
    const dragged = screen.getByTestId("dragged-clip-card");
    expect(dragged.closest("[data-testid=board]")).toBeNull();
    expect(dragged).toHaveTextContent("clip_1_2.mp4");
    expect(selectionStarts()).toBe(false);
    expect(body()).toEqual(before);
    fireEvent.pointerUp(document, { clientX: 400, clientY: 300 });
    expect(selectionStarts()).toBe(true);
    expect(body()).toEqual(before);
  });
});
