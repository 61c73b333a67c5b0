// First-run flags (stored by the back-end in onboarding.json) and the demo
// project loader.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke } from "@/platform";
import { newDemoClipId, newDemoSectionId } from "@/lib/ids";
import { DEFAULT_ONBOARDING_STATE, DEMO_SECTIONS, leavesDemo, onboardingView } from "@/lib/onboarding";
import type { Clip, ClipInfo, OnboardingState, ProjectSettings, Section } from "@/lib/types";
import { mediaQueue } from "./media-queue";
import { makeThumbnail } from "./thumbnails";

export interface OnboardingDeps {
  setSections: (sections: Section[]) => void;
  setSettings: (update: ProjectSettings | ((current: ProjectSettings) => ProjectSettings)) => void;
  setProjectName: (name: string) => void;
}

export interface OnboardingStore {
  state: OnboardingState;
  loaded: boolean;
  demoLoading: boolean;
  demoPending: boolean;
  isDemoProject: boolean;
  showDemoBanner: boolean;
  showAddSectionTooltip: boolean;
  loadDemoProject: () => Promise<void>;
  markDemoGenerated: () => void;
  markAddSectionTooltipShown: () => void;
  markOwnProjectStarted: () => void;
  /** Loads a project of the user's own through `load`, which may end the demo (leavesDemo). */
  loadOwnProject: (load: () => Promise<"loaded" | "cancelled" | "failed">) => Promise<void>;
}

async function loadDemoClip(filename: string, id: string): Promise<Clip> {
  // A missing demo clip aborts the whole demo (the caller catches it).
  const path = await invoke("get_demo_clip_path", { filename });
  const clip: Clip = { id, path, display_name: filename };
  try {
    clip.info = await invoke("get_clip_info", { path });
  } catch (e) {
    console.error("Failed to get demo clip info:", errorText(e));
  }
  try {
    clip.thumbnail = await makeThumbnail(path, id);
  } catch (e) {
    console.error("Failed to generate demo thumbnail:", errorText(e));
  }
  return clip;
}

export function useOnboarding({ setSections, setSettings, setProjectName }: OnboardingDeps): OnboardingStore {
  const [state, setState] = useState<OnboardingState>(DEFAULT_ONBOARDING_STATE);
  const [loaded, setLoaded] = useState(false);
  const [demoLoading, setDemoLoading] = useState(false);
  // Only a project loaded by this page can be the demo; loading another project afterwards
  // always ends the demo through own_project_started.
  const [demoOpen, setDemoOpen] = useState(false);
  // The flags as last taken over, so that two markings in quick succession
  // build on each other instead of the second one undoing the first.
  const latest = useRef<OnboardingState>(DEFAULT_ONBOARDING_STATE);

  useEffect(() => {
    let alive = true;
    invoke("read_onboarding_state").then(
      (stored) => {
        if (!alive) return;
        latest.current = stored;
        setState(stored);
        setLoaded(true);
      },
      (e: unknown) => {
        if (!alive) return;
        console.error("Failed to read onboarding state:", errorText(e));
        setLoaded(true);
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  const persist = useCallback((patch: Partial<OnboardingState>) => {
    const next = { ...latest.current, ...patch };
    latest.current = next;
    setState(next);
    invoke("save_onboarding_state", { state: next }).catch((e: unknown) =>
      console.error("Failed to persist onboarding state:", errorText(e)),
    );
  }, []);

  const markDemoGenerated = useCallback(() => persist({ demo_generated: true }), [persist]);
  const markAddSectionTooltipShown = useCallback(() => persist({ add_section_tooltip_shown: true }), [persist]);
  const markOwnProjectStarted = useCallback(() => {
    if (!latest.current.own_project_started) persist({ own_project_started: true });
  }, [persist]);

  const view = onboardingView(state, demoOpen);
  const { demoPending } = view;
  const loadOwnProject = useCallback(
    async (load: () => Promise<"loaded" | "cancelled" | "failed">) => {
      const wasDemo = demoPending;
      if (leavesDemo(wasDemo, await load())) markOwnProjectStarted();
    },
    [demoPending, markOwnProjectStarted],
  );

  const loadDemoProject = useCallback(async () => {
    setDemoLoading(true);
    try {
      // The clips are probed a few at a time, each with the id it would have had one by one.
      const planned = DEMO_SECTIONS.map((demo) => ({
        id: newDemoSectionId(),
        name: demo.name,
        clips: demo.files.map((file) => ({ file, id: newDemoClipId() })),
      }));
      const sections: Section[] = await Promise.all(
        planned.map(async ({ id, name, clips }) => ({
          id,
          name,
          clips: await Promise.all(clips.map((c) => mediaQueue.run(() => loadDemoClip(c.file, c.id), { urgent: true }))),
        })),
      );
      const outputDir = await invoke("get_temp_output_dir");
      // The first successful probe of the demo, in the demo's order, sets the output size.
      const size: ClipInfo | undefined = sections.flatMap((s) => s.clips).find((c) => c.info)?.info;
      setSections(sections);
      setProjectName("Demo Project");
      setSettings((current) => ({
        ...current,
        output_dir: outputDir,
        ...(size ? { target_width: size.width, target_height: size.height } : {}),
      }));
      setDemoOpen(true);
      persist({ demo_loaded: true });
    } catch (e) {
      console.error("Failed to load demo project:", errorText(e));
    } finally {
      setDemoLoading(false);
    }
  }, [persist, setProjectName, setSections, setSettings]);

  return {
    state,
    loaded,
    demoLoading,
    ...view,
    loadDemoProject,
    markDemoGenerated,
    markAddSectionTooltipShown,
    markOwnProjectStarted,
    loadOwnProject,
  };
}
