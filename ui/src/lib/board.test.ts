import { describe, expect, it } from "vitest";
import { findClip, isSectionId, planDrop } from "./board";
import type { Section } from "./types";

const sections: Section[] = [
  { id: "section_1_1", name: "One", clips: [{ id: "clip_1_1", path: "/a", display_name: "a" }, { id: "clip_1_2", path: "/b", display_name: "b" }] },
  { id: "section_1_2", name: "Two", clips: [{ id: "clip_1_3", path: "/c", display_name: "c" }] },
  { id: "demo_section_1_3", name: "Three", clips: [] },
];

describe("planDrop", () => {
  it("moves the first of three sections onto the third", () => {
    const action = planDrop(sections, "section_1_1", "demo_section_1_3");
    expect(action?.kind).toBe("sections");
    if (action?.kind === "sections") expect(action.sections.map((s) => s.name)).toEqual(["Two", "Three", "One"]);
  });

  it("swaps a clip with the one above it", () => {
    const action = planDrop(sections, "clip_1_2", "clip_1_1");
    expect(action).toEqual({ kind: "clips", sectionId: "section_1_1", clips: [sections[0].clips[1], sections[0].clips[0]] });
  });

  it.each([
    ["no target", "clip_1_1", null],
    ["itself", "section_1_2", "section_1_2"],
    ["a clip of another section", "clip_1_1", "clip_1_3"],
    ["a section header", "clip_1_1", "section_1_2"],
    ["a section onto a clip", "section_1_1", "clip_1_3"],
  ])("does nothing for %s", (_l, active, over) => {
    expect(planDrop(sections, active, over)).toBeNull();
  });

  it.each([
    ["section_1_1", true],
    ["demo_section_1_1", true],
    ["clip_1_1", false],
    ["demo_clip_1_1", false],
  ])("isSectionId %j", (id, expected) => {
    expect(isSectionId(id)).toBe(expected);
  });
});

describe("findClip", () => {
  it.each([
    ["a clip of the first section", "clip_1_2", sections[0].clips[1]],
    ["a clip of a later section", "clip_1_3", sections[1].clips[0]],
    ["a section id", "section_1_1", null],
    ["an unknown id", "clip_9_9", null],
  ])("finds %s", (_l, id, expected) => {
    expect(findClip(sections, id)).toBe(expected);
  });
});
