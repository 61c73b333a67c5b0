// The page's side of a generation run: starts it, follows its two events,
// cancels it, and plans the records a run would produce.
import { useCallback, useEffect, useRef, useState } from "react";
import { dialog, errorText, invoke, listen, type UnlistenFn } from "@/platform";
import { buildGenerateConfig, buildPreGenerationRecords } from "@/lib/generation";
import type { ProjectStore } from "./project-store";
import { pickFolder } from "@/services/pickers";
import type {
  CombinationRecord,
  GenerateResult,
  GenerationProgress,
  ProjectSettings,
  Section,
} from "@/lib/types";

export type GenerationStatus = "idle" | "generating" | "complete" | "error";

/** A run held back until the user answers: these files of its output folder would be replaced. */
export interface ReplaceQuestion {
  outputDir: string;
  names: string[];
  sections: Section[];
  settings: ProjectSettings;
}

export interface GenerationStore {
  status: GenerationStatus;
  progress: GenerationProgress | null;
  result: GenerateResult | null;
  error: string | null;
  /** Why the latest Open Folder failed, until the next run or Dismiss. */
  folderError: string | null;
  replaceQuestion: ReplaceQuestion | null;
  /** Starts a run at once. */
  generate: (sections: Section[], settings: ProjectSettings) => Promise<void>;
  /** Starts a run, first asking (replaceQuestion) when it would replace files that exist. */
  generateAsking: (sections: Section[], settings: ProjectSettings) => Promise<void>;
  /** The answer to replaceQuestion: true starts the run, false starts nothing. */
  answerReplace: (replace: boolean) => void;
  openFolder: (path: string) => Promise<void>;
  cancel: () => void;
  reset: () => void;
  buildPreGenerationRecords: typeof buildPreGenerationRecords;
}

/** Asks where to write a manifest and writes it; nothing happens for an empty list. */
export async function exportRecordsCsv(records: CombinationRecord[], projectName: string): Promise<void> {
  if (records.length === 0) return;
  const outputPath = await dialog.save({
    filters: [{ name: "CSV", extensions: ["csv"] }],
    defaultPath: `${projectName}_manifest.csv`,
  });
  if (!outputPath) return;
  try {
    await invoke("export_csv", { records, outputPath });
  } catch (e) {
    console.error("Failed to export CSV:", errorText(e));
  }
}

/**
 * Generates the project as it is when called. Without an output folder the user chooses one
 * first, which the settings keep; a cancelled chooser starts nothing.
 */
export async function generateProject(
  project: Pick<ProjectStore, "getState" | "setSettings">,
  generate: GenerationStore["generate"],
): Promise<void> {
  let current = project.getState().settings;
  if (!current.output_dir) {
    const dir = await pickFolder("Choose output folder");
    if (!dir) return;
    current = { ...current, output_dir: dir };
    project.setSettings(current);
  }
  await generate(project.getState().sections, current);
}

/** The bar's error line for a run in which every combination failed. */
export function allFailedText(result: GenerateResult): string {
  return `All ${result.failed_count} combination(s) failed. ${result.errors[0] ?? ""}`;
}

/** `onResult`, the latest one given, runs once for each run that completes, with its result. */
export function useGeneration(onResult?: (result: GenerateResult) => void): GenerationStore {
  const [status, setStatus] = useState<GenerationStatus>("idle");
  const [progress, setProgress] = useState<GenerationProgress | null>(null);
  const [result, setResult] = useState<GenerateResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const latestOnResult = useRef(onResult);
  useEffect(() => {
    latestOnResult.current = onResult;
  });
  const [folderError, setFolderError] = useState<string | null>(null);
  const [replaceQuestion, setReplaceQuestion] = useState<ReplaceQuestion | null>(null);
  // A run being checked or asked about: a second Generate meanwhile starts nothing.
  const asking = useRef(false);

  useEffect(() => {
    let disposed = false;
    const stops: UnlistenFn[] = [];
    const keep = (stop: UnlistenFn) => (disposed ? stop() : stops.push(stop));
    const failed = (e: unknown) => console.error("Failed to listen for generation events:", errorText(e));

    listen("generation-progress", (e) => setProgress(e.payload)).then(keep, failed);
    listen("generation-complete", (e) => {
      const done = e.payload;
      setResult(done);
      if (done.cancelled) {
        setStatus("idle");
      } else if (done.records.length === 0 && done.failed_count > 0) {
        setError(allFailedText(done));
        setStatus("error");
      } else {
        setStatus("complete");
      }
      latestOnResult.current?.(done);
    }).then(keep, failed);

    return () => {
      disposed = true;
      stops.forEach((stop) => stop());
    };
  }, []);

  const refused = useCallback((e: unknown) => {
    setProgress(null);
    setResult(null);
    setError(errorText(e));
    setStatus("error");
  }, []);

  const generate = useCallback(async (sections: Section[], settings: ProjectSettings) => {
    setStatus("generating");
    setProgress(null);
    setResult(null);
    setError(null);
    setFolderError(null);
    try {
      // A run that starts answers only after its completion event, which has
      // already set the outcome; only a refusal is handled here.
      await invoke("generate_combinations", { config: buildGenerateConfig(sections, settings) });
    } catch (e) {
      refused(e);
    }
  }, [refused]);

  const generateAsking = useCallback(
    async (sections: Section[], settings: ProjectSettings) => {
      if (asking.current) return;
      asking.current = true;
      let names: string[];
      try {
        // The back-end names the files, so it alone can say which of them exist; a run it
        // would refuse is refused here with the same text, before anything starts.
        names = await invoke("find_existing_outputs", { config: buildGenerateConfig(sections, settings) });
      } catch (e) {
        asking.current = false;
        refused(e);
        return;
      }
      if (names.length > 0) {
        setReplaceQuestion({ outputDir: settings.output_dir, names, sections, settings });
        return;
      }
      asking.current = false;
      await generate(sections, settings);
    },
    [generate, refused],
  );

  const answerReplace = useCallback(
    (replace: boolean) => {
      const question = replaceQuestion;
      if (!question) return;
      setReplaceQuestion(null);
      asking.current = false;
      if (replace) void generate(question.sections, question.settings);
    },
    [replaceQuestion, generate],
  );

  const openFolder = useCallback(async (path: string) => {
    if (!path) return;
    setFolderError(null);
    try {
      await invoke("open_in_finder", { path });
    } catch (e) {
      console.error("Failed to open folder:", errorText(e));
      setFolderError(errorText(e));
    }
  }, []);

  const cancel = useCallback(() => {
    invoke("cancel_generation").catch((e: unknown) => console.error("Failed to cancel:", errorText(e)));
  }, []);

  const reset = useCallback(() => {
    setStatus("idle");
    setProgress(null);
    setResult(null);
    setError(null);
    setFolderError(null);
  }, []);

  return {
    status,
    progress,
    result,
    error,
    folderError,
    replaceQuestion,
    generate,
    generateAsking,
    answerReplace,
    openFolder,
    cancel,
    reset,
    buildPreGenerationRecords,
  };
}
