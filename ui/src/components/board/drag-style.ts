import type { CSSProperties, HTMLAttributes, Ref } from "react";

interface Transform {
  x: number;
  y: number;
}

/** Moves a sortable item without scaling it (scaling would squash cards of other sizes). */
export function dragStyle(transform: Transform | null, transition: string | undefined): CSSProperties {
  return {
    transform: transform ? `translate3d(${Math.round(transform.x)}px, ${Math.round(transform.y)}px, 0)` : undefined,
    transition,
  };
}

/**
 * What a sortable card or column hands the face it draws: its node, its drag style and look, and
 * its grip's ref, attributes and listeners (none on the pictures of a drag).
 */
export interface DragFaceProps {
  ref?: Ref<HTMLDivElement>;
  style?: CSSProperties;
  className?: string;
  grip: HTMLAttributes<HTMLButtonElement> & { ref?: Ref<HTMLButtonElement> };
  "data-testid"?: string;
}
