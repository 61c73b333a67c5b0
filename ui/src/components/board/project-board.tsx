// The working area: one column per section, left to right, and the tile that
// adds a section. Reordering goes through the project store.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragStartEvent,
} from "@dnd-kit/core";
import { SortableContext, horizontalListSortingStrategy } from "@dnd-kit/sortable";
import { useIds, useKeyedHandlers } from "@/hooks/use-keyed-handlers";
import { findClip, isSectionId, planDrop, sidewaysScroll } from "@/lib/board";
import type { Clip, Section } from "@/lib/types";
import { usePortalLayer } from "@/components/ui/modal-layer";
import { AddSectionTile } from "./add-section-tile";
import { DraggedClipCard } from "./clip-card";
import { DraggedSectionColumn, SectionColumn } from "./section-column";

export interface ProjectBoardProps {
  sections: Section[];
  onReorderSections: (sections: Section[]) => void;
  onReorderClips: (sectionId: string, clips: Clip[]) => void;
  onRenameSection: (sectionId: string, name: string) => void;
  onRemoveSection: (sectionId: string) => void;
  onAddClips: (sectionId: string) => void;
  onRemoveClip: (sectionId: string, clipId: string) => void;
  onPreviewClip: (clip: Clip, sectionId: string) => void;
  onOverlaysClip: (sectionId: string, clipId: string) => void;
  onOverlaysSection: (sectionId: string) => void;
  onAddSection: () => void;
  showAddSectionTooltip: boolean;
  onAddSectionTooltipDismiss: () => void;
  /** Shown before the Add Section tile while the board is empty. */
  emptyHint?: ReactNode;
}

// Pointer only (no keyboard dragging); 8 px of movement before a drag starts, so a plain click on
// a grip does nothing. One object for the page's life: new options make new sensors, and new
// sensors give every card of the board new grip handlers, which draws each of them again.
const POINTER_ONLY = { activationConstraint: { distance: 8 } };

export function ProjectBoard(props: ProjectBoardProps) {
  const { sections } = props;
  const sensors = useSensors(useSensor(PointerSensor, POINTER_ONLY));

  const [draggedId, setDraggedId] = useState<string | null>(null);
  const boardRef = useRef<HTMLDivElement>(null);
  // Where the dragged item is drawn: a layer that joins the body with the board and stays, since
  // a child added to the body or taken from it restyles the whole page (about 50 ms on a board of
  // a thousand clips without a GPU), at both ends of every drag.
  const dragLayer = usePortalLayer(true, "drag-layer");
  useWheelScrollsSideways(boardRef);
  useNoTextSelection(draggedId !== null);
  // What follows the pointer is drawn above the page: a clip card inside its column's scroll area
  // would be clipped by it, and the kit moves a dragged item itself only while it is over one of
  // its own list.
  const draggedClip = draggedId === null ? null : findClip(sections, draggedId);
  const draggedSection = sections.find((s) => s.id === draggedId) ?? null;
  const sectionIds = useIds(sections);
  // The same handlers for a section on every drawing, so a column is drawn again only when its
  // section changed, not for a thumbnail that arrived in another.
  const handlersOf = useKeyedHandlers((sectionId) => ({
    onRename: (name: string) => props.onRenameSection(sectionId, name),
    onRemove: () => props.onRemoveSection(sectionId),
    onAddClips: () => props.onAddClips(sectionId),
    onRemoveClip: (clipId: string) => props.onRemoveClip(sectionId, clipId),
    onPreviewClip: (clip: Clip) => props.onPreviewClip(clip, sectionId),
    onOverlaysClip: (clip: Clip) => props.onOverlaysClip(sectionId, clip.id),
    onOverlays: () => props.onOverlaysSection(sectionId),
  }));

  const handleDragEnd = ({ active, over }: DragEndEvent) => {
    setDraggedId(null);
    const action = planDrop(sections, String(active.id), over ? String(over.id) : null);
    if (action?.kind === "sections") props.onReorderSections(action.sections);
    else if (action?.kind === "clips") props.onReorderClips(action.sectionId, action.clips);
  };

  return (
    <div ref={boardRef} className="mv-grid min-h-0 flex-1 overflow-x-auto overflow-y-hidden" data-testid="board">
      <DndContext
        sensors={sensors}
        collisionDetection={boardCollisions}
        onDragStart={({ active }: DragStartEvent) => setDraggedId(String(active.id))}
        onDragEnd={handleDragEnd}
        onDragCancel={() => setDraggedId(null)}
      >
        <div className="flex h-full items-start gap-3.5 p-4">
          <SortableContext items={sectionIds} strategy={horizontalListSortingStrategy}>
            {sections.map((section) => (
              <SectionColumn key={section.id} section={section} {...handlersOf(section.id)} />
            ))}
          </SortableContext>
          {sections.length === 0 && props.emptyHint}
          <AddSectionTile
            onAdd={props.onAddSection}
            showTooltip={props.showAddSectionTooltip}
            onTooltipDismiss={props.onAddSectionTooltipDismiss}
          />
        </div>
        {createPortal(
          <DragOverlay dropAnimation={null}>
            {draggedClip && <DraggedClipCard clip={draggedClip} />}
            {draggedSection && <DraggedSectionColumn section={draggedSection} />}
          </DragOverlay>,
          dragLayer,
        )}
      </DndContext>
    </div>
  );
}

