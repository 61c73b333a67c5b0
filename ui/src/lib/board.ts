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
