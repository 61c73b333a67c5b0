// Text-overlay model: the choices the editor offers, the factories for new layers and variants,
// and the style of a layer on the editor's stage. The numbers mirror the renderer's overlay
// scripts, so a layer placed on the stage lands at the same place and size in the video.
import type { CSSProperties } from "react";
import type { OverlayAlign, OverlayFont, TextLayer, TextVariant } from "./types";

/** Layer sizes are pixels of a frame whose shorter side is this long. */
export const overlayReferenceSize = 1080;

export interface OverlayFontOption {
  id: Exclude<OverlayFont, "system">;
  label: string;
  css: string;
  line: number;
}

export const overlayFonts: readonly OverlayFontOption[] = [
  { id: "grotesk", label: "Grotesk", css: "'Overlay Grotesk', 'Space Grotesk', sans-serif", line: 1.43 },
  { id: "mono", label: "Mono", css: "'Overlay Mono', 'JetBrains Mono', monospace", line: 1.32 },
  { id: "serif", label: "Serif", css: "'Overlay Serif', Georgia, serif", line: 1.49 },
  { id: "sans", label: "Sans", css: "'Overlay Sans', Inter, Helvetica, sans-serif", line: 1.43 },
];

export const overlayWeights: readonly { value: number; label: string }[] = [
  { value: 400, label: "Regular" },
  { value: 500, label: "Medium" },
  { value: 700, label: "Bold" },
];

export const overlayAligns: readonly OverlayAlign[] = ["left", "center", "right"];

export const colorSwatches: readonly string[] = [
  "#FFFFFF",
  "#0B0B0C",
  "#E87B35",
  "#F87171",
  "#4ADE80",
  "#6366F1",
];

export interface SliderRange {
  key: "size" | "rotation" | "opacity" | "tracking";
  label: string;
  unit: string;
  min: number;
  max: number;
  step: number;
}

export const sliderRanges: readonly SliderRange[] = [
  { key: "size", label: "Size", unit: "px", min: 24, max: 220, step: 2 },
  { key: "rotation", label: "Rotation", unit: "°", min: -45, max: 45, step: 1 },
  { key: "opacity", label: "Opacity", unit: "%", min: 10, max: 100, step: 1 },
  { key: "tracking", label: "Letter spacing", unit: "px", min: -8, max: 20, step: 1 },
];

// Effect proportions, as multiples of the layer's font size on the stage.
export const STROKE_RATIO = 0.04;
export const BOX_RATIO = 0.2;
export const SHADOW_OFFSET_RATIO = 0.03;
export const SHADOW_BLUR_RATIO = 0.12;
export const SHADOW_ALPHA = 0.75;
export const BOX_COLOR = "rgba(11, 11, 12, 0.72)";
export const STROKE_COLOR = "#0B0B0C";

export const DEFAULT_LAYER_TEXT = "Your hook goes here";

export const defaultTextLayer: Readonly<Omit<TextLayer, "id">> = {
  text: DEFAULT_LAYER_TEXT,
  font: "grotesk",
  weight: 700,
  align: "center",
  size: 84,
  x: 50,
  y: 22,
  rotation: 0,
  color: "#FFFFFF",
  opacity: 100,
  tracking: -2,
  shadow: true,
  stroke: false,
  box: false,
  system_font: null,
};

// Shared by layer and variant ids and advanced before each use, so two ids made in the same
// millisecond still differ.
let idCounter = 0;

export function makeId(prefix: "layer" | "variant" | (string & {})): string {
  idCounter += 1;
  return `${prefix}_${Date.now().toString(36)}${idCounter.toString(36)}`;
}

export function newTextLayer(text: string = DEFAULT_LAYER_TEXT, overrides: Partial<TextLayer> = {}): TextLayer {
  return { ...defaultTextLayer, id: makeId("layer"), text, ...overrides };
}

export function newTextVariant(n: number): TextVariant {
  return { id: makeId("variant"), name: `Variant ${n}`, layers: [newTextLayer()] };
}

export function duplicateTextVariant(variant: TextVariant, n: number): TextVariant {
  return {
    id: makeId("variant"),
    name: `Variant ${n}`,
    layers: variant.layers.map((layer) => ({ ...layer, id: makeId("layer") })),
  };
}

/** The first line with visible characters, trimmed; "" when there is none. */
export function firstTextLine(text: string): string {
  for (const line of text.split("\n")) {
    const trimmed = line.trim();
    if (trimmed) return trimmed;
  }
  return "";
}

