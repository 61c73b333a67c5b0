import { describe, expect, it } from "vitest";
import {
  DEFAULT_SETTINGS,
  completeSettings,
  displayNameFor,
  normaliseProjectDocument,
  patchClip,
  isInFolder,
  thumbnailFileName,
  thumbnailPathFor,
  updateClipsIn,
} from "./project";
import type { Section } from "./types";

describe("displayNameFor", () => {
  it.each([
    ["C:\\Videos\\Spring\\hook.mp4", "hook.mp4"],
    ["/home/ana/Videos/Spring/hook.mp4", "hook.mp4"],
    ["C:/Videos/mixed\\hook.mp4", "hook.mp4"],
    ["hook.mp4", "hook.mp4"],
    ["/home/ana/Videos/", "/home/ana/Videos/"],
    ["", ""],
  ])("%j gives %j", (path, name) => {
    expect(displayNameFor(path)).toBe(name);
  });
});

describe("thumbnailPathFor", () => {
  it.each([
    ["/home/ana/.cache/com.tallowick.morvale/thumbnails", "/home/ana/.cache/com.tallowick.morvale/thumbnails/clip_1_2.jpg"],
    ["/srv/cache/thumbnails/", "/srv/cache/thumbnails/clip_1_2.jpg"],
  ])("puts the clip's JPEG in the folder %s", (folder, path) => {
    expect(thumbnailPathFor(folder, "clip_1_2")).toBe(path);
  });
});

describe("thumbnailFileName", () => {
  it.each([
    // The page's own ids keep the names their thumbnails already have.
    ["clip_1_2", "clip_1_2.jpg"],
    ["clip_1734000000000_12", "clip_1734000000000_12.jpg"],
    ["demo_clip_1734000000000_3", "demo_clip_1734000000000_3.jpg"],
    ["Hand-made_ID-9", "Hand-made_ID-9.jpg"],
    ["x".repeat(128), `${"x".repeat(128)}.jpg`],
    // Anything else is named by its hash (FNV-1a of the UTF-8 bytes), the same on every load.
    ["a.b", "id.e61d99190466522c.jpg"],
    ["../../x", "id.0e455557190c67fd.jpg"],
    ["clip_1_2/../evil", "id.d792ea7ddc4b00f2.jpg"],
    ["é", "id.0ac21707b7181e01.jpg"],
  ])("%j is stored as %j", (id, name) => {
    expect(thumbnailFileName(id)).toBe(name);
  });

  it.each([
    "../../../../../../../../../tmp/base/pwned/new/folder/evil",
    "../../../../../../../../../tmp/base/victim-photo",
    "..",
    ".",
    "",
    "a/b",
    "a\\b",
    "/abs",
    "clip_1\u0000",
    "x".repeat(129),
    "id.e61d99190466522c",
  ])("%j gets a name of its own directly in the folder", (id) => {
    const folder = "/home/ana/.cache/com.tallowick.morvale/thumbnails";
    const path = thumbnailPathFor(folder, id);
    expect(path.startsWith(`${folder}/`)).toBe(true);
    expect(path.slice(folder.length + 1)).toMatch(/^id\.[0-9a-f]{16}\.jpg$/);
  });

  it("gives different ids different names", () => {
    const ids = ["../a", "../b", "a.b", "a.c", "x".repeat(129), "x".repeat(130)];
    expect(new Set(ids.map(thumbnailFileName)).size).toBe(ids.length);
  });
});

describe("isInFolder", () => {
  const folder = "/home/ana/.cache/com.tallowick.morvale/thumbnails";
  it.each([
    [`${folder}/clip_1.jpg`, true],
    [`${folder}/sub/clip_1.jpg`, true],
    [`${folder}/`, true],
    [folder, false],
    [`${folder}-other/clip_1.jpg`, false],
    [`${folder}/../../secret.jpg`, false],
    ["/tmp/morvale_thumbnails/clip_1.jpg", false],
    ["", false],
  ])("%s: %s", (path, inside) => {
    expect(isInFolder(path, folder)).toBe(inside);
    expect(isInFolder(path, `${folder}/`)).toBe(inside);
  });
  it("holds nothing in an unnamed folder", () => {
    expect(isInFolder("/a.jpg", "")).toBe(false);
  });
});

