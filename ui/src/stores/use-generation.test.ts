import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fake-bridge";
import { useGeneration } from "./use-generation";
import type { GenerateResult, Section } from "@/lib/types";
import { settingsWith } from "@/test/settings";

const settings = settingsWith({ output_dir: "/out" });
const sections: Section[] = [
  { id: "section_1_1", name: "Hook", clips: [{ id: "clip_1_1", path: "/v/a.mp4", display_name: "a.mp4" }] },
];
const result = (extra: Partial<GenerateResult> = {}): GenerateResult => ({
  total_generated: 1,
  output_dir: "/out",
  cancelled: false,
  records: [
    { filename: "ad_0001.mp4", filepath: "/out/ad_0001.mp4", sections: [], total_duration_sec: 2, generated_at: "t" },
  ],
  failed_count: 0,
  errors: [],
  ...extra,
});

let bridge: FakeBridge;
// The pending answer of generate_combinations, released by the test.
let finishRun: (r: GenerateResult) => void;

beforeEach(() => {
  bridge = installFakeBridge({
    generate_combinations: () => new Promise<GenerateResult>((resolve) => (finishRun = resolve)),
    cancel_generation: null,
  });
});
afterEach(() => removeFakeBridge());

async function started() {
  const hook = renderHook(() => useGeneration());
  await waitFor(() => expect(bridge.listenerCount("generation-complete")).toBe(1));
  return hook;
}