/** Makes (x, y) the vertical middle of the block's left edge, centre or right edge. */
export function alignAnchor(align: OverlayAlign | string): { translate: string; origin: string } {
  switch (align) {
    case "left":
      return { translate: "translate(0, -50%)", origin: "0 50%" };
    case "right":
      return { translate: "translate(-100%, -50%)", origin: "100% 50%" };
    default:
      return { translate: "translate(-50%, -50%)", origin: "50% 50%" };
  }
}

function px(n: number): string {
  return `${n.toFixed(2)}px`;
}

function sizeScale(stageWidth: number, stageHeight: number): number {
  return Math.min(stageWidth, stageHeight) / overlayReferenceSize;
}

/** Font stack and line factor of a layer; "system" without a family falls back to grotesk. */
export function layerFont(layer: Pick<TextLayer, "font" | "system_font">): { css: string; line: number } {
  const grotesk = overlayFonts[0];
  if (layer.font === "system") {
    if (!layer.system_font) return grotesk;
    const family = layer.system_font.family.replace(/"/g, "");
    return { css: `"${family}", ${grotesk.css}`, line: layer.system_font.scale };
  }
  return overlayFonts.find((f) => f.id === layer.font) ?? grotesk;
}

export function layerPreviewStyle(layer: TextLayer, stageWidth: number, stageHeight: number): CSSProperties {
  const k = sizeScale(stageWidth, stageHeight);
  const fontPx = layer.size * k;
  const font = layerFont(layer);
  const strokeWidth = layer.stroke && !layer.box ? 2 * STROKE_RATIO * fontPx : 0;
  const anchor = alignAnchor(layer.align);
  const style: CSSProperties = {
    position: "absolute",
    left: `${layer.x}%`,
    top: `${layer.y}%`,
    transform: `${anchor.translate} rotate(${layer.rotation}deg)`,
    transformOrigin: anchor.origin,
    fontFamily: font.css,
    fontSize: px(fontPx),
    fontWeight: layer.weight,
    lineHeight: font.line,
    letterSpacing: px(layer.tracking * k),
    textAlign: layer.align,
    color: layer.color,
    opacity: layer.opacity / 100,
    whiteSpace: "pre",
    cursor: "grab",
    userSelect: "none",
    WebkitUserSelect: "none",
  };
  if (layer.shadow && !layer.box) {
    style.textShadow = `0px ${px(fontPx * SHADOW_OFFSET_RATIO)} ${px(fontPx * SHADOW_BLUR_RATIO)} rgba(0, 0, 0, ${SHADOW_ALPHA})`;
  }
  if (strokeWidth > 0) {
    // The stroke is centred on the outline and painted under the fill, so half of it
    // (0.04 × size) shows outside the glyphs, as the renderer's outline does.
    style.WebkitTextStroke = `${px(strokeWidth)} ${STROKE_COLOR}`;
    style.paintOrder = "stroke fill";
  }
  return style;
}

/** One line of a boxed layer: its own box, overlapping the one above so the line pitch stays. */
export function boxLineStyle(
  layer: TextLayer,
  stageWidth: number,
  stageHeight: number,
  index: number,
): CSSProperties {
  const pad = layer.size * sizeScale(stageWidth, stageHeight) * BOX_RATIO;
  return {
    display: "block",
    width: "fit-content",
    padding: px(pad),
    background: BOX_COLOR,
    marginTop: index === 0 ? px(0) : px(-2 * pad),
    marginLeft: layer.align === "left" ? px(0) : "auto",
    marginRight: layer.align === "right" ? px(0) : "auto",
  };
}

// Room around the stage inside its container: 26 px inner spacing on each side, and a
// caption line of 30 px under the stage.
const STAGE_MARGIN = 52;
const STAGE_CAPTION = 30;
const STAGE_MAX_HEIGHT = 640;

/** The largest stage of the given aspect (width / height) that fits the container. */
export function computeStageSize(
  containerWidth: number,
  containerHeight: number,
  aspect: number,
): { w: number; h: number } {
  if (!Number.isFinite(aspect) || aspect <= 0) return { w: 0, h: 0 };
  const aw = Math.max(0, containerWidth - STAGE_MARGIN);
  const ah = Math.max(0, containerHeight - STAGE_MARGIN - STAGE_CAPTION);
  let h = Math.min(ah, STAGE_MAX_HEIGHT);
  let w = h * aspect;
  if (w > aw) {
    w = aw;
    h = w / aspect;
  }
  return { w: Math.round(w), h: Math.round(h) };
}
