import { describe, expect, it } from "vitest";
import {
  defaultAudioSettings,
  hasMismatchedClips,
  isNamingPatternValid,
  readSizeField,
  withAudioField,
  withMusicPath,
} from "./settings";
import type { ProjectSettings, Section } from "./types";

describe("readSizeField", () => {
  it.each([
    ["1081", 1081],
    ["12.7", 12],
    ["-5", -5],
    ["", 1920],
    ["0", 1920],
    ["abc", 1920],
  ])("%j → %i", (text, expected) => {
    expect(readSizeField(text, 1920)).toBe(expected);
  });
});

describe("music settings", () => {
  it("starts from the defaults for the first file", () => {
    expect(withMusicPath(null, "/m.mp3")).toEqual({
      music_path: "/m.mp3",
      music_volume: 30,
      original_volume: 70,
      fade_out: true,
      music_behavior: "loop",
    });
  });

  it("keeps volumes, fade and behaviour when another file is chosen", () => {
    const current = { ...defaultAudioSettings, music_path: "/a.mp3", music_volume: 55, fade_out: false };
    expect(withMusicPath(current, "/b.mp3")).toEqual({ ...current, music_path: "/b.mp3" });
  });

  it("changes one field on top of the shown settings", () => {
    expect(withAudioField(null, { music_volume: 12 })).toEqual({ ...defaultAudioSettings, music_volume: 12 });
  });
});

describe("naming pattern rule", () => {
  it.each([
    ["ad_{index}.mp4", true],
    ["ad.mp4", false],
    ["{Index}.mp4", false],
  ])("%j → %j", (pattern, ok) => {
    expect(isNamingPatternValid(pattern)).toBe(ok);
  });
});

describe("hasMismatchedClips", () => {
  const settings = { target_width: 1920, target_height: 1080 } as ProjectSettings;
  const section = (w?: number, h?: number): Section => ({
    id: "section_1",
    name: "A",
    clips: [
      {
        id: "clip_1",
        path: "/a.mp4",
        display_name: "a.mp4",
        ...(w !== undefined
          ? { info: { path: "/a.mp4", duration_secs: 1, width: w, height: h!, fps: 30, codec: "h264", has_audio: false } }
          : {}),
      },
    ],
  });

  it.each([
    ["all matching", [section(1920, 1080)], false],
    ["a portrait clip", [section(1920, 1080), section(1080, 1920)], true],
    ["unprobed clips only", [section()], false],
  ])("%s", (_l, sections, expected) => {
    expect(hasMismatchedClips(sections, settings)).toBe(expected);
  });
});
