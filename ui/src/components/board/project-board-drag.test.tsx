import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import type { Section } from "@/lib/types";
import { ProjectBoard, type ProjectBoardProps } from "./project-board";

// jsdom lays nothing out: give columns and cards the rects a real board would have.
// Columns are 300 px wide and 14 px apart; cards are 50 px high, stacked from y = 60.
// The card that follows the pointer is measured where its original stands in the list.
function rectOf(el: Element): DOMRect {
  const dragged = el.closest("[data-testid=dragged-clip-card]") ?? el.querySelector("[data-testid=dragged-clip-card]");
  if (dragged) {
    const title = dragged.querySelector("[title]:not(button)")!.getAttribute("title")!;
    const original = [...document.querySelectorAll("[data-testid=clip-card]")].find((c) =>
      c.querySelector(`[title="${title}"]`),
    );
    if (original) return rectOf(original);
  }
  const column = el.closest("[data-testid=section-column]");
  const columns = [...document.querySelectorAll("[data-testid=section-column]")];
  const ci = column ? columns.indexOf(column) : 0;
  const x = ci * 314;
  let r = { x, y: 0, width: 300, height: 600 };
  const card = el.closest("[data-testid=clip-card]");
  if (card && column) {
    const i = [...column.querySelectorAll("[data-testid=clip-card]")].indexOf(card);
    r = { x, y: 60 + i * 56, width: 300, height: 50 };
  }
  return { ...r, left: r.x, top: r.y, right: r.x + r.width, bottom: r.y + r.height, toJSON: () => ({}) } as DOMRect;
}

const clip = (id: string) => ({ id, path: `/v/${id}.mp4`, display_name: `${id}.mp4` });
const sections: Section[] = [
  { id: "section_1_1", name: "One", clips: [clip("clip_1_1"), clip("clip_1_2")] },
  { id: "section_1_2", name: "Two", clips: [clip("clip_1_3")] },
  { id: "section_1_3", name: "Three", clips: [] },
];

function board() {
  const props = {
    sections,
    onReorderSections: vi.fn(),
    onReorderClips: vi.fn(),
    onRenameSection: vi.fn(),
    onRemoveSection: vi.fn(),
    onAddClips: vi.fn(),
    onRemoveClip: vi.fn(),
    onPreviewClip: vi.fn(),
    onOverlaysClip: vi.fn(),
    onOverlaysSection: vi.fn(),
    onAddSection: vi.fn(),
    showAddSectionTooltip: false,
    onAddSectionTooltipDismiss: vi.fn(),
  } satisfies ProjectBoardProps;
  render(<ProjectBoard {...props} />);
  return props;
}

function drag(handle: Element, from: { x: number; y: number }, to: { x: number; y: number }) {
  fireEvent.pointerDown(handle, { button: 0, isPrimary: true, clientX: from.x, clientY: from.y });
  // Two moves: the first passes the 8 px activation distance, the second lands.
  fireEvent.pointerMove(document, { clientX: from.x + 10, clientY: from.y + 10 });
  fireEvent.pointerMove(document, { clientX: to.x, clientY: to.y });
  fireEvent.pointerUp(document, { clientX: to.x, clientY: to.y });
}

beforeEach(() => {
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    return rectOf(this);
  });
});
afterEach(() => vi.restoreAllMocks());

describe("dragging on the board", () => {
  it("moves the first of three sections onto the third", () => {
    const props = board();
    const grip = screen.getAllByRole("button", { name: "Drag to reorder" })[0];
    drag(grip, { x: 20, y: 20 }, { x: 20 + 628, y: 20 });
    expect(props.onReorderSections).toHaveBeenCalledOnce();
    expect(props.onReorderSections.mock.calls[0][0].map((s: Section) => s.name)).toEqual(["Two", "Three", "One"]);
  });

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

  it("draws the dragged clip above the page and selects no text until the drop", () => {
    board();
    const card = screen.getAllByTestId("clip-card")[1];
    const grip = card.querySelector("[aria-label='Drag to reorder']")!;
    fireEvent.pointerDown(grip, { button: 0, isPrimary: true, clientX: 20, clientY: 140 });
    fireEvent.pointerMove(document, { clientX: 400, clientY: 300 });
    const dragged = screen.getByTestId("dragged-clip-card");
    expect(dragged.closest("[data-testid=board]")).toBeNull();
    expect(dragged).toHaveTextContent("clip_1_2.mp4");
    expect(document.body).toHaveClass("select-none");
    fireEvent.pointerUp(document, { clientX: 400, clientY: 300 });
    expect(document.body).not.toHaveClass("select-none");
  });
});
