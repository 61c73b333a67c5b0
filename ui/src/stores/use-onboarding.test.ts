import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fake-bridge";
import type { ClipInfo, OnboardingState, ProjectSettings, Section } from "@/lib/types";
import { useOnboarding } from "./use-onboarding";
import { settingsWith } from "@/test/settings";

const flags = (extra: Partial<OnboardingState> = {}): OnboardingState => ({
  demo_loaded: false,
  demo_generated: false,
  own_project_started: false,
  add_section_tooltip_shown: false,
  ...extra,
});

const baseSettings = settingsWith();

const info = (path: string): ClipInfo => ({
  path,
  duration_secs: 5,
  width: 1080,
  height: 1920,
  fps: 30,
  codec: "h264",
  has_audio: true,
});

let bridge: FakeBridge;
let project: { sections: Section[] | null; name: string | null; settings: ProjectSettings };
const deps = {
  setSections: (s: Section[]) => (project.sections = s),
  setProjectName: (n: string) => (project.name = n),
  setSettings: (u: ProjectSettings | ((c: ProjectSettings) => ProjectSettings)) =>
    (project.settings = typeof u === "function" ? u(project.settings) : u),
};

/** The user's thumbnail folder, as the back-end names it. */
const THUMBS = "/home/ana/.cache/com.tallowick.morvale/thumbnails";

beforeEach(() => {
  project = { sections: null, name: null, settings: baseSettings };
  bridge = installFakeBridge({
    read_onboarding_state: flags(),
    save_onboarding_state: null,
    get_demo_clip_path: ({ filename }: Record<string, unknown>) => `/demo/${filename as string}`,
    get_clip_info: ({ path }: Record<string, unknown>) => info(path as string),
    generate_thumbnail: ({ outputPath }: Record<string, unknown>) => outputPath,
    get_temp_output_dir: "/home/ana/.cache/com.tallowick.morvale/demo_output",
    get_thumbnail_dir: THUMBS,
  });
});
afterEach(() => {
  removeFakeBridge();
  vi.restoreAllMocks();
});

async function started() {
  const hook = renderHook(() => useOnboarding(deps));
  await waitFor(() => expect(hook.result.current.loaded).toBe(true));
  return hook;
}

