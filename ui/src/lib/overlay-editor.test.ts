import { describe, expect, it } from "vitest";
import {
  addLayer,
  addVariant,
  currentVariant,
  deleteLayer,
  deleteVariant,
  dragCoordinate,
  duplicateVariant,
  editorSummary,
  filterFonts,
  fontWeightsLabel,
  initialSelection,
  miniTileWidth,
  parseRecentColors,
  patchLayer,
  pushRecentColor,
  selectedLayer,
  variantsCaption,
} from "./overlay-editor";
import type { SystemFontFamily, TextVariant } from "./types";

function threeVariants(): TextVariant[] {
  let list: TextVariant[] = [];
  for (let i = 0; i < 3; i++) list = addVariant(list).variants;
  return list;
}

describe("variants", () => {
  it("adds the first variant with its default layer selected", () => {
    const { variants, selection } = addVariant([]);
    expect(variants).toHaveLength(1);
    expect(variants[0].name).toBe("Variant 1");
    const layer = selectedLayer(currentVariant(variants, selection), selection);
    expect(layer).toMatchObject({ text: "Your hook goes here", font: "grotesk", weight: 700, align: "center", size: 84 });
  });

  it("duplicates to the end, numbered by the count, with fresh layer ids", () => {
    const list = threeVariants();
    const result = duplicateVariant(list, list[0].id)!;
    expect(result.variants.map((v) => v.name)).toEqual(["Variant 1", "Variant 2", "Variant 3", "Variant 4"]);
    const copy = result.variants[3];
    expect(copy.layers.map((l) => l.text)).toEqual(list[0].layers.map((l) => l.text));
    expect(copy.layers[0].id).not.toBe(list[0].layers[0].id);
    expect(result.selection).toEqual({ variantId: copy.id, layerId: copy.layers[0].id });
  });

  it("selects the new last variant when the current last one is deleted", () => {
    const list = threeVariants();
    const sel = { variantId: list[2].id, layerId: list[2].layers[0].id };
    const result = deleteVariant(list, list[2].id, sel);
    expect(result.selection.variantId).toBe(list[1].id);
    expect(result.selection.layerId).toBe(list[1].layers[0].id);
  });

  it("selects the variant that moves into the deleted one's place", () => {
    const list = threeVariants();
    const result = deleteVariant(list, list[0].id, initialSelection(list));
    expect(result.selection.variantId).toBe(list[1].id);
  });

  it("keeps the selection when another variant is deleted", () => {
    const list = threeVariants();
    const sel = { variantId: list[2].id, layerId: null };
    expect(deleteVariant(list, list[0].id, sel).selection).toBe(sel);
  });

  it("leaves nothing selected when the only variant goes", () => {
    const { variants, selection } = addVariant([]);
    expect(deleteVariant(variants, variants[0].id, selection)).toEqual({
      variants: [],
      selection: { variantId: null, layerId: null },
    });
  });

  it("repeats names after a delete, since numbers come from the count", () => {
    let list = addVariant(addVariant([]).variants).variants;
    list = deleteVariant(list, list[0].id, initialSelection(list)).variants;
    list = addVariant(list).variants;
    expect(list.map((v) => v.name)).toEqual(["Variant 2", "Variant 2"]);
  });
});

describe("layers", () => {
  it("adds a smaller text layer lower down and selects it", () => {
    const start = addVariant([]);
    const result = addLayer(start.variants, start.selection)!;
    const layer = result.variants[0].layers[1];
    expect(layer).toMatchObject({ text: "New text layer", y: 60, size: 56, weight: 500, font: "grotesk" });
    expect(result.selection.layerId).toBe(layer.id);
  });

  it("needs a current variant", () => {
    expect(addLayer([], { variantId: null, layerId: null })).toBeNull();
  });

  it("clears the selection when the selected layer is deleted", () => {
    const { variants, selection } = addVariant([]);
    const result = deleteLayer(variants, selection, selection.layerId!)!;
    expect(result.variants[0].layers).toEqual([]);
    expect(result.selection.layerId).toBeNull();
  });

  it("merges a property edit into the one layer", () => {
    const { variants, selection } = addVariant(addVariant([]).variants);
    const next = patchLayer(variants, selection.variantId!, selection.layerId!, { text: "Sale", box: true });
    expect(next[1].layers[0]).toMatchObject({ text: "Sale", box: true, shadow: true });
    expect(next[0]).toBe(variants[0]);
  });
});

describe("drag coordinates", () => {
  it.each([
    [50, 10.04, 60],
    [50, 60, 98],
    [10, -30, 2],
    [33.3, 0.123, 33.4],
  ])("%f moved by %f → %f", (start, delta, expected) => {
    expect(dragCoordinate(start, delta)).toBe(expected);
  });
});

describe("summaries", () => {
  it.each([
    ["section", 0, "No overlays · clips render as-is", "×1 per clip"],
    ["section", 1, "1 variant → ×1 on every clip", "×1 per clip"],
    ["section", 3, "3 variants → ×3 on every clip", "×3 per clip"],
    ["clip", 0, "No overlays · renders once, as-is", "1 render"],
    ["clip", 1, "1 variant → 1 render", "1 render"],
    ["clip", 2, "2 variants → 2 renders", "2 renders"],
  ] as const)("%s with %i", (kind, n, summary, caption) => {
    expect(editorSummary(kind, n)).toBe(summary);
    expect(variantsCaption(kind, n)).toBe(caption);
  });

  it.each([
    [1920, 1080, 78],
    [1080, 1920, 25],
    [1080, 1080, 44],
    [100, 1000, 24],
  ])("mini tile for %i × %i is %i wide", (w, h, expected) => {
    expect(miniTileWidth(w, h)).toBe(expected);
  });
});

describe("recent colours", () => {
  it.each([
    [null, []],
    ['["ff0000", "#00ff00", "red", 3, " #0000FF "]', ["#FF0000", "#00FF00", "#0000FF"]],
    ['{"a": 1}', []],
    ["not json", []],
    ['["#111111","#222222","#333333","#444444","#555555","#666666"]', ["#111111", "#222222", "#333333", "#444444", "#555555"]],
  ])("reads %j", (raw, expected) => {
    expect(parseRecentColors(raw)).toEqual(expected);
  });

  it("moves a colour to the front and keeps five", () => {
    const list = ["#111111", "#222222", "#333333", "#444444", "#555555"];
    expect(pushRecentColor(list, "#666666")).toEqual(["#666666", "#111111", "#222222", "#333333", "#444444"]);
    expect(pushRecentColor(list, "333333")).toEqual(["#333333", "#111111", "#222222", "#444444", "#555555"]);
    expect(pushRecentColor(list, "nope")).toBeNull();
  });
});

describe("installed fonts", () => {
  const family = (name: string, weights: number[]): SystemFontFamily => ({
    family: name,
    ass_family: name,
    files: [],
    weights,
    scale: 1.2,
  });
  const fonts = [family("Arial", [400, 700]), family("Noto Sans", [400]), family("Odd", [])];

  it.each([
    ["", ["Arial", "Noto Sans", "Odd"]],
    ["  SANS ", ["Noto Sans"]],
    ["zz", []],
  ])("search %j", (q, names) => {
    expect(filterFonts(fonts, q).map((f) => f.family)).toEqual(names);
  });

  it("labels weights", () => {
    expect(fonts.map(fontWeightsLabel)).toEqual(["2 weights", "400", ""]);
  });
});
