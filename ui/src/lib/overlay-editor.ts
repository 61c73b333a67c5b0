// Edits of the text-overlay editor as pure functions over a variant list.
// Each returns the complete new list (the editor hands it to the project at
// once) together with the selection that follows the edit.
import { duplicateTextVariant, newTextLayer, newTextVariant } from "./overlay";
import { plural } from "./format";
import type { SystemFontFamily, TextLayer, TextVariant } from "./types";

export interface Selection {
  variantId: string | null;
  layerId: string | null;
}

export interface EditResult {
  variants: TextVariant[];
  selection: Selection;
}

function selectVariant(variant: TextVariant | undefined): Selection {
  return { variantId: variant?.id ?? null, layerId: variant?.layers[0]?.id ?? null };
}

/** At opening: the first variant and its first layer. */
export function initialSelection(variants: TextVariant[]): Selection {
  return selectVariant(variants[0]);
}

/** The selected variant, else the first one. */
export function currentVariant(variants: TextVariant[], selection: Selection): TextVariant | null {
  return variants.find((v) => v.id === selection.variantId) ?? variants[0] ?? null;
}

/** The selected layer of the current variant; no fallback for layers. */
export function selectedLayer(variant: TextVariant | null, selection: Selection): TextLayer | null {
  return variant?.layers.find((l) => l.id === selection.layerId) ?? null;
}

export function addVariant(variants: TextVariant[]): EditResult {
  const variant = newTextVariant(variants.length + 1);
  return { variants: [...variants, variant], selection: selectVariant(variant) };
}

/** The copy goes to the end and is numbered by the count, not after its source. */
export function duplicateVariant(variants: TextVariant[], variantId: string): EditResult | null {
  const source = variants.find((v) => v.id === variantId);
  if (!source) return null;
  const copy = duplicateTextVariant(source, variants.length + 1);
  return { variants: [...variants, copy], selection: selectVariant(copy) };
}

export function deleteVariant(
  variants: TextVariant[],
  variantId: string,
  selection: Selection,
): EditResult {
  const index = variants.findIndex((v) => v.id === variantId);
  if (index < 0) return { variants, selection };
  const wasCurrent = currentVariant(variants, selection)?.id === variantId;
  const next = variants.filter((v) => v.id !== variantId);
  if (!wasCurrent) return { variants: next, selection };
  return { variants: next, selection: selectVariant(next[Math.min(index, next.length - 1)]) };
}

function replaceVariant(variants: TextVariant[], variant: TextVariant): TextVariant[] {
  return variants.map((v) => (v.id === variant.id ? variant : v));
}

export function addLayer(variants: TextVariant[], selection: Selection): EditResult | null {
  const variant = currentVariant(variants, selection);
  if (!variant) return null;
  const layer = newTextLayer("New text layer", { y: 60, size: 56, weight: 500 });
  return {
    variants: replaceVariant(variants, { ...variant, layers: [...variant.layers, layer] }),
    selection: { variantId: variant.id, layerId: layer.id },
  };
}

export function deleteLayer(variants: TextVariant[], selection: Selection, layerId: string): EditResult | null {
  const variant = currentVariant(variants, selection);
  if (!variant) return null;
  return {
    variants: replaceVariant(variants, { ...variant, layers: variant.layers.filter((l) => l.id !== layerId) }),
    selection: selection.layerId === layerId ? { ...selection, layerId: null } : selection,
  };
}

/** Merges changed fields into one layer of one variant. */
export function patchLayer(
  variants: TextVariant[],
  variantId: string,
  layerId: string,
  patch: Partial<TextLayer>,
): TextVariant[] {
  return variants.map((v) =>
    v.id !== variantId
      ? v
      : { ...v, layers: v.layers.map((l) => (l.id === layerId ? { ...l, ...patch } : l)) },
  );
}

/** A dragged coordinate in percent: kept inside 2..98 and on a 0.1 grid. */
export function dragCoordinate(start: number, deltaPercent: number): number {
  const v = Math.min(98, Math.max(2, start + deltaPercent));
  return Math.round(v * 10) / 10;
}

export type SubjectKind = "clip" | "section";

/** The top bar's summary of what the variants multiply. */
export function editorSummary(kind: SubjectKind, n: number): string {
  const r = Math.max(1, n);
  if (kind === "section") {
    return n === 0 ? "No overlays · clips render as-is" : `${n} variant${plural(n)} → ×${r} on every clip`;
  }
  return n === 0 ? "No overlays · renders once, as-is" : `${n} variant${plural(n)} → ${r} render${plural(r)}`;
}

export function variantsCaption(kind: SubjectKind, n: number): string {
  const r = Math.max(1, n);
  return kind === "section" ? `×${r} per clip` : `${r} render${plural(r)}`;
}

/** Width of a variant's mini tile: 44 px high at the target's aspect, kept within 24..78. */
export function miniTileWidth(targetWidth: number, targetHeight: number): number {
  return Math.max(24, Math.min(78, Math.round((44 * targetWidth) / targetHeight)));
}

/** Height of a layer's bar in the mini tile, in percent. */
export function miniBarTop(y: number): number {
  return Math.min(88, Math.max(6, y));
}

// ---- recent colours ----

export const RECENT_COLORS_KEY = "morvale.recentColors";
export const RECENT_COLORS_MAX = 5;

/** "#" and six upper-case hex digits, or null for anything else. */
export function normalizeColor(value: string): string | null {
  const m = /^#?([0-9a-fA-F]{6})$/.exec(value.trim());
  return m ? `#${m[1].toUpperCase()}` : null;
}

/** The stored list; anything unreadable gives an empty list. */
export function parseRecentColors(raw: string | null): string[] {
  try {
    const value: unknown = JSON.parse(raw ?? "[]");
    if (!Array.isArray(value)) return [];
    const out: string[] = [];
    for (const entry of value) {
      if (out.length >= RECENT_COLORS_MAX) break;
      if (typeof entry !== "string") continue;
      const color = normalizeColor(entry);
      if (color) out.push(color);
    }
    return out;
  } catch {
    return [];
  }
}

/** The colour moves to the front; the list keeps the newest five. */
export function pushRecentColor(list: string[], value: string): string[] | null {
  const color = normalizeColor(value);
  if (!color) return null;
  return [color, ...list.filter((c) => c !== color)].slice(0, RECENT_COLORS_MAX);
}

// ---- installed fonts ----

export function filterFonts(fonts: SystemFontFamily[], query: string): SystemFontFamily[] {
  const q = query.trim().toLowerCase();
  return q === "" ? fonts : fonts.filter((f) => f.family.toLowerCase().includes(q));
}

/** "{n} weights" for a family of several weights, its one weight, or nothing. */
export function fontWeightsLabel(family: SystemFontFamily): string {
  if (family.weights.length > 1) return `${family.weights.length} weights`;
  return family.weights.length === 1 ? String(family.weights[0]) : "";
}

/** A family name as a CSS font family, quotes removed so the name cannot break out. */
export function quotedFamily(family: string): string {
  return `"${family.replace(/"/g, "")}"`;
}