describe("useOnboarding", () => {
  // The demo counts as shown only once this page has loaded it: the stored flags alone describe
  // an earlier page, and after a restart the open project is an empty one.
  it.each([
    ["first run", flags(), false, { demoPending: false, isDemoProject: false, showDemoBanner: false, showAddSectionTooltip: false }],
    ["demo loaded now", flags(), true, { demoPending: true, isDemoProject: true, showDemoBanner: true, showAddSectionTooltip: false }],
    ["restart after loading the demo", flags({ demo_loaded: true }), false, { demoPending: true, isDemoProject: false, showDemoBanner: false, showAddSectionTooltip: false }],
    ["demo loaded now, already generated", flags({ demo_generated: true }), true, { demoPending: true, isDemoProject: true, showDemoBanner: false, showAddSectionTooltip: false }],
    ["restart after a demo run", flags({ demo_loaded: true, demo_generated: true }), false, { demoPending: true, isDemoProject: false, showDemoBanner: false, showAddSectionTooltip: false }],
    ["own project started", flags({ demo_loaded: true, own_project_started: true }), false, { demoPending: false, isDemoProject: false, showDemoBanner: false, showAddSectionTooltip: true }],
    ["tooltip dismissed", flags({ own_project_started: true, add_section_tooltip_shown: true }), false, { demoPending: false, isDemoProject: false, showDemoBanner: false, showAddSectionTooltip: false }],
  ])("derives the view: %s", async (_name, stored, loadsDemo, view) => {
    bridge.on("read_onboarding_state", stored);
    const { result } = await started();
    if (loadsDemo) await act(() => result.current.loadDemoProject());
    expect(result.current).toMatchObject(view);
  });

  it("counts as loaded with the defaults when reading fails", async () => {
    bridge.on("read_onboarding_state", () => {
      throw "boom";
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { result } = await started();
    expect(result.current.state).toEqual(flags());
  });

  it("loads the demo project and marks it loaded", async () => {
    const { result } = await started();
    await act(() => result.current.loadDemoProject());
    expect(project.name).toBe("Demo Project");
    expect(project.sections?.map((s) => [s.name, s.clips.map((c) => c.display_name)])).toEqual([
      ["Hook", ["hook-1.mp4", "hook-2.mp4"]],
      ["Body", ["body-1.mp4", "body-2.mp4"]],
      ["CTA", ["cta-1.mp4", "cta-2.mp4"]],
    ]);
    const first = project.sections![0];
    expect(first.id).toMatch(/^demo_section_\d+_\d+$/);
    expect(first).not.toHaveProperty("text_variants");
    expect(first.clips[0]).toMatchObject({
      path: "/demo/hook-1.mp4",
      info: info("/demo/hook-1.mp4"),
      thumbnail: `${THUMBS}/${first.clips[0].id}.jpg`,
    });
    expect(first.clips[0].id).toMatch(/^demo_clip_\d+_\d+$/);
    expect(project.settings).toMatchObject({ output_dir: "/home/ana/.cache/com.tallowick.morvale/demo_output", target_width: 1080, target_height: 1920 });
    expect(bridge.callsOf("save_onboarding_state")).toEqual([{ state: flags({ demo_loaded: true }) }]);
    expect(result.current.showDemoBanner).toBe(true);
    expect(result.current.demoLoading).toBe(false);
  });

  it("keeps clips whose probe or thumbnail fails and the size when no probe succeeds", async () => {
    bridge.on("get_clip_info", () => {
      throw "ffprobe failed";
    });
    bridge.on("generate_thumbnail", () => {
      throw "ffmpeg failed";
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { result } = await started();
    await act(() => result.current.loadDemoProject());
    expect(project.sections?.flatMap((s) => s.clips)).toHaveLength(6);
    expect(project.sections![0].clips[0]).not.toHaveProperty("info");
    expect(project.sections![0].clips[0]).not.toHaveProperty("thumbnail");
    expect(project.settings).toMatchObject({ target_width: 1920, target_height: 1080 });
    expect(log).toHaveBeenCalledWith("Failed to get demo clip info:", "ffprobe failed");
    expect(log).toHaveBeenCalledWith("Failed to generate demo thumbnail:", "ffmpeg failed");
  });

  it("loads nothing and keeps the flags when a demo clip is missing", async () => {
    bridge.on("get_demo_clip_path", ({ filename }: Record<string, unknown>) => {
      if (filename === "body-2.mp4") throw "Demo clip not found: /demo/body-2.mp4";
      return `/demo/${filename as string}`;
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { result } = await started();
    await act(() => result.current.loadDemoProject());
    expect(project).toEqual({ sections: null, name: null, settings: baseSettings });
    expect(bridge.callsOf("save_onboarding_state")).toEqual([]);
    expect(result.current.state).toEqual(flags());
    expect(result.current.demoLoading).toBe(false);
    expect(log).toHaveBeenCalledWith("Failed to load demo project:", "Demo clip not found: /demo/body-2.mp4");
  });

  it("keeps both flags when two markings follow each other at once", async () => {
    bridge.on("read_onboarding_state", flags({ demo_loaded: true }));
    const { result } = await started();
    act(() => {
      result.current.markDemoGenerated();
      result.current.markOwnProjectStarted();
    });
    expect(result.current.state).toEqual(flags({ demo_loaded: true, demo_generated: true, own_project_started: true }));
    expect(bridge.callsOf("save_onboarding_state").at(-1)).toEqual({ state: result.current.state });
  });

  it("keeps a new flag in the page when saving it fails", async () => {
    bridge.on("save_onboarding_state", () => {
      throw "Failed to write onboarding state: read-only";
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { result } = await started();
    act(() => result.current.markAddSectionTooltipShown());
    expect(result.current.state.add_section_tooltip_shown).toBe(true);
    await waitFor(() =>
      expect(log).toHaveBeenCalledWith("Failed to persist onboarding state:", "Failed to write onboarding state: read-only"),
    );
  });

  it("marks the own project only once", async () => {
    const { result } = await started();
    act(() => result.current.markOwnProjectStarted());
    act(() => result.current.markOwnProjectStarted());
    expect(bridge.callsOf("save_onboarding_state")).toHaveLength(1);
  });
});
