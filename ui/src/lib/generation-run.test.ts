import { describe, expect, it } from "vitest";
import { IDLE_RUN, allFailedText, runAfter, type GenerationRun, type RunStep } from "./generation-run";
import type { GenerateResult } from "./types";

const record = { filename: "a.mp4", filepath: "/out/a.mp4", sections: [], total_duration_sec: 2, generated_at: "t" };
const result = (extra: Partial<GenerateResult> = {}): GenerateResult => ({
  total_generated: 1,
  output_dir: "/out",
  cancelled: false,
  records: [record],
  failed_count: 0,
  errors: [],
  ...extra,
});
const progress = { current: 1, total: 2, current_file: "a.mp4" };
const running: GenerationRun = { ...IDLE_RUN, status: "generating", progress };
const finished: GenerationRun = { ...IDLE_RUN, status: "complete", result: result(), folderError: "Failed to open" };

describe("runAfter", () => {
  it.each<[string, GenerationRun, RunStep, GenerationRun]>([
    ["a start clears the last run and its folder error", finished, { kind: "start" }, { ...IDLE_RUN, status: "generating" }],
    ["progress replaces the last", running, { kind: "progress", progress: { ...progress, current: 2 } }, { ...running, progress: { ...progress, current: 2 } }],
    ["a run with files completes", running, { kind: "complete", result: result() }, { ...running, status: "complete", result: result() }],
    [
      "a run with some failures still completes",
      running,
      { kind: "complete", result: result({ failed_count: 2, errors: ["x"] }) },
      { ...running, status: "complete", result: result({ failed_count: 2, errors: ["x"] }) },
    ],
    [
      "a run in which everything failed is an error",
      running,
      { kind: "complete", result: result({ records: [], failed_count: 3, errors: ["boom", "b"] }) },
      {
        ...running,
        status: "error",
        result: result({ records: [], failed_count: 3, errors: ["boom", "b"] }),
        error: "All 3 combination(s) failed. boom",
      },
    ],
    [
      "a cancelled run goes back to idle and keeps its result",
      running,
      { kind: "complete", result: result({ cancelled: true, records: [], failed_count: 2 }) },
      { ...running, status: "idle", result: result({ cancelled: true, records: [], failed_count: 2 }) },
    ],
    [
      "a refusal shows its text and keeps the folder error",
      { ...running, folderError: "f" },
      { kind: "refused", error: "No combinations" },
      { ...IDLE_RUN, status: "error", error: "No combinations", folderError: "f" },
    ],
    ["an Open Folder failure is kept beside the run", finished, { kind: "folder", error: "gone" }, { ...finished, folderError: "gone" }],
    ["Dismiss clears everything", finished, { kind: "reset" }, IDLE_RUN],
  ])("%s", (_, before, step, after) => {
    expect(runAfter(before, step)).toEqual(after);
  });
});

describe("allFailedText", () => {
  it.each([
    [result({ records: [], failed_count: 4, errors: ["first", "second"] }), "All 4 combination(s) failed. first"],
    [result({ records: [], failed_count: 1, errors: [] }), "All 1 combination(s) failed. "],
  ])("reads %j as %j", (r, text) => {
    expect(allFailedText(r)).toBe(text);
  });
});
