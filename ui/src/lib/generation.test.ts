import { describe, expect, it } from "vitest";
import {
  buildGenerateConfig,
  buildPreGenerationRecords,
  canGenerate,
  enumerateCombinations,
  expandNamingPattern,
  replaceQuestionText,
  sanitizeVariantName,
  sectionChoices,
  type Combination,
} from "./generation";
import type { Clip, Section, TextVariant } from "./types";
import { settingsWith } from "@/test/settings";

const settings = settingsWith();

function variant(name: string): TextVariant {
  return { id: `variant_${name}`, name, layers: [] };
}

function clip(name: string, extra: Partial<Clip> = {}): Clip {
  return { id: `clip_${name}`, path: `/videos/${name}`, display_name: name, ...extra };
}

function section(name: string, clips: Clip[], text_variants?: TextVariant[]): Section {
  return { id: `section_${name}`, name, clips, ...(text_variants ? { text_variants } : {}) };
}

const triple = (c: Combination) => c.map((p) => p.clipIndex);

describe("enumerateCombinations", () => {
  it("varies the last section fastest", () => {
    const sections = [
      section("A", [clip("a1.mp4"), clip("a2.mp4")]),
      section("B", [clip("b1.mp4"), clip("b2.mp4")]),
      section("C", [clip("c1.mp4"), clip("c2.mp4"), clip("c3.mp4")]),
    ];
    const combos = enumerateCombinations(sections);
    expect(combos).toHaveLength(12);
    expect(triple(combos[0])).toEqual([0, 0, 0]);
    expect(triple(combos[1])).toEqual([0, 0, 1]);
    expect(triple(combos[3])).toEqual([0, 1, 0]);
    expect(triple(combos[11])).toEqual([1, 1, 2]);
  });

  it("nests section variant outermost and clip variant innermost", () => {
    const s = section(
      "Hook",
      [clip("a.mp4", { text_variants: [variant("x"), variant("y"), variant("z")] }), clip("b.mp4")],
      [variant("S1"), variant("S2")],
    );
    expect(sectionChoices(s).map((p) => [p.sectionVariantIndex, p.clipIndex, p.clipVariantIndex])).toEqual([
      [0, 0, 0],
      [0, 0, 1],
      [0, 0, 2],
      [0, 1, null],
      [1, 0, 0],
      [1, 0, 1],
      [1, 0, 2],
      [1, 1, null],
    ]);
  });

  it.each([
    ["no sections", []],
    ["an empty section", [section("A", [clip("a.mp4")]), section("B", [])]],
  ])("gives nothing for %s", (_label, sections) => {
    expect(enumerateCombinations(sections as Section[])).toEqual([]);
  });
});

describe("sanitizeVariantName", () => {
  it.each([
    ["Bold!", "Bold"],
    ["!!!", "Variant"],
    ["", "Variant"],
    ["Big Sale_2-x", "BigSale_2-x"],
    ["Ünïcode", "ncode"],
  ])("%j → %j", (input, expected) => {
    expect(sanitizeVariantName(input)).toBe(expected);
  });
});

describe("expandNamingPattern", () => {
  const sections = [
    section("Hook", [clip("hook-1.mp4")]),
    section("CTA", [clip("cta 2.final.mov", { text_variants: [variant("Bold!")] })], [variant("Wide")]),
  ];
  const combo: Combination = [
    { clipIndex: 0, clipVariantIndex: null, sectionVariantIndex: null },
    { clipIndex: 0, clipVariantIndex: 0, sectionVariantIndex: 0 },
  ];
  const raw: Combination = [
    { clipIndex: 0, clipVariantIndex: null, sectionVariantIndex: null },
  ];

  it.each([
    ["ad_{index}.mp4", combo, 11, "ad_0012.mp4"],
    ["ad_{index}.mp4", combo, 9999, "ad_10000.mp4"],
    ["{index}_{index}", combo, 0, "0001_{index}.mp4"],
    ["spring_{index}", combo, 4, "spring_0005.mp4"],
    ["{sections}.mp4", combo, 0, "Hook-hook-1_CTA-cta 2.final-Bold-Wide.mp4"],
    ["{variant}_{index}.mov", combo, 2, "Bold_Wide_0003.mov"],
    ["{variant}.mp4", raw, 0, "raw.mp4"],
    ["Summer v1.2 {index}", combo, 0, "Summer v1.2 0001.mp4"],
    ["v1.2/ad_{index}", combo, 0, "v1.2/ad_0001.mp4"],
    ["ad_{index}.MKV", combo, 0, "ad_0001.MKV"],
    ["ad.mov/{index}", combo, 0, "ad.mov/0001.mp4"],
  ])("%j at position %#", (pattern, combination, index, expected) => {
    expect(expandNamingPattern(pattern, combination, index, sections)).toBe(expected);
  });

  it("inserts names with dollar signs verbatim", () => {
    const s = [section("$&Deal", [clip("a$1.mp4")])];
    expect(expandNamingPattern("{sections}.mp4", raw, 0, s)).toBe("$&Deal-a$1.mp4");
  });
});