describe("DEFAULT_SETTINGS", () => {
  // Every other test starts from these (see test/settings.ts), so they are stated here once.
  it.each([
    ["output_dir", ""],
    ["naming_pattern", "ad_{index}.mp4"],
    ["naming_mode", "template"],
    ["target_width", 1920],
    ["target_height", 1080],
    ["scale_mode", "fit"],
    ["thumbnail_path", null],
    ["audio_settings", null],
  ] as const)("a new project's %s is %j", (field, value) => {
    expect(DEFAULT_SETTINGS[field]).toBe(value);
  });

  it("holds no other field", () => {
    expect(Object.keys(DEFAULT_SETTINGS)).toHaveLength(8);
  });
});

describe("completeSettings", () => {
  const full = {
    output_dir: "/out",
    naming_pattern: "v_{index}.mp4",
    naming_mode: "named",
    target_width: 1080,
    target_height: 1920,
    scale_mode: "cover",
    thumbnail_path: "/p.jpg",
    audio_settings: { music_path: null, music_volume: 50, original_volume: 100, fade_out: true, music_behavior: "loop" },
  };
  it.each([
    ["a full set is kept", full, full],
    ["no settings at all", undefined, DEFAULT_SETTINGS],
    ["settings that are not an object", "wide", DEFAULT_SETTINGS],
    [
      "the three late fields missing",
      { output_dir: "/out", naming_pattern: "x_{index}.mp4", target_width: 720, target_height: 1280, thumbnail_path: null },
      { ...DEFAULT_SETTINGS, output_dir: "/out", naming_pattern: "x_{index}.mp4", target_width: 720, target_height: 1280 },
    ],
    [
      "fields the page relies on missing or unusable",
      { naming_mode: "fancy", target_width: 12.5, target_height: -1, scale_mode: null, output_dir: 3, audio_settings: "none" },
      DEFAULT_SETTINGS,
    ],
    ["unknown fields stay", { ...full, extra: 1 }, { ...full, extra: 1 }],
  ])("%s", (_name, stored, expected) => {
    expect(completeSettings(stored)).toEqual(expected);
  });
});

describe("normaliseProjectDocument", () => {
  it("gives fresh ids where they are missing, empty or repeated, and empty variant lists", () => {
    const result = normaliseProjectDocument({
      name: "Spring",
      sections: [
        { name: "Hook", clips: [{ path: "/v/a.mp4", display_name: "a.mp4", trim_start_secs: 1.5 }, { id: "", path: "/v/b.mp4", display_name: "b.mp4" }] },
        { id: "", name: "Body", clips: [{ id: "clip_9_9", path: "/v/c.mp4", display_name: "c.mp4", text_variants: [{ id: "v", name: "V", layers: [] }] }] },
        { id: "section_7_7", name: "CTA", text_variants: [], clips: [{ id: "clip_9_9", path: "/v/d.mp4", display_name: "d.mp4" }] },
        { id: "section_7_7", name: "Dup", clips: [] },
      ],
      settings: DEFAULT_SETTINGS,
    });
    if (!result.ok) throw new Error(result.error);
    const { sections } = result.project;
    const sectionIds = sections.map((s) => s.id);
    const clipIds = sections.flatMap((s) => s.clips.map((c) => c.id));
    expect(sectionIds[0]).toMatch(/^section_\d+_\d+$/);
    expect(sectionIds[1]).toMatch(/^section_\d+_\d+$/);
    expect(sectionIds[2]).toBe("section_7_7");
    expect(sectionIds[3]).not.toBe("section_7_7");
    expect(clipIds[0]).toMatch(/^clip_\d+_\d+$/);
    expect(clipIds[2]).toBe("clip_9_9");
    expect(clipIds[3]).not.toBe("clip_9_9");
    expect(new Set([...sectionIds, ...clipIds]).size).toBe(8);
    expect(sections.map((s) => s.text_variants)).toEqual([[], [], [], []]);
    expect(sections[0].clips[0]).toMatchObject({ path: "/v/a.mp4", trim_start_secs: 1.5, text_variants: [] });
    expect(sections[1].clips[0].text_variants).toEqual([{ id: "v", name: "V", layers: [] }]);
    expect(result.project.name).toBe("Spring");
  });

  it.each([
    ["a document without sections or name", {}, { name: "Untitled Project", sections: [] }],
    ["sections given as null", { name: "P", sections: null }, { name: "P", sections: [] }],
  ])("opens %s", (_name, doc, expected) => {
    const result = normaliseProjectDocument(doc);
    expect(result).toEqual({ ok: true, project: { ...expected, settings: DEFAULT_SETTINGS } });
  });

  it("fills in a section without clips and a clip without a display name", () => {
    const result = normaliseProjectDocument({ sections: [{ id: "section_1_1" }, { id: "section_1_2", name: "B", clips: [{ id: "clip_1_1", path: "C:\\v\\x.mov" }] }] });
    if (!result.ok) throw new Error(result.error);
    expect(result.project.sections[0]).toEqual({ id: "section_1_1", name: "Section 1", clips: [], text_variants: [] });
    expect(result.project.sections[1].clips[0].display_name).toBe("x.mov");
  });

  it.each([
    [[], "Project file is not a JSON object"],
    [null, "Project file is not a JSON object"],
    [{ sections: "Hook" }, "The project file is damaged: its sections are not a list."],
    [{ sections: [3] }, "The project file is damaged: section 1 is not an object."],
    [{ sections: [{ name: "Hook", clips: {} }] }, 'The project file is damaged: the clips of section "Hook" are not a list.'],
    [{ sections: [{ name: "Hook", clips: [], text_variants: 2 }] }, 'The project file is damaged: the text variants of section "Hook" are not a list.'],
    [{ sections: [{ name: "Hook", clips: [{ display_name: "a" }] }] }, 'The project file is damaged: clip 1 of section "Hook" has no file path.'],
    [{ sections: [{ name: "Hook", clips: [{ path: "/a", text_variants: "x" }] }] }, 'The project file is damaged: the text variants of clip 1 of section "Hook" are not a list.'],
  ])("refuses %j", (doc, error) => {
    expect(normaliseProjectDocument(doc)).toEqual({ ok: false, error });
  });
});

