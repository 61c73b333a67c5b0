import { afterEach, describe, expect, it, vi } from "vitest";
import {
  alignAnchor,
  boxLineStyle,
  computeStageSize,
  defaultTextLayer,
  duplicateTextVariant,
  firstTextLine,
  layerPreviewStyle,
  makeId,
  newTextLayer,
  newTextVariant,
} from "./overlay";
import type { SystemFontFamily, TextLayer } from "./types";

afterEach(() => vi.restoreAllMocks());

const layer = (patch: Partial<TextLayer> = {}): TextLayer => ({ ...defaultTextLayer, id: "layer_x", ...patch });

const family: SystemFontFamily = {
  family: 'My "Quoted" Sans',
  ass_family: "My Quoted Sans",
  files: ["/usr/share/fonts/q.ttf"],
  weights: [400],
  scale: 1.21,
};

describe("ids", () => {
  it("gives the time and a shared counter in base 36, distinct within one millisecond", () => {
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    const time = (1_700_000_000_000).toString(36);
    const a = makeId("layer");
    const b = makeId("variant");
    const c = makeId("layer");
    for (const [id, prefix] of [
      [a, "layer"],
      [b, "variant"],
      [c, "layer"],
    ]) {
      expect(id.startsWith(`${prefix}_${time}`)).toBe(true);
    }
    const counter = (id: string) => parseInt(id.slice(id.indexOf("_") + 1 + time.length), 36);
    expect(counter(b)).toBe(counter(a) + 1);
    expect(counter(c)).toBe(counter(a) + 2);
    expect(new Set([a, b, c]).size).toBe(3);
  });
});

describe("factories", () => {
  it("makes the default layer with all sixteen fields", () => {
    const l = newTextLayer();
    expect(Object.keys(l)).toHaveLength(16);
    expect(l).toMatchObject({
      text: "Your hook goes here",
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
    });
    expect(l.id).toMatch(/^layer_/);
  });

  it("applies the text and overrides of the editor's Add layer", () => {
    const l = newTextLayer("New text layer", { y: 60, size: 56, weight: 500 });
    expect(l).toMatchObject({ text: "New text layer", y: 60, size: 56, weight: 500, x: 50, font: "grotesk" });
  });

  it("makes a numbered variant with one default layer", () => {
    const v = newTextVariant(3);
    expect(v.id).toMatch(/^variant_/);
    expect(v.name).toBe("Variant 3");
    expect(v.layers).toHaveLength(1);
    expect(v.layers[0].text).toBe("Your hook goes here");
  });

  it("duplicates every layer in order with new ids and equal fields", () => {
    const source = { id: "variant_a", name: "Hook A", layers: [layer({ id: "l1", text: "one" }), layer({ id: "l2", text: "two", font: "system", system_font: family })] };
    const copy = duplicateTextVariant(source, 2);
    expect(copy.name).toBe("Variant 2");
    expect(copy.id).not.toBe(source.id);
    expect(copy.layers.map((l) => l.text)).toEqual(["one", "two"]);
    copy.layers.forEach((l, i) => {
      expect(l.id).not.toBe(source.layers[i].id);
      expect({ ...l, id: "" }).toEqual({ ...source.layers[i], id: "" });
    });
    expect(copy.layers[1].system_font).toEqual(family);
    expect(source.layers.map((l) => l.id)).toEqual(["l1", "l2"]);
  });
});

describe("firstTextLine", () => {
  it.each([
    ["Buy now", "Buy now"],
    ["\n\n   \n  Spring sale  \nsecond", "Spring sale"],
    ["  \n \n\t", ""],
    ["", ""],
    ["first\nsecond", "first"],
  ])("%j gives %j", (text, expected) => {
    expect(firstTextLine(text)).toBe(expected);
  });
});

describe("alignAnchor", () => {
  it.each([
    ["left", "translate(0, -50%)", "0 50%"],
    ["center", "translate(-50%, -50%)", "50% 50%"],
    ["right", "translate(-100%, -50%)", "100% 50%"],
    ["justify", "translate(-50%, -50%)", "50% 50%"],
  ])("%s", (align, translate, origin) => {
    expect(alignAnchor(align)).toEqual({ translate, origin });
  });
});

