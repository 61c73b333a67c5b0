// The page's record of the latest generation run, and how each thing that happens to a run
// changes it. The generation hook holds one and dispatches these steps.
import type { GenerateResult, GenerationProgress } from "./types";

export type GenerationStatus = "idle" | "generating" | "complete" | "error";

export interface GenerationRun {
  status: GenerationStatus;
  progress: GenerationProgress | null;
  result: GenerateResult | null;
  error: string | null;
  /** Why the latest Open Folder failed, until the next run or Dismiss. */
  folderError: string | null;
}

export type RunStep =
  | { kind: "start" }
  | { kind: "progress"; progress: GenerationProgress }
  | { kind: "complete"; result: GenerateResult }
  | { kind: "refused"; error: string }
  | { kind: "folder"; error: string | null }
  | { kind: "reset" };

export const IDLE_RUN: GenerationRun = Object.freeze({
  status: "idle",
  progress: null,
  result: null,
  error: null,
  folderError: null,
});

/** The bar's error line for a run in which every combination failed. */
export function allFailedText(result: GenerateResult): string {
  return `All ${result.failed_count} combination(s) failed. ${result.errors[0] ?? ""}`;
}

/** A cancelled run goes back to idle; one without any file but with failures is an error. */
function completed(run: GenerationRun, result: GenerateResult): GenerationRun {
  if (result.cancelled) return { ...run, result, status: "idle" };
  if (result.records.length === 0 && result.failed_count > 0) {
    return { ...run, result, status: "error", error: allFailedText(result) };
  }
  return { ...run, result, status: "complete" };
}

export function runAfter(run: GenerationRun, step: RunStep): GenerationRun {
  switch (step.kind) {
    case "start":
      return { ...IDLE_RUN, status: "generating" };
    case "progress":
      return { ...run, progress: step.progress };
    case "complete":
      return completed(run, step.result);
    case "refused":
      return { ...run, status: "error", progress: null, result: null, error: step.error };
    case "folder":
      return { ...run, folderError: step.error };
    case "reset":
      return IDLE_RUN;
  }
}
