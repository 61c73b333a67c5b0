import { describe, expect, it } from "vitest";
import { leavesDemo, onboardingView } from "./onboarding";
import type { OnboardingState } from "./types";

const flags = (over: Partial<OnboardingState> = {}): OnboardingState => ({
  demo_loaded: false,
  demo_generated: false,
  own_project_started: false,
  add_section_tooltip_shown: false,
  ...over,
});

describe("leavesDemo", () => {
  it.each([
    [true, "loaded", true],
    [true, "cancelled", true],
    [true, "failed", false],
    [false, "loaded", false],
    [false, "cancelled", false],
    [false, "failed", false],
  ] as const)("demo pending %s, load %s: leaves it %s", (pending, outcome, expected) => {
    expect(leavesDemo(pending, outcome)).toBe(expected);
  });
});

describe("onboardingView", () => {
  it.each([
    ["first start", flags(), false, { demoPending: false, isDemoProject: false, showDemoBanner: false, showAddSectionTooltip: false }],
    ["demo open", flags({ demo_loaded: true }), true, { demoPending: true, isDemoProject: true, showDemoBanner: true, showAddSectionTooltip: false }],
    ["demo generated", flags({ demo_loaded: true, demo_generated: true }), true, { demoPending: true, isDemoProject: true, showDemoBanner: false, showAddSectionTooltip: false }],
    ["demo after a restart", flags({ demo_loaded: true }), false, { demoPending: true, isDemoProject: false, showDemoBanner: false, showAddSectionTooltip: false }],
    ["own project", flags({ demo_loaded: true, own_project_started: true }), true, { demoPending: false, isDemoProject: false, showDemoBanner: false, showAddSectionTooltip: true }],
    ["tooltip seen", flags({ own_project_started: true, add_section_tooltip_shown: true }), false, { demoPending: false, isDemoProject: false, showDemoBanner: false, showAddSectionTooltip: false }],
  ] as const)("%s", (_name, state, demoOpen, expected) => {
    expect(onboardingView(state, demoOpen)).toEqual(expected);
  });
});
