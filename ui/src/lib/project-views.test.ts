import { describe, expect, it } from "vitest";
import { createProjectStore } from "@/stores/project-store";
import { currentItems, sameBoard, sameBreakdown, sectionBreakdown } from "./project-views";
import type { Clip, Section, TextVariant } from "./types";
import { newTextVariant } from "./overlay";

const clip: Clip = {
  id: "clip_1_1",
  path: "/clips/hook.mp4",
  display_name: "hook.mp4",
  thumbnail: "/thumbs/clip_1_1.jpg",
  info: { path: "/clips/hook.mp4", duration_secs: 4, width: 1920, height: 1080, codec: "h264", fps: 30, has_audio: true },
  text_variants: [newTextVariant(1)],
};
const section: Section = { id: "section_1_1", name: "Hook", clips: [clip], text_variants: [] };

function withText(variants: TextVariant[], text: string): TextVariant[] {
  return variants.map((v) => ({ ...v, layers: v.layers.map((l) => ({ ...l, text })) }));
}

describe("sameBoard", () => {
  it("holds for an edit of a variant's text, which the board does not show", () => {
    const edited = { ...section, clips: [{ ...clip, text_variants: withText(clip.text_variants ?? [], "New text") }] };
    expect(sameBoard([section], [edited])).toBe(true);
  });

  const changes: [string, Section][] = [
    ["a section renamed", { ...section, name: "Opening" }],
    ["a section variant added", { ...section, text_variants: [newTextVariant(1)] }],
    ["a clip variant added", { ...section, clips: [{ ...clip, text_variants: [...(clip.text_variants ?? []), newTextVariant(2)] }] }],
    ["a clip trimmed at its end", { ...section, clips: [{ ...clip, trim_end_secs: 2 }] }],
    ["a clip trimmed at its start", { ...section, clips: [{ ...clip, trim_start_secs: 1.5 }] }],
    ["a thumbnail made", { ...section, clips: [{ ...clip, thumbnail: "/thumbs/other.jpg" }] }],
    ["a probe answered", { ...section, clips: [{ ...clip, info: { ...clip.info!, codec: "hevc" } }] }],
    ["a clip's file found missing", { ...section, clips: [{ ...clip, missing: true }] }],
    ["a clip removed", { ...section, clips: [] }],
  ];
  it.each(changes)("fails for %s", (_name, changed) => {
    expect(sameBoard([section], [changed])).toBe(false);
  });

  it("fails for another order of the sections", () => {
    const other = { ...section, id: "section_1_2", name: "Body" };
    expect(sameBoard([section, other], [other, section])).toBe(false);
  });
});

describe("sameBreakdown", () => {
  it("holds while only texts change and fails once a count does", () => {
    const edited = { ...section, clips: [{ ...clip, text_variants: withText(clip.text_variants ?? [], "x") }] };
    expect(sameBreakdown(sectionBreakdown([section]), sectionBreakdown([edited]))).toBe(true);
    const more = { ...section, text_variants: [newTextVariant(1), newTextVariant(2)] };
    expect(sameBreakdown(sectionBreakdown([section]), sectionBreakdown([more]))).toBe(false);
  });
});

describe("currentItems", () => {
  it("keeps the order asked for and the project's own copies", () => {
    const a = { id: "a", v: 1 };
    const b = { id: "b", v: 1 };
    expect(currentItems([{ id: "b", v: 0 }, { id: "a", v: 0 }], [a, b])).toEqual([b, a]);
  });

  it("lets a reorder from an older board keep the text typed since", () => {
    const store = createProjectStore();
    store.setSections([{ ...section, clips: [clip, { ...clip, id: "clip_1_2", display_name: "b.mp4" }] }]);
    const board = store.getState().sections;
    store.updateClipVariants("clip_1_1", withText(clip.text_variants ?? [], "Typed since"));
    const order = [...board[0].clips].reverse();
    store.reorderClips(section.id, currentItems(order, store.getState().sections[0].clips));
    const [first, second] = store.getState().sections[0].clips;
    expect(first.display_name).toBe("b.mp4");
    expect(second.text_variants?.[0].layers[0].text).toBe("Typed since");
  });
});
