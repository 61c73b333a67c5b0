// Small text formats shared by the page's screens.
import type { Clip } from "./types";

const numberFormat = new Intl.NumberFormat("en-US");

/** The page's number format: whole numbers with digit grouping (12,345). */
export function formatCount(n: number): string {
  return numberFormat.format(n);
}

/** "s" unless the count is exactly 1 ("1 clip", "2 clips"). */
export function plural(n: number): string {
  return n === 1 ? "" : "s";
}

/** The last path component, split at either separator. */
export function fileNameOf(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] ?? "";
}

/** Whole minutes, a colon and two-digit whole seconds (65.9 → "1:05"); nothing for 0. */
export function formatMinSec(secs: number): string {
  if (!(secs > 0)) return "";
  const minutes = Math.floor(secs / 60);
  const seconds = Math.floor(secs - minutes * 60);
  return `${minutes}:${String(seconds).padStart(2, "0")}`;
}

/** Trim times: minutes, ":" and seconds with one decimal padded to four (125.4 → "2:05.4"). */
export function formatTrimTime(t: number): string {
  const rounded = Math.round(t * 10) / 10;
  const minutes = Math.floor(rounded / 60);
  const seconds = rounded - minutes * 60;
  return `${minutes}:${seconds.toFixed(1).padStart(4, "0")}`;
}

export interface EffectiveDuration {
  seconds: number;
  trimmed: boolean;
}

/**
 * The duration a clip contributes, taking its trim into account; none when the
 * probe gave no duration (then the board shows nothing).
 */
export function effectiveDuration(clip: Clip): EffectiveDuration | null {
  const probed = clip.info?.duration_secs;
  if (!probed) return null;
  const start = typeof clip.trim_start_secs === "number" ? clip.trim_start_secs : undefined;
  const end = typeof clip.trim_end_secs === "number" ? clip.trim_end_secs : undefined;
  const trimmed = start !== undefined || end !== undefined;
  const seconds = trimmed ? (end ?? probed) - (start ?? 0) : probed;
  return { seconds, trimmed };
}

/**
 * A clip name as the two parts of its one cut when it does not fit: the head gives way (ending in
 * "…") and the tail always shows, so the extension stays in sight. The tail is the extension and
 * the 4 characters before it, or the last 8 characters when there is no short extension (at most
 * 5 characters after the last dot).
 */
export function clipNameParts(name: string): { head: string; tail: string } {
  const chars = Array.from(name);
  const dot = chars.lastIndexOf(".");
  const extension = dot > 0 && chars.length - dot - 1 <= 5 ? chars.length - dot : 0;
  const cut = Math.max(0, chars.length - (extension > 0 ? extension + 4 : 8));
  return { head: chars.slice(0, cut).join(""), tail: chars.slice(cut).join("") };
}

/** A long file name as its first 20 characters, "..." and its last 10. */
export function shortenFileName(name: string): string {
  const chars = Array.from(name);
  if (chars.length <= 30) return name;
  return chars.slice(0, 20).join("") + "..." + chars.slice(chars.length - 10).join("");
}

const PATH_MAX = 36;

/** The output folder in at most 36 characters, keeping its head and its last components. */
export function shortenPath(path: string): string {
  let text = path
    .replace(/^\/Users\/[^/]*/, "~")
    .replace(/^\/home\/[^/]*/, "~")
    .replace(/^[A-Za-z]:\\Users\\[^\\]*/, "~");
  if (text.length <= PATH_MAX) return text;
  const sep = text.includes("\\") ? "\\" : "/";
  const parts = text.split(sep);
  while (parts.length > 3 && text.length > PATH_MAX) {
    parts.splice(1, 1);
    text = [parts[0], "…", ...parts.slice(1)].join(sep);
  }
  if (text.length > PATH_MAX) text = "…" + text.slice(text.length - (PATH_MAX - 1));
  return text;
}

/** "4 × 3 × 2 = 24"; without a total when some section is empty. */
export function countsLine(sectionCounts: number[], combinationCount: number): string {
  const product = sectionCounts.join(" × ");
  return combinationCount > 0 ? `${product} = ${formatCount(combinationCount)}` : product;
}