describe("layerPreviewStyle", () => {
  it("scales a default layer to the stage and anchors it", () => {
    // 960 × 540 stage: k = 0.5, font 42 px.
    expect(layerPreviewStyle(layer({ rotation: -12 }), 960, 540)).toEqual({
      position: "absolute",
      left: "50%",
      top: "22%",
      transform: "translate(-50%, -50%) rotate(-12deg)",
      transformOrigin: "50% 50%",
      fontFamily: "'Overlay Grotesk', 'Space Grotesk', sans-serif",
      fontSize: "42.00px",
      fontWeight: 700,
      lineHeight: 1.43,
      letterSpacing: "-1.00px",
      textAlign: "center",
      color: "#FFFFFF",
      opacity: 1,
      whiteSpace: "pre",
      cursor: "grab",
      userSelect: "none",
      WebkitUserSelect: "none",
      textShadow: "0px 1.26px 5.04px rgba(0, 0, 0, 0.75)",
    });
  });

  it.each([
    ["shadow only", { shadow: true, stroke: false, box: false }, "0px 1.26px 5.04px rgba(0, 0, 0, 0.75)", undefined],
    ["stroke and shadow", { shadow: true, stroke: true, box: false }, "0px 1.26px 5.04px rgba(0, 0, 0, 0.75)", "3.36px #0B0B0C"],
    ["box wins over both", { shadow: true, stroke: true, box: true }, undefined, undefined],
    ["nothing", { shadow: false, stroke: false, box: false }, undefined, undefined],
  ])("effects: %s", (_name, effects, shadow, stroke) => {
    const s = layerPreviewStyle(layer(effects), 960, 540);
    expect(s.textShadow).toBe(shadow);
    expect(s.WebkitTextStroke).toBe(stroke);
    expect(s.paintOrder).toBe(stroke ? "stroke fill" : undefined);
  });

  it.each([
    ["mono", null, "'Overlay Mono', 'JetBrains Mono', monospace", 1.32],
    ["serif", null, "'Overlay Serif', Georgia, serif", 1.49],
    ["sans", null, "'Overlay Sans', Inter, Helvetica, sans-serif", 1.43],
    ["system", null, "'Overlay Grotesk', 'Space Grotesk', sans-serif", 1.43],
    ["system", family, "\"My Quoted Sans\", 'Overlay Grotesk', 'Space Grotesk', sans-serif", 1.21],
    ["grotesk", family, "'Overlay Grotesk', 'Space Grotesk', sans-serif", 1.43],
  ] as const)("font %s with family %j", (font, systemFont, css, line) => {
    const s = layerPreviewStyle(layer({ font, system_font: systemFont }), 1080, 1920);
    expect(s.fontFamily).toBe(css);
    expect(s.lineHeight).toBe(line);
  });

  it("uses the shorter side, the opacity and the alignment of the layer", () => {
    // 9:16 stage 360 × 640: k = 1/3.
    const s = layerPreviewStyle(layer({ size: 90, tracking: 6, opacity: 40, align: "right", x: 90, y: 75 }), 360, 640);
    expect(s).toMatchObject({
      fontSize: "30.00px",
      letterSpacing: "2.00px",
      opacity: 0.4,
      textAlign: "right",
      left: "90%",
      top: "75%",
      transform: "translate(-100%, -50%) rotate(0deg)",
      transformOrigin: "100% 50%",
    });
  });
});

describe("boxLineStyle", () => {
  it.each([
    ["center", 0, { marginTop: "0.00px", marginLeft: "auto", marginRight: "auto" }],
    ["center", 1, { marginTop: "-33.60px", marginLeft: "auto", marginRight: "auto" }],
    ["left", 2, { marginTop: "-33.60px", marginLeft: "0.00px", marginRight: "auto" }],
    ["right", 0, { marginTop: "0.00px", marginLeft: "auto", marginRight: "0.00px" }],
  ] as const)("%s line %i", (align, index, margins) => {
    // 1920 × 1080 stage: k = 1, pad = 84 × 0.2.
    expect(boxLineStyle(layer({ align, box: true }), 1920, 1080, index)).toEqual({
      display: "block",
      width: "fit-content",
      padding: "16.80px",
      background: "rgba(11, 11, 12, 0.72)",
      ...margins,
    });
  });
});

describe("computeStageSize", () => {
  it.each([
    [1000, 800, 16 / 9, { w: 948, h: 533 }],
    [1000, 800, 9 / 16, { w: 360, h: 640 }],
    [2000, 500, 16 / 9, { w: 743, h: 418 }],
    [1200, 2000, 1, { w: 640, h: 640 }],
    [40, 60, 16 / 9, { w: 0, h: 0 }],
    [0, 0, 1, { w: 0, h: 0 }],
    [1000, 800, 0, { w: 0, h: 0 }],
    [1000, 800, Number.NaN, { w: 0, h: 0 }],
  ])("container %i × %i at aspect %d gives %j", (w, h, aspect, expected) => {
    expect(computeStageSize(w, h, aspect)).toEqual(expected);
  });
});
