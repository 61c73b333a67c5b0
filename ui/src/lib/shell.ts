// Decisions of the page shell that depend only on plain state.
import type { Clip, Section } from "./types";

export interface OverlayTarget {
  sectionId: string;
  clipId: string | null;
}

export type OverlaySubjectOf = { kind: "clip"; clip: Clip } | { kind: "section"; section: Section };

/**
 * What the overlay editor edits, looked up in the current sections on every
 * redraw: removing its section or clip closes the editor, and the editor
 * always sees the latest state.
 */
export function resolveOverlaySubject(sections: Section[], target: OverlayTarget | null): OverlaySubjectOf | null {
  if (!target) return null;
  const section = sections.find((s) => s.id === target.sectionId);
  if (!section) return null;
  if (target.clipId === null) return { kind: "section", section };
  const clip = section.clips.find((c) => c.id === target.clipId);
  return clip ? { kind: "clip", clip } : null;
}

export interface ModalGateState {
  showDemoBanner: boolean;
  settingsOpen: boolean;
  previewOpen: boolean;
  overlayOpen: boolean;
  errorsDialogOpen: boolean;
  generating: boolean;
}

/** A modal notification waits until the user is not busy with anything else. */
export function modalGateOpen(s: ModalGateState): boolean {
  return !s.showDemoBanner && !s.settingsOpen && !s.previewOpen && !s.overlayOpen && !s.errorsDialogOpen && !s.generating;
}
