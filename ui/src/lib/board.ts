// Drop handling of the project board, kept apart from the drag kit so the
// reorder rules can be checked on plain lists.
import type { Clip, Section } from "./types";

/** Sections and clips share one id namespace; only the prefix tells them apart. */
export function isSectionId(id: string): boolean {
  return id.startsWith("section_") || id.startsWith("demo_section_");
}

/** The list with the item at `from` taken out and inserted at `to`. */
export function moveItem<T>(list: T[], from: number, to: number): T[] {
  const next = list.slice();
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}

export type DropAction =
  | { kind: "sections"; sections: Section[] }
  | { kind: "clips"; sectionId: string; clips: Clip[] };

/**
 * What a drop of `activeId` on `overId` does: reorder the sections, reorder the
 * clips of the one section that holds both ids, or nothing. A clip never moves
 * to another section by dragging.
 */
export function planDrop(sections: Section[], activeId: string, overId: string | null): DropAction | null {
  if (overId === null || overId === activeId) return null;
  if (isSectionId(activeId)) {
    const from = sections.findIndex((s) => s.id === activeId);
    const to = sections.findIndex((s) => s.id === overId);
    if (from < 0 || to < 0) return null;
    return { kind: "sections", sections: moveItem(sections, from, to) };
  }
  for (const section of sections) {
    const from = section.clips.findIndex((c) => c.id === activeId);
    const to = section.clips.findIndex((c) => c.id === overId);
    if (from >= 0 && to >= 0) {
      return { kind: "clips", sectionId: section.id, clips: moveItem(section.clips, from, to) };
    }
  }
  return null;
}

/** The clip with this id in any section, or null (a section id finds nothing). */
export function findClip(sections: Section[], id: string): Clip | null {
  for (const section of sections) {
    const clip = section.clips.find((c) => c.id === id);
    if (clip) return clip;
  }
  return null;
}

/** The parts of a wheel event that decide how far it moves the board sideways. */
export interface BoardWheel {
  deltaX: number;
  deltaY: number;
  /** 0: pixels, 1: lines, 2: pages (WheelEvent.deltaMode). */
  deltaMode: number;
  shiftKey: boolean;
  ctrlKey: boolean;
}

/**
 * How many pixels a wheel turn over the board's free area scrolls the columns sideways: the
 * board never scrolls vertically, so a plain vertical turn moves it along its one axis. 0 leaves
 * the event to the web view: a sideways or Shift turn (which it already scrolls sideways) and a
 * Ctrl turn (zoom).
 */
export function sidewaysScroll(wheel: BoardWheel, lineHeight: number, pageWidth: number): number {
  if (wheel.shiftKey || wheel.ctrlKey || Math.abs(wheel.deltaX) >= Math.abs(wheel.deltaY)) return 0;
  const unit = wheel.deltaMode === 1 ? lineHeight : wheel.deltaMode === 2 ? pageWidth : 1;
  return wheel.deltaY * unit;
}

/**
 * The clips of the board row by row: the first clip of every column, then the second of every
 * column, and so on. The board shows the top of each column first, so media made in this order
 * fills what is in sight before what needs scrolling.
 */
export function clipsByRow(sections: Section[]): Clip[] {
  const rows = Math.max(0, ...sections.map((s) => s.clips.length));
  const clips: Clip[] = [];
  for (let row = 0; row < rows; row++) {
    for (const section of sections) {
      const clip = section.clips[row];
      if (clip) clips.push(clip);
    }
  }
  return clips;
}

/**
 * A clip card's height in a column, in pixels: the 16:9 picture 66 px wide, 6 px of padding and
 * 1 px of border above and below; the cards stand 6 px apart.
 */
export const CARD_HEIGHT = (66 * 9) / 16 + 2 * 6 + 2 * 1;
export const CARD_PITCH = CARD_HEIGHT + 6;

/**
 * The positions of the cards a column's list draws, in order: those that the sight (from `top`,
 * `height` pixels tall, in the list's own pixels) shows in part or whole, `overscan` more on each
 * side, and the pinned ones wherever they are.
 */
export function visibleCards(
  count: number,
  sight: { top: number; height: number },
  overscan: number,
  pinned: readonly number[] = [],
): number[] {
  const first = Math.max(0, Math.floor(sight.top / CARD_PITCH) - overscan);
  const last = Math.min(count - 1, Math.floor((sight.top + sight.height) / CARD_PITCH) + overscan);
  const shown = new Set<number>();
  for (let i = first; i <= last; i++) shown.add(i);
  for (const i of pinned) if (i >= 0 && i < count) shown.add(i);
  return [...shown].sort((a, b) => a - b);
}