describe("patchClip", () => {
  it("sets given fields and removes fields patched to nothing", () => {
    const clip = { id: "c", path: "/a", display_name: "a", thumbnail: "/t.jpg", trim_start_secs: 2 };
    expect(patchClip(clip, { thumbnail: undefined, trim_end_secs: 4 })).toEqual({
      id: "c",
      path: "/a",
      display_name: "a",
      trim_start_secs: 2,
      trim_end_secs: 4,
    });
    expect("thumbnail" in patchClip(clip, { thumbnail: undefined })).toBe(false);
  });
});

describe("updateClipsIn", () => {
  const clip = (id: string) => ({ id, path: `/${id}.mp4`, display_name: `${id}.mp4` });
  const board = (): Section[] => [
    { id: "s1", name: "Hook", clips: [clip("a"), clip("b")] },
    { id: "s2", name: "Body", clips: [clip("c")] },
    { id: "s3", name: "CTA", clips: [clip("d")] },
  ];
  it.each([
    // patches by clip id, the sections that change, the thumbnails after
    [{ a: { thumbnail: "/a.jpg" }, d: { thumbnail: "/d.jpg" } }, ["s1", "s3"], ["/a.jpg", undefined, undefined, "/d.jpg"]],
    [{ b: { thumbnail: "/b.jpg" }, a: { thumbnail: "/a.jpg" } }, ["s1"], ["/a.jpg", "/b.jpg", undefined, undefined]],
    [{ gone: { thumbnail: "/x.jpg" } }, [], [undefined, undefined, undefined, undefined]],
    [{}, [], [undefined, undefined, undefined, undefined]],
  ] as const)("patches %j in one pass, changing %j", (patches, changed, thumbnails) => {
    const before = board();
    const after = updateClipsIn(before, new Map(Object.entries(patches)));
    if (changed.length === 0) expect(after).toBe(before);
    expect(after.filter((s, i) => s !== before[i]).map((s) => s.id)).toEqual(changed);
    expect(after.flatMap((s) => s.clips.map((c) => c.thumbnail))).toEqual(thumbnails);
    // The clips without a patch stay the same objects, so their cards are not drawn again.
    expect(after[0].clips[1] === before[0].clips[1]).toBe(!("b" in patches));
  });
});