describe("buildPreGenerationRecords", () => {
  const sections = [
    section("Hook", [clip("hook-1.mp4")]),
    section("CTA", [clip("cta 2.final.mov", { text_variants: [variant("Bold!")] })]),
  ];

  it("names files in named mode from sections and keeps raw variant names", () => {
    const records = buildPreGenerationRecords(sections, {
      ...settings,
      naming_mode: "named",
      naming_pattern: "ignored.mp4",
      output_dir: "/out",
    });
    expect(records).toEqual([
      {
        filename: "Hook-hook-1_CTA-cta 2.final-Bold.mp4",
        filepath: "/out/Hook-hook-1_CTA-cta 2.final-Bold.mp4",
        sections: [
          {
            section_name: "Hook",
            clip_display_name: "hook-1.mp4",
            clip_path: "/videos/hook-1.mp4",
            variant_name: null,
            section_variant_name: null,
          },
          {
            section_name: "CTA",
            clip_display_name: "cta 2.final.mov",
            clip_path: "/videos/cta 2.final.mov",
            variant_name: "Bold!",
            section_variant_name: null,
          },
        ],
        total_duration_sec: null,
        generated_at: null,
      },
    ]);
  });

  it("uses the bare file name without an output folder", () => {
    const records = buildPreGenerationRecords(sections, settings);
    expect(records.map((r) => [r.filename, r.filepath])).toEqual([["ad_0001.mp4", "ad_0001.mp4"]]);
  });

  it("is empty when a section has no clips", () => {
    expect(buildPreGenerationRecords([...sections, section("Empty", [])], settings)).toEqual([]);
  });

  const clips = (n: number) => Array.from({ length: n }, (_, i) => clip(`c${i}.mp4`));
  it("lists no project above the run's limit", () => {
    expect(buildPreGenerationRecords([section("A", clips(11)), section("B", clips(9_091))], settings)).toEqual([]);
    // 300 clips in 4 sections: 31,640,625 combinations, never listed.
    const board = ["A", "B", "C", "D"].map((name) => section(name, clips(75)));
    expect(buildPreGenerationRecords(board, settings)).toEqual([]);
  });
});

describe("buildGenerateConfig", () => {
  it("sends only the back-end's clip fields and fills absent variant lists", () => {
    const sections = [
      section("Hook", [
        clip("a.mp4", {
          info: { path: "/videos/a.mp4", duration_secs: 3, width: 1, height: 1, fps: 30, codec: "h264", has_audio: true },
          thumbnail: "/tmp/morvale_thumbnails/clip_a.jpg",
          trim_end_secs: 2.5,
        }),
      ]),
    ];
    const config = buildGenerateConfig(sections, { ...settings, output_dir: "/out", thumbnail_path: "/p.png" });
    expect(config).toEqual({
      sections: [
        {
          id: "section_Hook",
          name: "Hook",
          clips: [{ path: "/videos/a.mp4", display_name: "a.mp4", trim_end_secs: 2.5, text_variants: [] }],
          text_variants: [],
        },
      ],
      output_dir: "/out",
      naming_pattern: "ad_{index}.mp4",
      target_width: 1920,
      target_height: 1080,
      scale_mode: "fit",
      thumbnail_path: "/p.png",
      audio_settings: null,
    });
    expect(config).not.toHaveProperty("naming_mode");
    expect(config.sections[0].clips[0]).not.toHaveProperty("trim_start_secs");
  });

  it("sends the sections pattern in named mode", () => {
    expect(buildGenerateConfig([], { ...settings, naming_mode: "named" }).naming_pattern).toBe("{sections}.mp4");
  });
});

describe("canGenerate", () => {
  it.each([
    [0, "template", "ad_{index}.mp4", false],
    [3, "template", "ad_{index}.mp4", true],
    [3, "template", "ad.mp4", false],
    [3, "named", "ad.mp4", true],
    [0, "named", "ad.mp4", false],
    [100_000, "named", "ad.mp4", true],
    [100_001, "named", "ad.mp4", false],
    [31_640_625, "template", "ad_{index}.mp4", false],
  ] as const)("count %i, %s mode, %j → %j", (count, mode, pattern, expected) => {
    expect(canGenerate(count, { ...settings, naming_mode: mode, naming_pattern: pattern })).toBe(expected);
  });
});

describe("replaceQuestionText", () => {
  it.each([
    [3, "/home/u/Camera", "3 files in /home/u/Camera will be replaced"],
    [1, "/home/u/Camera", "1 file in /home/u/Camera will be replaced"],
    [1234, "/media/u/USB STICK/ads", "1,234 files in /media/u/USB STICK/ads will be replaced"],
  ])("%i in %s", (count, folder, text) => {
    expect(replaceQuestionText(count, folder)).toBe(text);
  });
});
