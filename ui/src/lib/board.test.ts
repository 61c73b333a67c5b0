import { describe, expect, it } from "vitest";
import { findClip, isSectionId, planDrop, sidewaysScroll } from "./board";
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

describe("sidewaysScroll", () => {
  const wheel = { deltaX: 0, deltaY: 0, deltaMode: 0, shiftKey: false, ctrlKey: false };
  it.each([
    ["a turn down, in pixels", { deltaY: 53 }, 53],
    ["a turn up, in pixels", { deltaY: -53 }, -53],
    ["three lines", { deltaY: 3, deltaMode: 1 }, 48],
    ["a page", { deltaY: -1, deltaMode: 2 }, -900],
    ["a mostly vertical touchpad stroke", { deltaX: 4, deltaY: 20 }, 20],
    ["a sideways turn, scrolled by the view itself", { deltaX: 40 }, 0],
    ["a diagonal stroke, scrolled by the view itself", { deltaX: 20, deltaY: -20 }, 0],
    ["Shift, scrolled sideways by the view itself", { deltaY: 53, shiftKey: true }, 0],
    ["Ctrl, the zoom", { deltaY: 53, ctrlKey: true }, 0],
    ["no movement", {}, 0],
  ])("%s", (_what, parts, expected) => {
    expect(sidewaysScroll({ ...wheel, ...parts }, 16, 900)).toBe(expected);
  });
});
