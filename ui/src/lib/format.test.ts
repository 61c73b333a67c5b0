import { describe, expect, it } from "vitest";
import {
  clipNameParts,
  countsLine,
  effectiveDuration,
  fileNameOf,
  formatCount,
  formatMinSec,
  formatTrimTime,
  shortenFileName,
  shortenPath,
} from "./format";
import { boardClip, probedInfo } from "@/test/clips";

describe("shortenPath", () => {
  it.each([
    ["C:\\Users\\user\\Videos\\Ads\\Spring campaign\\exports\\final", "~\\…\\Spring campaign\\exports\\final"],
    ["D:\\renders\\out", "D:\\renders\\out"],
    ["/home/ana/Videos/out", "~/Videos/out"],
    ["/Users/ana/Movies/out", "~/Movies/out"],
    ["/home/ana/Videos/campaigns/spring/exports/final", "~/…/campaigns/spring/exports/final"],
    ["/mnt/a-very-long-single-folder-name-for-renders-x", "…" + "/mnt/a-very-long-single-folder-name-for-renders-x".slice(-35)],
  ])("%j → %j", (input, expected) => {
    const out = shortenPath(input);
    expect(out).toBe(expected);
    expect(out.length).toBeLessThanOrEqual(36);
  });
});

describe("clipNameParts", () => {
  it.each([
    ["my_very_long_summer_campaign_clip_final.mp4", "my_very_long_summer_campaign_clip_f", "inal.mp4"],
    ["hook_this_summer_final_v2.webm", "hook_this_summer_fina", "l_v2.webm"],
    ["spring ad v2.mov", "spring a", "d v2.mov"],
    // no extension, or none short enough to be one
    ["abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01", "23456789"],
    ["name.averyveryverylongextension", "name.averyveryverylonge", "xtension"],
    [".hidden_clip_file", ".hidden_c", "lip_file"],
    ["a.mp4", "", "a.mp4"],
    ["clip_日本語の名前.mp4", "clip_日本", "語の名前.mp4"],
  ])("%j → %j + %j", (name, head, tail) => {
    expect(clipNameParts(name)).toEqual({ head, tail });
  });
});

describe("durations", () => {
  it.each([
    ["trimmed both ends", boardClip({ info: probedInfo(20), trim_start_secs: 3.5, trim_end_secs: 12 }), "0:08", true],
    ["trimmed end only", boardClip({ info: probedInfo(20), trim_end_secs: 9 }), "0:09", true],
    ["trimmed start only", boardClip({ info: probedInfo(20), trim_start_secs: 6.5 }), "0:13", true],
    ["untrimmed", boardClip({ info: probedInfo(20) }), "0:20", false],
    ["over a minute", boardClip({ info: probedInfo(65.9) }), "1:05", false],
  ])("%s", (_label, c, text, trimmed) => {
    const d = effectiveDuration(c);
    expect(d).not.toBeNull();
    expect(formatMinSec(d!.seconds)).toBe(text);
    expect(d!.trimmed).toBe(trimmed);
  });

  it("knows no duration without info or with a zero probe", () => {
    expect(effectiveDuration(boardClip({}))).toBeNull();
    expect(effectiveDuration(boardClip({ info: probedInfo(0), trim_end_secs: 3 }))).toBeNull();
  });

  it("shows nothing for a zero duration", () => {
    expect(formatMinSec(0)).toBe("");
  });
});

describe("formatTrimTime", () => {
  it.each([
    [125.4, "2:05.4"],
    [7, "0:07.0"],
    [59.96, "1:00.0"],
    [0, "0:00.0"],
    [2, "0:02.0"],
    [8.5, "0:08.5"],
  ])("%f → %s", (t, expected) => {
    expect(formatTrimTime(t)).toBe(expected);
  });
});

describe("small formats", () => {
  it.each([
    ["C:\\Videos\\Spring\\hook.mp4", "hook.mp4"],
    ["/home/a/hook.mp4", "hook.mp4"],
    ["hook.mp4", "hook.mp4"],
  ])("fileNameOf %j", (path, expected) => {
    expect(fileNameOf(path)).toBe(expected);
  });

  it("groups digits", () => {
    expect(formatCount(24)).toBe("24");
    expect(formatCount(12345)).toBe("12,345");
  });

  it.each([
    ["x".repeat(30), "x".repeat(30)],
    ["abcdefghijklmnopqrstuvwxyz0123456789.jpg", "abcdefghijklmnopqrst...456789.jpg"],
  ])("shortenFileName %j", (name, expected) => {
    expect(shortenFileName(name)).toBe(expected);
  });

  it.each([
    [[4, 3, 2], 24, "4 × 3 × 2 = 24"],
    [[4, 0, 2], 0, "4 × 0 × 2"],
    [[100, 100], 10000, "100 × 100 = 10,000"],
  ])("countsLine %j", (counts, total, expected) => {
    expect(countsLine(counts, total)).toBe(expected);
  });
});
