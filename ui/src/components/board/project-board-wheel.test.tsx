import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import type { Section } from "@/lib/types";
import { boardProps } from "@/test/board-props";
import { ProjectBoard } from "./project-board";

const clip = (n: number) => ({ id: `clip_1_${n}`, path: `/v/take-${n}.mp4`, display_name: `take-${n}.mp4` });
const sections: Section[] = [
  { id: "section_1_1", name: "Hook", clips: [clip(1), clip(2), clip(3)] },
  { id: "section_1_2", name: "CTA", clips: [] },
];

/** Gives a box of the jsdom page, which lays nothing out, the sizes a real window gives it. */
function size(el: Element, box: { scrollWidth?: number; clientWidth?: number; scrollHeight?: number; clientHeight?: number }) {
  for (const [name, value] of Object.entries(box)) Object.defineProperty(el, name, { configurable: true, value });
}

/** The board of sections, as wide as the window shows (viewWidth) and its columns as wide as columnsWidth. */
function shownBoard(columnsWidth: number, viewWidth = 1000) {
  render(<ProjectBoard {...boardProps(sections)} />);
  const board = screen.getByTestId("board");
  size(board, { scrollWidth: columnsWidth, clientWidth: viewWidth });
  return board;
}

type Turn = { deltaX?: number; deltaY?: number; deltaMode?: number; shiftKey?: boolean; ctrlKey?: boolean };

describe("the wheel over the board", () => {
  it.each<[string, Turn, number]>([
    ["a plain turn in pixels moves the columns by its pixels", { deltaY: 120 }, 320],
    ["a turn back moves them back", { deltaY: -40 }, 160],
    ["a turn in lines moves 16 px a line", { deltaY: 3, deltaMode: 1 }, 248],
    ["a turn in pages moves the width shown a page", { deltaY: 1, deltaMode: 2 }, 1200],
  ])("%s, and keeps the view from scrolling itself", (_, turn, left) => {
    const board = shownBoard(3000);
    board.scrollLeft = 200;
    const allowed = fireEvent.wheel(board, turn);
    expect(board.scrollLeft).toBe(left);
    expect(allowed).toBe(false);
  });

  it.each<[string, Turn]>([
    ["with Shift", { deltaY: 120, shiftKey: true }],
    ["with Ctrl", { deltaY: 120, ctrlKey: true }],
    ["mostly sideways (the view's own sideways scrolling)", { deltaX: 90, deltaY: 30 }],
  ])("leaves a turn %s to the view", (_, turn) => {
    const board = shownBoard(3000);
    const allowed = fireEvent.wheel(board, turn);
    expect(board.scrollLeft).toBe(0);
    expect(allowed).toBe(true);
  });

  it("leaves a turn alone while every column is in view", () => {
    const board = shownBoard(1000);
    expect(fireEvent.wheel(board, { deltaY: 120 })).toBe(true);
    expect(board.scrollLeft).toBe(0);
  });

  it("leaves a turn over a column's long list to the list", () => {
    const board = shownBoard(3000);
    const [hook, cta] = screen.getAllByTestId("section-column");
    const list = hook.querySelector("[data-slot=scroll-area-viewport]")!;
    const card = hook.querySelector("[data-testid=clip-card]")!;
    size(list, { scrollHeight: 900, clientHeight: 300 });
    expect(getComputedStyle(list).overflowY).toBe("scroll");
    expect(fireEvent.wheel(card, { deltaY: 120 })).toBe(true);
    expect(board.scrollLeft).toBe(0);
    // A list that all fits scrolls nothing, so the turn moves the columns.
    const empty = cta.querySelector("[data-slot=scroll-area-viewport]")!;
    size(empty, { scrollHeight: 300, clientHeight: 300 });
    expect(fireEvent.wheel(empty, { deltaY: 120 })).toBe(false);
    expect(board.scrollLeft).toBe(120);
  });
});
