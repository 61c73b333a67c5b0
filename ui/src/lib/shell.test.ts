import { describe, expect, it } from "vitest";
import { modalGateOpen, resolveOverlaySubject } from "./shell";
import type { Section } from "./types";

const sections: Section[] = [
  { id: "section_1_1", name: "Hook", clips: [{ id: "clip_1_1", path: "/a", display_name: "a" }] },
];

describe("resolveOverlaySubject", () => {
  it.each([
    ["nothing open", null, null],
    ["a section", { sectionId: "section_1_1", clipId: null }, "section"],
    ["a clip", { sectionId: "section_1_1", clipId: "clip_1_1" }, "clip"],
    ["a removed section", { sectionId: "section_9_9", clipId: null }, null],
    ["a removed clip", { sectionId: "section_1_1", clipId: "clip_9_9" }, null],
    ["a clip under the wrong section", { sectionId: "section_9_9", clipId: "clip_1_1" }, null],
  ])("%s", (_l, target, kind) => {
    expect(resolveOverlaySubject(sections, target)?.kind ?? null).toBe(kind);
  });

  it("always hands out the current records", () => {
    const subject = resolveOverlaySubject(sections, { sectionId: "section_1_1", clipId: "clip_1_1" });
    expect(subject?.kind === "clip" && subject.clip).toBe(sections[0].clips[0]);
  });
});

describe("modalGateOpen", () => {
  const idle = {
    showDemoBanner: false,
    settingsOpen: false,
    previewOpen: false,
    overlayOpen: false,
    errorsDialogOpen: false,
    generating: false,
  };
  it("opens only when nothing else holds the user", () => {
    expect(modalGateOpen(idle)).toBe(true);
    for (const key of Object.keys(idle) as (keyof typeof idle)[]) {
      expect(modalGateOpen({ ...idle, [key]: true })).toBe(false);
    }
  });
});