describe("useGeneration", () => {
  it("follows a run through progress to completion", async () => {
    const { result: hook } = await started();
    let run!: Promise<void>;
    act(() => {
      run = hook.current.generate(sections, settings);
    });
    expect(hook.current.status).toBe("generating");
    expect(bridge.callsOf("generate_combinations")[0]).toEqual({
      config: expect.objectContaining({ output_dir: "/out", naming_pattern: "ad_{index}.mp4" }),
    });

    act(() => bridge.emit("generation-progress", { current: 0, total: 1, current_file: "" }));
    expect(hook.current.progress).toEqual({ current: 0, total: 1, current_file: "" });

    const done = result();
    act(() => bridge.emit("generation-complete", done));
    expect(hook.current.status).toBe("complete");
    expect(hook.current.result).toEqual(done);

    await act(async () => {
      finishRun(done);
      await run;
    });
    expect(hook.current.status).toBe("complete");
  });

  it("hands each completed run's result once to the latest onResult", async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const hook = renderHook(({ onResult }) => useGeneration(onResult), { initialProps: { onResult: first } });
    await waitFor(() => expect(bridge.listenerCount("generation-complete")).toBe(1));
    hook.rerender({ onResult: latest });
    const done = result({ failed_count: 1, errors: ["boom"] });
    act(() => bridge.emit("generation-complete", done));
    expect(first).not.toHaveBeenCalled();
    expect(latest.mock.calls).toEqual([[done]]);
    const again = result({ total_generated: 2 });
    act(() => bridge.emit("generation-complete", again));
    expect(latest.mock.calls).toEqual([[done], [again]]);
  });

  it.each([
    ["cancelled", result({ cancelled: true, failed_count: 2, records: [] }), "idle", null],
    ["all failed", result({ records: [], total_generated: 0, failed_count: 3, errors: ["boom", "b"] }), "error", "All 3 combination(s) failed. boom"],
    ["all failed without texts", result({ records: [], total_generated: 0, failed_count: 1 }), "error", "All 1 combination(s) failed. "],
    ["partly failed", result({ failed_count: 2, errors: ["x"] }), "complete", null],
  ])("ends a %s run as %s", async (_label, done, status, error) => {
    const { result: hook } = await started();
    act(() => void hook.current.generate(sections, settings));
    act(() => bridge.emit("generation-complete", done));
    expect(hook.current.status).toBe(status);
    expect(hook.current.error).toBe(error);
    expect(hook.current.result).toEqual(done);
  });

  it("shows a refused run's text and clears it on reset", async () => {
    bridge.on("generate_combinations", () => {
      throw "No combinations to generate. Ensure all sections have at least one clip.";
    });
    const { result: hook } = await started();
    await act(() => hook.current.generate(sections, settings));
    expect(hook.current.status).toBe("error");
    expect(hook.current.error).toBe("No combinations to generate. Ensure all sections have at least one clip.");
    act(() => hook.current.reset());
    expect(hook.current).toMatchObject({ status: "idle", error: null, result: null, progress: null });
  });

  it("cancels through the back-end and stays generating until the completion event", async () => {
    const { result: hook } = await started();
    act(() => void hook.current.generate(sections, settings));
    act(() => hook.current.cancel());
    await waitFor(() => expect(bridge.callsOf("cancel_generation")).toHaveLength(1));
    expect(hook.current.status).toBe("generating");
    act(() => bridge.emit("generation-complete", result({ cancelled: true })));
    expect(hook.current.status).toBe("idle");
  });

  it("only logs a failed cancel", async () => {
    bridge.on("cancel_generation", () => {
      throw "state not managed";
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { result: hook } = await started();
    act(() => hook.current.cancel());
    await waitFor(() => expect(log).toHaveBeenCalledWith("Failed to cancel:", "state not managed"));
    log.mockRestore();
  });

  it("clears the last run when a new one starts", async () => {
    const { result: hook } = await started();
    act(() => void hook.current.generate(sections, settings));
    act(() => bridge.emit("generation-progress", { current: 1, total: 1, current_file: "a" }));
    act(() => bridge.emit("generation-complete", result()));
    act(() => void hook.current.generate(sections, settings));
    expect(hook.current).toMatchObject({ status: "generating", progress: null, result: null, error: null });
  });

  it("unsubscribes when the page goes", async () => {
    const { unmount } = await started();
    unmount();
    expect(bridge.listenerCount("generation-progress")).toBe(0);
    expect(bridge.listenerCount("generation-complete")).toBe(0);
  });
});

describe("useGeneration before a run that would replace files", () => {
  const configOf = (args: Record<string, unknown>) => args.config as { output_dir: string };

  it("starts at once when none of the planned files exists, checking the same config", async () => {
    bridge.on("find_existing_outputs", []);
    const { result: hook } = await started();
    act(() => void hook.current.generateAsking(sections, settings));
    // The run is asked for right after its state is set; that state reaches the hook with its
    // next render, which may come after the call is seen.
    await waitFor(() => {
      expect(bridge.callsOf("generate_combinations")).toHaveLength(1);
      expect(hook.current.status).toBe("generating");
    });
    expect(hook.current.replaceQuestion).toBeNull();
    expect(bridge.callsOf("find_existing_outputs")).toEqual(bridge.callsOf("generate_combinations"));
    expect(configOf(bridge.callsOf("generate_combinations")[0]).output_dir).toBe("/out");
  });

  it.each([
    ["Cancel starts nothing", false, 0, "idle"],
    ["Replace starts the run", true, 1, "generating"],
  ] as const)("asks once when files exist: %s", async (_label, replace, runs, status) => {
    bridge.on("find_existing_outputs", ["ad_0001.mp4", "ad_0002.mp4", "ad_0003.mp4"]);
    const { result: hook } = await started();
    await act(() => hook.current.generateAsking(sections, settings));
    // A second Generate while the question is open asks nothing more and starts nothing.
    await act(() => hook.current.generateAsking(sections, settings));
    expect(hook.current.replaceQuestion).toMatchObject({
      outputDir: "/out",
      names: ["ad_0001.mp4", "ad_0002.mp4", "ad_0003.mp4"],
    });
    expect(bridge.callsOf("find_existing_outputs")).toHaveLength(1);
    expect(bridge.callsOf("generate_combinations")).toEqual([]);
    expect(hook.current.status).toBe("idle");

    act(() => hook.current.answerReplace(replace));
    expect(hook.current.replaceQuestion).toBeNull();
    await waitFor(() => expect(bridge.callsOf("generate_combinations")).toHaveLength(runs));
    expect(hook.current.status).toBe(status);
    expect(bridge.callsOf("generate_combinations")).toEqual(bridge.callsOf("find_existing_outputs").slice(0, runs));

    // Answered, the next Generate asks again.
    await act(() => hook.current.generateAsking(sections, settings));
    expect(bridge.callsOf("find_existing_outputs")).toHaveLength(2);
  });

  it("shows the check's refusal as a refused run's, and starts nothing", async () => {
    bridge.on("find_existing_outputs", () => {
      throw "The output folder must be an absolute path: https://example.invalid/login";
    });
    const { result: hook } = await started();
    await act(() => hook.current.generateAsking(sections, { ...settings, output_dir: "https://example.invalid/login" }));
    expect(hook.current).toMatchObject({
      status: "error",
      error: "The output folder must be an absolute path: https://example.invalid/login",
      replaceQuestion: null,
    });
    expect(bridge.callsOf("generate_combinations")).toEqual([]);
    bridge.on("find_existing_outputs", []);
    act(() => void hook.current.generateAsking(sections, settings));
    await waitFor(() => expect(bridge.callsOf("generate_combinations")).toHaveLength(1));
  });
});

describe("useGeneration opening the output folder", () => {
  it("keeps Open Folder's failure text until Dismiss", async () => {
    const text = "Failed to open Explorer: no program to show folders is installed (xdg-open exit 3): /out";
    bridge.on("open_in_finder", () => {
      throw text;
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { result: hook } = await started();
    await act(() => hook.current.openFolder("/out"));
    expect(bridge.callsOf("open_in_finder")).toEqual([{ path: "/out" }]);
    expect(hook.current.folderError).toBe(text);
    expect(log).toHaveBeenCalledWith("Failed to open folder:", text);
    act(() => hook.current.reset());
    expect(hook.current.folderError).toBeNull();

    bridge.on("open_in_finder", null);
    await act(() => hook.current.openFolder("/out"));
    expect(hook.current.folderError).toBeNull();
    log.mockRestore();
  });
});
