import { afterEach, describe, expect, it, vi } from "vitest";
import { isSectionId, newClipId, newDemoClipId, newDemoSectionId, newSectionId } from "./ids";

afterEach(() => vi.restoreAllMocks());

describe("ids", () => {
  it("counts each kind on its own, after the time in milliseconds", () => {
    vi.spyOn(Date, "now").mockReturnValue(1_734_000_000_123);
    const n = (id: string) => Number(id.split("_").at(-1));
    const s1 = newSectionId();
    const c1 = newClipId();
    const s2 = newSectionId();
    const c2 = newClipId();
    const d1 = newDemoSectionId();
    const dc1 = newDemoClipId();
    expect(s1).toMatch(/^section_1734000000123_\d+$/);
    expect(c1).toMatch(/^clip_1734000000123_\d+$/);
    expect(d1).toMatch(/^demo_section_1734000000123_\d+$/);
    expect(dc1).toMatch(/^demo_clip_1734000000123_\d+$/);
    expect(n(s2)).toBe(n(s1) + 1);
    expect(n(c2)).toBe(n(c1) + 1);
  });

  it.each([
    ["section_1_1", true],
    ["demo_section_1_1", true],
    ["clip_1_1", false],
    ["demo_clip_1_1", false],
    ["sections", false],
  ])("isSectionId(%s) = %s", (id, expected) => {
    expect(isSectionId(id)).toBe(expected);
  });
});
