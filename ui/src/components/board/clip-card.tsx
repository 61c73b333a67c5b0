import { memo, useMemo } from "react";
import { useSortable } from "@dnd-kit/sortable";
import { Film, GripVertical, Scissors, TriangleAlert, X } from "lucide-react";
import { convertFileSrc } from "@/services/local-files";
import { cn } from "@/lib/utils";
import { clipNameParts, effectiveDuration, formatMinSec, plural } from "@/lib/format";
import { dragStyle, type DragFaceProps } from "./drag-style";
import { OverlayCountButton } from "./overlay-count-button";
import type { Clip } from "@/lib/types";

export interface ClipCardProps {
  clip: Clip;
  onRemove: () => void;
  onPreview: () => void;
  onOverlays: () => void;
  /** Plays the entrance animation (a new clip; not a card that scrolled into sight). */
  appear?: boolean;
}

/**
 * Drawn again only when its clip or a handler changes. The drag kit draws every card of the board
 * again whenever a drag starts, moves over another card or ends; the face is then drawn again only
 * for the cards that move aside.
 */
export const ClipCard = memo(function ClipCard({ clip, onRemove, onPreview, onOverlays, appear = true }: ClipCardProps) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id: clip.id,
  });
  const x = transform?.x;
  const y = transform?.y;
  const style = useMemo(
    () => dragStyle(x === undefined || y === undefined ? null : { x, y }, transition),
    [x, y, transition],
  );
  const grip = useMemo(
    () => ({ ref: setActivatorNodeRef, ...attributes, ...listeners }),
    [setActivatorNodeRef, attributes, listeners],
  );
  return (
    <ClipCardFace
      ref={setNodeRef}
      style={style}
      // The board draws the dragged card above everything (DragOverlay); its place in the list
      // stays empty so the other cards show where it would land.
      className={cn(!appear && "animate-none", isDragging && "opacity-0")}
      clip={clip}
      grip={grip}
      onRemove={onRemove}
      onPreview={onPreview}
      onOverlays={onOverlays}
      data-testid="clip-card"
    />
  );
});

/** A card without actions: the pictures of a drag. */
export function StaticClipCard({ clip, className, ...rest }: { clip: Clip; className?: string; "data-testid"?: string }) {
  const none = () => {};
  return (
    <ClipCardFace
      {...rest}
      className={className}
      clip={clip}
      grip={{}}
      onRemove={none}
      onPreview={none}
      onOverlays={none}
    />
  );
}

/** The card that follows the pointer during a drag, at half opacity. */
export function DraggedClipCard({ clip }: { clip: Clip }) {
  return (
    <StaticClipCard
      clip={clip}
      className="cursor-grabbing bg-card opacity-50 shadow-lg"
      data-testid="dragged-clip-card"
    />
  );
}

/** The whole name when it fits; otherwise one cut, in its middle, that keeps the extension in sight. */
function ClipName({ name }: { name: string }) {
  const { head, tail } = clipNameParts(name);
  return (
    <div className="flex text-[12.5px] text-foreground" title={name}>
      <span className="min-w-0 overflow-hidden text-ellipsis whitespace-pre">{head}</span>
      <span className="shrink-0 whitespace-pre">{tail}</span>
    </div>
  );
}

type ClipCardFaceProps = ClipCardProps & DragFaceProps;

const ClipCardFace = memo(function ClipCardFace({
  clip,
  onRemove,
  onPreview,
  onOverlays,
  grip,
  className,
  ...rest
}: ClipCardFaceProps) {
  const duration = effectiveDuration(clip);
  const durationText = duration ? formatMinSec(duration.seconds) : "";
  const variants = clip.text_variants?.length ?? 0;

  return (
    <div
      {...rest}
      className={cn(
        "animate-mv-pop group flex items-center gap-2 rounded-lg border bg-white/[0.025] p-1.5 pr-2",
        className,
      )}
    >
      <button
        type="button"
        title="Drag to reorder"
        aria-label="Drag to reorder"
        className="cursor-grab touch-none text-ink-6 hover:text-ink-3"
        {...grip}
      >
        <GripVertical className="size-3.5" />
      </button>
      {/* The button itself is what a press lands on: the picture arrives in place of the film
          icon when the thumbnail is made, and a press on the icon then released on the picture
          would make no click. */}
      <button
        type="button"
        title="Preview and trim"
        onClick={onPreview}
        className="relative aspect-video w-[66px] shrink-0 overflow-hidden rounded-md bg-black/60 *:pointer-events-none"
      >
        {clip.thumbnail ? (
          <img
            src={convertFileSrc(clip.thumbnail)}
            alt=""
            className="size-full object-cover"
            draggable={false}
            // Decoded away from the page's thread: a board's pictures arrive many a second.
            decoding="async"
          />
        ) : (
          <Film className="mx-auto size-4 text-ink-5" />
        )}
        {durationText && (
          <span
            className={cn(
              "absolute right-0.5 bottom-0.5 flex items-center gap-0.5 rounded px-1 font-mono text-[9px] leading-[14px]",
              duration?.trimmed ? "bg-primary text-primary-foreground" : "bg-black/75 text-ink-2",
            )}
            data-testid="clip-duration"
          >
            {duration?.trimmed && <Scissors className="size-2.5" aria-label="Trimmed" />}
            {durationText}
          </span>
        )}
      </button>
      <div className="min-w-0 flex-1">
        <ClipName name={clip.display_name} />
        {clip.missing ? (
          <div
            className="flex min-w-0 items-center gap-1 text-[10px] text-destructive"
            title={`The file is missing: ${clip.path}`}
            data-testid="clip-missing"
          >
            <TriangleAlert className="size-3 shrink-0" aria-hidden="true" />
            <span className="truncate">File missing</span>
          </div>
        ) : clip.info && (
          <div className="truncate font-mono text-[10px] text-ink-5">
            {clip.info.width}x{clip.info.height} · {clip.info.codec}
          </div>
        )}
      </div>
      <OverlayCountButton
        variants={variants}
        title={variants > 0 ? `Text overlays · ${variants} variant${plural(variants)}` : "Text overlays"}
        onClick={onOverlays}
      />
      <button
        type="button"
        title="Remove clip"
        aria-label="Remove clip"
        onClick={onRemove}
        className="rounded-md p-0.5 text-ink-6 hover:bg-white/5 hover:text-destructive"
      >
        <X className="size-3.5" />
      </button>
    </div>
  );
});
