// The slices of the project that the window's parts show, with the equality that tells when a
// part has something new to draw. An edit inside the overlay editor replaces the edited clip or
// section on every keystroke; the header, the board and the generation bar draw none of the
// text, so for them such an edit changes nothing.
import { countSectionRenders } from "./combinations";
import type { Clip, Section } from "./types";

export interface SectionBreakdown {
  name: string;
  clips: number;
  renders: number;
}

export function sectionBreakdown(sections: Section[]): SectionBreakdown[] {
  return sections.map((s) => ({ name: s.name, clips: s.clips.length, renders: countSectionRenders(s) }));
}

/** Two lists whose items are equal one by one (by `same`, else identical). */
export function sameItems<T>(a: readonly T[], b: readonly T[], same: (x: T, y: T) => boolean = Object.is): boolean {
  return a === b || (a.length === b.length && a.every((x, i) => same(x, b[i] as T)));
}

export function sameBreakdown(a: SectionBreakdown[], b: SectionBreakdown[]): boolean {
  return sameItems(a, b, (x, y) => x.name === y.name && x.clips === y.clips && x.renders === y.renders);
}

const variantCount = (item: { text_variants?: unknown[] }) => item.text_variants?.length ?? 0;

/** What a clip card shows of a clip: all but the contents of its text variants. */
function sameCard(a: Clip, b: Clip): boolean {
  return (
    a === b ||
    (a.id === b.id &&
      a.path === b.path &&
      a.display_name === b.display_name &&
      a.thumbnail === b.thumbnail &&
      a.missing === b.missing &&
      a.info === b.info &&
      a.trim_start_secs === b.trim_start_secs &&
      a.trim_end_secs === b.trim_end_secs &&
      variantCount(a) === variantCount(b))
  );
}

function sameColumn(a: Section, b: Section): boolean {
  return (
    a === b ||
    (a.id === b.id && a.name === b.name && variantCount(a) === variantCount(b) && sameItems(a.clips, b.clips, sameCard))
  );
}

/** The board draws the same for both lists. */
export function sameBoard(a: Section[], b: Section[]): boolean {
  return sameItems(a, b, sameColumn);
}

/**
 * The items of `order` as they are in `current`, in `order`'s order. The board may hold copies
 * older than the project's (it is not redrawn for edits it does not show), and a reorder must
 * not put those older copies back.
 */
export function currentItems<T extends { id: string }>(order: T[], current: T[]): T[] {
  const byId = new Map(current.map((item) => [item.id, item]));
  return order.map((item) => byId.get(item.id) ?? item);
}

export function findClip(sections: Section[], clipId: string): Clip | undefined {
  for (const section of sections) {
    const clip = section.clips.find((c) => c.id === clipId);
    if (clip) return clip;
  }
  return undefined;
}
