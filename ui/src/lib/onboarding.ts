// The first-run flags and what the page derives from them.
import type { OnboardingState } from "./types";

export const DEFAULT_ONBOARDING_STATE: OnboardingState = {
  demo_loaded: false,
  demo_generated: false,
  own_project_started: false,
  add_section_tooltip_shown: false,
};

export interface OnboardingView {
  /** The demo was loaded once and no own project has followed it yet (stored flags only). */
  demoPending: boolean;
  isDemoProject: boolean;
  showDemoBanner: boolean;
  showAddSectionTooltip: boolean;
}

/**
 * `demoOpen`: the demo project was loaded in this page and is still the open project. The stored
 * flags outlive the page, the open project does not: after a restart the page holds an empty
 * project, which is no demo whatever the flags say.
 */
export function onboardingView(state: OnboardingState, demoOpen: boolean): OnboardingView {
  const demoPending = state.demo_loaded && !state.own_project_started;
  const isDemoProject = demoPending && demoOpen;
  return {
    demoPending,
    isDemoProject,
    showDemoBanner: isDemoProject && !state.demo_generated,
    showAddSectionTooltip: state.own_project_started && !state.add_section_tooltip_shown,
  };
}

/**
 * Whether loading a project ends the demo. Judged by the stored flags from before the load
 * (`demoPending`), not by what is open: a user who loaded the demo, restarted and now loads a
 * project of their own has left the demo as well. A cancelled file dialog counts as leaving it
 * too; a failed load does not.
 */
export function leavesDemo(demoPending: boolean, outcome: "loaded" | "cancelled" | "failed"): boolean {
  return demoPending && outcome !== "failed";
}

/** The demo project: three sections of two shipped clips each. */
export const DEMO_SECTIONS: { name: string; files: string[] }[] = [
  { name: "Hook", files: ["hook-1.mp4", "hook-2.mp4"] },
  { name: "Body", files: ["body-1.mp4", "body-2.mp4"] },
  { name: "CTA", files: ["cta-1.mp4", "cta-2.mp4"] },
];
