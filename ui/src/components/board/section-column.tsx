import { memo, useMemo, type ReactNode } from "react";
import { SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { GripHorizontal, Plus, Trash2 } from "lucide-react";
import { Button } from "@/components/ui/button";
import { ScrollArea } from "@/components/ui/scroll-area";
import { useIds, useKeyedHandlers } from "@/hooks/use-keyed-handlers";
import { cn } from "@/lib/utils";
import { plural } from "@/lib/format";
import { dragStyle, type DragFaceProps } from "./drag-style";
import { OverlayCountButton } from "./overlay-count-button";
import type { Clip, Section } from "@/lib/types";
import { InlineNameField, useNameEditing } from "../inline-name-field";
import { StaticClipCard } from "./clip-card";
import { ClipList } from "./clip-list";

export interface SectionColumnProps {
  section: Section;
  onRename: (name: string) => void;
  onRemove: () => void;
  onAddClips: () => void;
  onRemoveClip: (clipId: string) => void;
  onPreviewClip: (clip: Clip) => void;
  onOverlaysClip: (clip: Clip) => void;
  onOverlays: () => void;
}

/** Drawn again only when its section or a handler changes (the board keeps its handlers). */
export const SectionColumn = memo(function SectionColumn(props: SectionColumnProps) {
  const { section } = props;
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id: section.id,
  });
  const clipIds = useIds(section.clips);
  // The same handlers for a clip on every drawing, so only the cards whose clip changed are drawn
  // again; they act on the clip as the section holds it when they are called.
  const handlersOf = useKeyedHandlers((clipId) => {
    const withClip = (act: (clip: Clip) => void) => () => {
      const clip = section.clips.find((c) => c.id === clipId);
      if (clip) act(clip);
    };
    return {
      onRemove: () => props.onRemoveClip(clipId),
      onPreview: withClip(props.onPreviewClip),
      onOverlays: withClip(props.onOverlaysClip),
    };
  });
  const style = useMemo(() => dragStyle(transform, transition), [transform, transition]);
  return (
    <SectionFrame
      {...props}
      ref={setNodeRef}
      style={style}
      // As with clips, the board draws the dragged column above the page and its place stays empty.
      className={cn(isDragging && "opacity-0")}
      grip={{ ref: setActivatorNodeRef, ...attributes, ...listeners }}
      data-testid="section-column"
    >
      {section.clips.length > 0 && (
        <SortableContext items={clipIds} strategy={verticalListSortingStrategy}>
          <ClipList clips={section.clips} handlersOf={handlersOf} />
        </SortableContext>
      )}
    </SectionFrame>
  );
});

const DRAGGED_COLUMN_CARDS = 60;

/** The column that follows the pointer during a drag, at half opacity; its buttons do nothing. */
export function DraggedSectionColumn({ section }: { section: Section }) {
  const none = () => {};
  return (
    <SectionFrame
      section={section}
      onRename={none}
      onRemove={none}
      onAddClips={none}
      onRemoveClip={none}
      onPreviewClip={none}
      onOverlaysClip={none}
      onOverlays={none}
      className="h-full cursor-grabbing opacity-50 shadow-lg"
      grip={{}}
      data-testid="dragged-section-column"
    >
      {/* The top of the list is what the column shows; no window is taller than these. */}
      {section.clips.slice(0, DRAGGED_COLUMN_CARDS).map((clip) => (
        <StaticClipCard key={clip.id} clip={clip} />
      ))}
    </SectionFrame>
  );
}

interface SectionFrameProps extends SectionColumnProps, DragFaceProps {
  /** The clip cards; none shows the empty-list box. */
  children: ReactNode;
}

function SectionFrame({
  section,
  grip,
  ref,
  style,
  className,
  children,
  "data-testid": testId,
  ...props
}: SectionFrameProps) {
  const { editing, start, done, nameButtonRef } = useNameEditing();
  const v = section.text_variants?.length ?? 0;

  return (
    <div
      ref={ref}
      style={style}
      className={cn("animate-mv-in flex max-h-full w-[300px] shrink-0 flex-col rounded-xl border bg-card", className)}
      data-testid={testId}
    >
      <div className="flex items-center gap-1.5 border-b px-2.5 py-2">
        <button
          type="button"
          title="Drag to reorder"
          aria-label="Drag to reorder"
          className="cursor-grab touch-none text-ink-6 hover:text-ink-3"
          {...grip}
        >
          <GripHorizontal className="size-4" />
        </button>
        {editing ? (
          <InlineNameField
            ariaLabel="Section name"
            value={section.name}
            onCommit={props.onRename}
            onDone={done}
            className="h-7 min-w-0 flex-1 rounded-md border border-primary/60 bg-white/5 px-2 text-[13px] font-semibold outline-none"
          />
        ) : (
          <button
            ref={nameButtonRef}
            type="button"
            title="Rename section"
            onClick={start}
            className="min-w-0 truncate rounded px-1 text-left text-[13px] font-semibold hover:bg-white/5"
          >
            {section.name}
          </button>
        )}
        <span className="rounded-full bg-primary/15 px-1.5 font-mono text-[10px] leading-4 text-primary">
          {section.clips.length}
        </span>
        <div className="ml-auto flex items-center gap-0.5">
          <OverlayCountButton
            variants={v}
            title={v > 0 ? `Section text overlays · ${v} variant${plural(v)} on every clip` : "Section text overlays"}
            onClick={props.onOverlays}
          />
          <button
            type="button"
            title="Remove section"
            aria-label="Remove section"
            onClick={props.onRemove}
            className="rounded-md p-1 text-ink-6 hover:bg-white/5 hover:text-destructive"
          >
            <Trash2 className="size-3.5" />
          </button>
        </div>
      </div>

      {/* The viewport shrinks with the column (it would otherwise take its content's height) and scrolls. */}
      <ScrollArea className="flex min-h-0 flex-1 flex-col [&>[data-slot=scroll-area-viewport]]:h-auto [&>[data-slot=scroll-area-viewport]]:min-h-0 [&>[data-slot=scroll-area-viewport]]:flex-1">
        <div className="flex flex-col gap-1.5 p-2">
          {section.clips.length === 0 ? (
            <div className="rounded-lg border border-dashed px-3 py-6 text-center">
              <div className="text-[12.5px] text-ink-3">No clips yet</div>
              <div className="text-[11px] text-ink-5">Click below to add videos</div>
            </div>
          ) : (
            children
          )}
        </div>
      </ScrollArea>

      <div className="border-t p-2">
        <Button variant="ghost" size="sm" className="w-full" onClick={props.onAddClips}>
          <Plus /> Add Clips
        </Button>
      </div>
    </div>
  );
}
