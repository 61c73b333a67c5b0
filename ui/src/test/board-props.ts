// The board's properties for a component test: the given sections, every callback a mock.
import { vi } from "vitest";
import type { ProjectBoardProps } from "@/components/board/project-board";
import type { Section } from "@/lib/types";

export function boardProps(sections: Section[], extra: Partial<ProjectBoardProps> = {}): ProjectBoardProps {
  return {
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
    ...extra,
  };
}
