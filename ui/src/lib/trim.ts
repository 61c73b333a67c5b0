// Trim arithmetic of the clip preview. Times are seconds; values stay as
// computed (only the display rounds them).
import type { Clip } from "./types";

/** Smallest length the two handles keep between them. */
export const MIN_TRIM_LENGTH = 0.1;

export interface TrimRange {
  start: number;
  end: number;
}

/** The probed duration when the clip has one (0 included), else the media element's. */
export function clipDuration(clip: Clip, mediaDuration: number): number {
  const probed = clip.info?.duration_secs;
  return typeof probed === "number" ? probed : mediaDuration;
}

/** The working trim at opening: the saved trim, the end defaulting to the probed duration. */
export function initialTrim(clip: Clip): TrimRange {
  return {
    start: typeof clip.trim_start_secs === "number" ? clip.trim_start_secs : 0,
    end:
      typeof clip.trim_end_secs === "number" ? clip.trim_end_secs : (clip.info?.duration_secs ?? 0),
  };
}

export function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

/** Time under the pointer; 0 when the bar has no size or the duration is unknown. */
export function timeAtPointer(clientX: number, left: number, width: number, duration: number): number {
  if (width <= 0 || duration <= 0) return 0;
  return clamp((clientX - left) / width, 0, 1) * duration;
}

/** Where a time sits on the bar, in percent. */
export function positionPercent(t: number, duration: number): number {
  return duration > 0 ? (t / duration) * 100 : 0;
}

export function dragStartTo(t: number, end: number): number {
  return Math.max(0, Math.min(end - MIN_TRIM_LENGTH, t));
}

export function dragEndTo(t: number, start: number, duration: number): number {
  return Math.min(duration, Math.max(start + MIN_TRIM_LENGTH, t));
}

export function isUntrimmed({ start, end }: TrimRange, duration: number): boolean {
  return start === 0 && (end === duration || (duration === 0 && end === 0));
}

export function isTrimChanged({ start, end }: TrimRange, clip: Clip, duration: number): boolean {
  const savedStart = typeof clip.trim_start_secs === "number" ? clip.trim_start_secs : 0;
  const savedEnd = typeof clip.trim_end_secs === "number" ? clip.trim_end_secs : duration;
  return start !== savedStart || end !== savedEnd;
}

export interface TrimToSave {
  start: number | undefined;
  end: number | undefined;
}

/** A trim that keeps an end untouched saves nothing for that end. */
export function trimToSave({ start, end }: TrimRange, duration: number): TrimToSave {
  return {
    start: start === 0 ? undefined : start,
    end: end >= duration ? undefined : end,
  };
}

/** How far an arrow key moves a trim handle, and how far with Shift (or Page Up / Page Down). */
export const TRIM_KEY_STEP = 0.1;
export const TRIM_LARGE_KEY_STEP = 1;

/**
 * Where a key moves a trim handle that stands at value, before the handle's own limits
 * (dragStartTo, dragEndTo); null for a key that does not move it. Steps land on whole
 * milliseconds, so that a run of them adds no floating-point dust.
 */
export function keyedTrimTime(key: string, shift: boolean, value: number, duration: number): number | null {
  const step = shift ? TRIM_LARGE_KEY_STEP : TRIM_KEY_STEP;
  const moved = (by: number) => Math.round((value + by) * 1000) / 1000;
  switch (key) {
    case "ArrowLeft":
    case "ArrowDown":
      return moved(-step);
    case "ArrowRight":
    case "ArrowUp":
      return moved(step);
    case "PageDown":
      return moved(-TRIM_LARGE_KEY_STEP);
    case "PageUp":
      return moved(TRIM_LARGE_KEY_STEP);
    case "Home":
      return 0;
    case "End":
      return duration;
    default:
      return null;
  }
}