/**
 * The target closest to the dragged item's centre, among sections alone when a section is dragged:
 * the cards in the columns are targets of a clip drag only, and a card of the target column can
 * lie nearer than the column's own centre when the columns differ in height.
 */
const boardCollisions: CollisionDetection = (args) =>
  isSectionId(String(args.active.id))
    ? closestCenter({ ...args, droppableContainers: args.droppableContainers.filter((c) => isSectionId(String(c.id))) })
    : closestCenter(args);

/**
 * While a drag runs, the pointer's sweep over the page selects no text. The selection is refused
 * as it starts rather than by a class on the body: changing the body restyles the whole page.
 */
function useNoTextSelection(dragging: boolean) {
  useEffect(() => {
    if (!dragging) return;
    // The pointer may have started a selection before the drag began.
    window.getSelection()?.removeAllRanges();
    const refuse = (e: Event) => e.preventDefault();
    document.addEventListener("selectstart", refuse, true);
    return () => document.removeEventListener("selectstart", refuse, true);
  }, [dragging]);
}

/** A wheel's line, in pixels, for a turn the view reports in lines. */
const WHEEL_LINE_PX = 16;

/**
 * A plain wheel turn over the board scrolls its columns sideways (the board has no vertical
 * scrolling to give it), except over a part that scrolls vertically itself: a column's long list.
 */
function useWheelScrollsSideways(ref: RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    const board = ref.current;
    if (!board) return;
    const onWheel = (e: WheelEvent) => {
      if (board.scrollWidth <= board.clientWidth || scrollsVertically(e.target, board)) return;
      const delta = sidewaysScroll(e, WHEEL_LINE_PX, board.clientWidth);
      if (delta === 0) return;
      e.preventDefault();
      board.scrollLeft += delta;
    };
    // Not passive, so that the turn can be kept from the view's own scrolling.
    board.addEventListener("wheel", onWheel, { passive: false });
    return () => board.removeEventListener("wheel", onWheel);
  }, [ref]);
}

/** Whether target, or a box between it and the board, has content to scroll vertically. */
function scrollsVertically(target: EventTarget | null, board: HTMLElement): boolean {
  for (let el = target instanceof Element ? target : null; el && el !== board; el = el.parentElement) {
    const { overflowY } = getComputedStyle(el);
    if ((overflowY === "auto" || overflowY === "scroll") && el.scrollHeight > el.clientHeight) return true;
  }
  return false;
}
