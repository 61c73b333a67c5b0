// The page's side of a generation run: starts it, follows its two events,
// cancels it, and plans the records a run would produce.
import { useCallback, useEffect, useReducer, useRef, useState, type Dispatch } from "react";
import { dialog, errorText, invoke, listen, type UnlistenFn } from "@/platform";
import { buildGenerateConfig, buildPreGenerationRecords } from "@/lib/generation";
import { IDLE_RUN, runAfter, type GenerationRun, type RunStep } from "@/lib/generation-run";
import type { ProjectStore } from "./project-store";
import { pickFolder } from "@/services/pickers";
import type { CombinationRecord, GenerateResult, ProjectSettings, Section } from "@/lib/types";

export type { GenerationStatus } from "@/lib/generation-run";

/** A run held back until the user answers: these files of its output folder would be replaced. */
export interface ReplaceQuestion {
  outputDir: string;
  names: string[];
  sections: Section[];
  settings: ProjectSettings;
}

type Generate = (sections: Section[], settings: ProjectSettings) => Promise<void>;

export interface GenerationStore extends GenerationRun {
  replaceQuestion: ReplaceQuestion | null;
  /** Starts a run at once. */
  generate: Generate;
  /** Starts a run, first asking (replaceQuestion) when it would replace files that exist. */
  generateAsking: Generate;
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

/** `onResult`, the latest one given, runs once for each run that completes, with its result. */
export function useGeneration(onResult?: (result: GenerateResult) => void): GenerationStore {
  const [run, step] = useReducer(runAfter, IDLE_RUN);
  useRunEvents(step, onResult);

  const generate = useCallback(async (sections: Section[], settings: ProjectSettings) => {
    step({ kind: "start" });
    try {
      // A run that starts answers only after its completion event, which has
      // already set the outcome; only a refusal is handled here.
      await invoke("generate_combinations", { config: buildGenerateConfig(sections, settings) });
    } catch (e) {
      step({ kind: "refused", error: errorText(e) });
    }
  }, []);
  const replaceCheck = useReplaceCheck(generate, step);

  const openFolder = useCallback(async (path: string) => {
    if (!path) return;
    step({ kind: "folder", error: null });
    try {
      await invoke("open_in_finder", { path });
    } catch (e) {
      console.error("Failed to open folder:", errorText(e));
      step({ kind: "folder", error: errorText(e) });
    }
  }, []);
  const reset = useCallback(() => step({ kind: "reset" }), []);

  return { ...run, ...replaceCheck, generate, openFolder, cancel, reset, buildPreGenerationRecords };
}

function cancel(): void {
  invoke("cancel_generation").catch((e: unknown) => console.error("Failed to cancel:", errorText(e)));
}

/** Follows every run's two events for the component's life. */
function useRunEvents(step: Dispatch<RunStep>, onResult?: (result: GenerateResult) => void): void {
  const latestOnResult = useRef(onResult);
  useEffect(() => {
    latestOnResult.current = onResult;
  });
  useEffect(() => {
    let disposed = false;
    const stops: UnlistenFn[] = [];
    const keep = (stop: UnlistenFn) => (disposed ? stop() : stops.push(stop));
    const failed = (e: unknown) => console.error("Failed to listen for generation events:", errorText(e));

    listen("generation-progress", (e) => step({ kind: "progress", progress: e.payload })).then(keep, failed);
    listen("generation-complete", (e) => {
      step({ kind: "complete", result: e.payload });
      latestOnResult.current?.(e.payload);
    }).then(keep, failed);

    return () => {
      disposed = true;
      stops.forEach((stop) => stop());
    };
  }, [step]);
}

/** Generate behind a question: a run that would replace existing files waits for the user's answer. */
function useReplaceCheck(generate: Generate, step: Dispatch<RunStep>) {
  const [replaceQuestion, setReplaceQuestion] = useState<ReplaceQuestion | null>(null);
  // A run being checked or asked about: a second Generate meanwhile starts nothing.
  const asking = useRef(false);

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
        step({ kind: "refused", error: errorText(e) });
        return;
      }
      if (names.length > 0) {
        setReplaceQuestion({ outputDir: settings.output_dir, names, sections, settings });
        return;
      }
      asking.current = false;
      await generate(sections, settings);
    },
    [generate, step],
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

  return { replaceQuestion, generateAsking, answerReplace };
}
