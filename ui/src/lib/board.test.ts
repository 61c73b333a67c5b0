import { describe, expect, it } from "vitest";
import { CARD_PITCH, clipsByRow, findClip, isSectionId, planDrop, sidewaysScroll, visibleCards } from "./board";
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

describe("clipsByRow", () => {
  const column = (n: number, ...ids: string[]) => ({
    id: `section_1_${n}`,
    name: String(n),
    clips: ids.map((id) => ({ id, path: `/${id}`, display_name: id })),
  });
  it.each([
    ["no sections", [], []],
    ["empty columns", [column(1), column(2)], []],
    ["one column", [column(1, "a", "b", "c")], ["a", "b", "c"]],
    ["columns of different lengths", [column(1, "a", "b", "c"), column(2), column(3, "d"), column(4, "e", "f")], ["a", "d", "e", "b", "f", "c"]],
  ])("takes %s row by row", (_case, sections, ids) => {
    expect(clipsByRow(sections).map((c) => c.id)).toEqual(ids);
  });
});

describe("visibleCards", () => {
  const P = CARD_PITCH;
  it.each([
    ["an empty list", 0, { top: 0, height: 600 }, 2, [], []],
    ["the top of a long list", 100, { top: 0, height: 3 * P }, 2, [], [0, 1, 2, 3, 4, 5]],
    ["the middle, a card cut at each edge", 100, { top: 10.5 * P, height: 2 * P }, 1, [], [9, 10, 11, 12, 13]],
    ["the end", 20, { top: 18 * P, height: 5 * P }, 2, [], [16, 17, 18, 19]],
    ["a list shorter than the sight", 3, { top: 0, height: 10 * P }, 8, [], [0, 1, 2]],
    ["a sight above the list (it starts lower)", 50, { top: -40, height: P }, 0, [], [0]],
    ["pinned cards far away, in order", 100, { top: 0, height: P }, 0, [90, 40, 0, 200], [0, 1, 40, 90]],
  ])("draws %s", (_case, count, sight, overscan, pinned, expected) => {
    expect(visibleCards(count, sight, overscan, pinned)).toEqual(expected);
  });
});
