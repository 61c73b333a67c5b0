import { describe, expect, it } from "vitest";
import {
  clipDuration,
  dragEndTo,
  dragStartTo,
  initialTrim,
  isTrimChanged,
  isUntrimmed,
  keyedTrimTime,
  positionPercent,
  timeAtPointer,
  trimToSave,
} from "./trim";
import { boardClip, probedInfo } from "@/test/clips";

describe("opening", () => {
  it("places a saved 2–8.5 s trim of a 10 s clip at 20 % and 85 %", () => {
    const c = boardClip({ info: probedInfo(10), trim_start_secs: 2, trim_end_secs: 8.5 });
    const t = initialTrim(c);
    expect(t).toEqual({ start: 2, end: 8.5 });
    expect(positionPercent(t.start, 10)).toBe(20);
    expect(positionPercent(t.end, 10)).toBe(85);
  });

  it.each([
    ["probed", boardClip({ info: probedInfo(12) }), { start: 0, end: 12 }],
    ["unprobed", boardClip(), { start: 0, end: 0 }],
    ["end only", boardClip({ info: probedInfo(12), trim_end_secs: 5 }), { start: 0, end: 5 }],
  ])("starts a %s clip from its saved values", (_l, c, expected) => {
    expect(initialTrim(c)).toEqual(expected);
  });

  it("prefers the probed duration, a reported 0 included", () => {
    expect(clipDuration(boardClip({ info: probedInfo(0) }), 9)).toBe(0);
    expect(clipDuration(boardClip({ info: probedInfo(4) }), 9)).toBe(4);
    expect(clipDuration(boardClip(), 9)).toBe(9);
  });
});

describe("pointer and handles", () => {
  it.each([
    [150, 100, 200, 10, 2.5],
    [50, 100, 200, 10, 0],
    [400, 100, 200, 10, 10],
    [150, 100, 0, 10, 0],
    [150, 100, 200, 0, 0],
  ])("x %i on a bar at %i, %i wide, duration %i → %f", (x, left, width, d, expected) => {
    expect(timeAtPointer(x, left, width, d)).toBe(expected);
  });

  it.each([
    [5, 8, 5],
    [7.95, 8, 7.9],
    [-1, 8, 0],
  ])("start dragged to %f with end %f → %f", (t, end, expected) => {
    expect(dragStartTo(t, end)).toBeCloseTo(expected, 10);
  });

  it.each([
    [5, 2, 10, 5],
    [2.05, 2, 10, 2.1],
    [12, 2, 10, 10],
  ])("end dragged to %f with start %f, duration %f → %f", (t, start, d, expected) => {
    expect(dragEndTo(t, start, d)).toBeCloseTo(expected, 10);
  });

  it("draws nothing off the bar when the duration is unknown", () => {
    expect(positionPercent(3, 0)).toBe(0);
  });
});

describe("saving", () => {
  it.each([
    ["whole clip", { start: 0, end: 10 }, { start: undefined, end: undefined }],
    ["end cut", { start: 0, end: 5 }, { start: undefined, end: 5 }],
    ["start cut", { start: 2, end: 10 }, { start: 2, end: undefined }],
    ["both", { start: 2, end: 8.5 }, { start: 2, end: 8.5 }],
  ])("%s of a 10 s clip", (_l, range, expected) => {
    expect(trimToSave(range, 10)).toEqual(expected);
  });

  it("tells the untrimmed state and a changed trim", () => {
    expect(isUntrimmed({ start: 0, end: 10 }, 10)).toBe(true);
    expect(isUntrimmed({ start: 0, end: 0 }, 0)).toBe(true);
    expect(isUntrimmed({ start: 0, end: 9 }, 10)).toBe(false);
    const saved = boardClip({ info: probedInfo(10), trim_start_secs: 2, trim_end_secs: 8.5 });
    expect(isTrimChanged({ start: 2, end: 8.5 }, saved, 10)).toBe(false);
    expect(isTrimChanged({ start: 0, end: 10 }, saved, 10)).toBe(true);
    expect(isTrimChanged({ start: 0, end: 10 }, boardClip({ info: probedInfo(10) }), 10)).toBe(false);
  });
});

describe("keys on a trim handle", () => {
  const cases: [string, boolean, number, number | null][] = [
    ["ArrowRight", false, 2, 2.1],
    ["ArrowUp", false, 2, 2.1],
    ["ArrowLeft", false, 2, 1.9],
    ["ArrowDown", false, 2, 1.9],
    ["ArrowRight", true, 2, 3],
    ["ArrowLeft", true, 2, 1],
    ["PageUp", false, 2, 3],
    ["PageDown", false, 2, 1],
    ["Home", false, 2, 0],
    ["End", false, 2, 10],
    ["Enter", false, 2, null],
    [" ", false, 2, null],
  ];
  it.each(cases)("%s (Shift %s) from %s s moves to %s", (key, shift, value, expected) => {
    expect(keyedTrimTime(key, shift, value, 10)).toBe(expected);
  });

  it("lands on whole milliseconds after many steps", () => {
    let t = 0;
    for (let i = 0; i < 3; i++) t = keyedTrimTime("ArrowRight", false, t, 10)!;
    expect(t).toBe(0.3);
  });

  it("is held by the handles' limits", () => {
    expect(dragStartTo(keyedTrimTime("ArrowRight", true, 7.5, 10)!, 8)).toBeCloseTo(7.9);
    expect(dragEndTo(keyedTrimTime("End", false, 8, 10)!, 2, 10)).toBe(10);
    expect(dragStartTo(keyedTrimTime("ArrowLeft", true, 0.4, 10)!, 8)).toBe(0);
  });
});
