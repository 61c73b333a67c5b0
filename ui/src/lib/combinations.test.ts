import { describe, expect, it } from "vitest";
import { countCombinations, countSectionRenders } from "./combinations";
import type { Clip, Section, TextVariant } from "./types";

const variants = (n: number): TextVariant[] =>
  Array.from({ length: n }, (_, i) => ({ id: `v${i}`, name: `Variant ${i + 1}`, layers: [] }));
const clip = (clipVariants?: number): Clip => ({
  id: "c",
  path: "/v/c.mp4",
  display_name: "c.mp4",
  ...(clipVariants === undefined ? {} : { text_variants: variants(clipVariants) }),
});
const section = (clips: Clip[], sectionVariants?: number): Section => ({
  id: "s",
  name: "S",
  clips,
  ...(sectionVariants === undefined ? {} : { text_variants: variants(sectionVariants) }),
});

describe("countSectionRenders", () => {
  it.each([
    ["no clips", section([]), 0],
    ["two clips without variant lists", section([clip(), clip()]), 2],
    ["empty variant lists count as one pick", section([clip(0), clip(0)], 0), 2],
    ["a clip with 3 variants counts as 3 clips", section([clip(3), clip()]), 4],
    ["2 section variants double the count", section([clip(), clip(), clip()], 2), 6],
    ["both kinds multiply", section([clip(2), clip(1)], 3), 9],
  ])("%s", (_name, s, expected) => {
    expect(countSectionRenders(s)).toBe(expected);
  });
});

describe("countCombinations", () => {
  it.each([
    ["no section", [], 0],
    ["2 and 3 clips", [section([clip(), clip()]), section([clip(), clip(), clip()])], 6],
    ["one empty section", [section([clip(), clip()]), section([]), section([clip()])], 0],
    ["4 × 3 × 2", [section([clip(2), clip(2)]), section([clip(), clip(), clip()]), section([clip()], 2)], 24],
    ["a lone section", [section([clip(5)])], 5],
  ])("%s", (_name, sections, expected) => {
    expect(countCombinations(sections)).toBe(expected);
  });
});
