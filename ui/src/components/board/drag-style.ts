import type { CSSProperties } from "react";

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
