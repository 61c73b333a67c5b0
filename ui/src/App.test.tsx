import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { dragGrip, layOutBoard } from "@/test/board-layout";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fake-bridge";
import type { AppNotification, GenerateResult, OnboardingState } from "@/lib/types";
import { App } from "./App";

const flags: OnboardingState = {
  demo_loaded: false,
  demo_generated: false,
  own_project_started: false,
  add_section_tooltip_shown: false,
};

const result = (records: number, failed: number, extra: Partial<GenerateResult> = {}): GenerateResult => ({
  total_generated: records,
  output_dir: "/out",
  cancelled: false,
  records: Array.from({ length: records }, (_, i) => ({
    filename: `ad_${i}.mp4`,
    filepath: `/out/ad_${i}.mp4`,
    sections: [],
    total_duration_sec: 1,
    generated_at: "t",
  })),
  failed_count: failed,
  errors: Array.from({ length: Math.min(failed, 5) }, (_, i) => `Failed to render ${i}`),
  ...extra,
});

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge({
    get_ffmpeg_version: "7.1",
    read_onboarding_state: flags,
    save_onboarding_state: null,
    fetch_notifications: [],
    dismiss_notification: null,
    "plugin:shell|open": null,
    "plugin:dialog|open": null,
    get_thumbnail_dir: "/home/ana/.cache/com.tallowick.morvale/thumbnails",
    find_existing_outputs: [],
  });
});
afterEach(() => {
  removeFakeBridge();
  vi.restoreAllMocks();
});

async function startApp() {
  render(<App />);
  await waitFor(() => expect(bridge.listenerCount("generation-complete")).toBe(1));
}

/** Starts the page and loads the demo through its offer, as a first-run user does. */
async function startWithDemo() {
  bridge.on("get_demo_clip_path", ({ filename }: Record<string, unknown>) => `/demo/${filename as string}`);
  bridge.on("get_clip_info", () => {
    throw "no probe";
  });
  bridge.on("generate_thumbnail", () => {
    throw "no thumbnail";
  });
  bridge.on("get_temp_output_dir", "/tmp/morvale_demo_output");
  vi.spyOn(console, "error").mockImplementation(() => {});
  await startApp();
  await userEvent.click(await screen.findByRole("button", { name: /Try the demo project/ }));
  await screen.findByText(/This is a demo project/);
}

describe("ffmpeg badge", () => {
  it("shows nothing until the version answers, then the check mark", async () => {
    let answer!: (v: string) => void;
    bridge.on("get_ffmpeg_version", () => new Promise((resolve) => (answer = resolve)));
    await startApp();
    expect(screen.queryByLabelText(/FFmpeg/)).toBeNull();
    await act(async () => answer("7.1"));
    expect(screen.getByLabelText("FFmpeg 7.1 ready")).toBeInTheDocument();
  });

  it("shows the cross and writes the mail's version line for a missing ffmpeg", async () => {
    bridge.on("get_ffmpeg_version", "not found");
    await startApp();
    expect(await screen.findByLabelText("FFmpeg not available")).toBeInTheDocument();
    act(() => bridge.emit("generation-complete", result(0, 1)));
    await userEvent.click(await screen.findByRole("button", { name: /Troubleshoot/ }));
    await waitFor(() => expect(bridge.callsOf("plugin:shell|open")).toHaveLength(1));
    const url = bridge.callsOf("plugin:shell|open")[0].path as string;
    expect(decodeURIComponent(url)).toContain("App version: FFmpeg not found\n");
  });
});

describe("generation results", () => {
  it.each([
    [result(3, 2), "2 of 5 combination(s) failed."],
    [result(0, 4), "All 4 combination(s) failed to generate."],
  ])("opens the errors dialog: %#", async (done, text) => {
    await startApp();
    act(() => bridge.emit("generation-complete", done));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Generation Errors")).toBeInTheDocument();
    expect(within(dialog).getByText(text)).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole("button", { name: "OK" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("starts the errors dialog's focus on Close, so Enter closes it and sends no mail", async () => {
    await startApp();
    act(() => bridge.emit("generation-complete", result(0, 1)));
    const dialog = await screen.findByRole("dialog");
    await waitFor(() => expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Close" })));
    await userEvent.keyboard("{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(bridge.callsOf("plugin:shell|open")).toEqual([]);
  });

  it("opens nothing for a run without failures", async () => {
    await startApp();
    act(() => bridge.emit("generation-complete", result(2, 0)));
    expect(await screen.findByText(/Generated 2 videos/)).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("opens the dialog for a cancelled run with failures while the bar returns to idle", async () => {
    await startApp();
    act(() => bridge.emit("generation-complete", result(1, 2, { cancelled: true, errors: ["Generation cancelled", "Generation cancelled"] })));
    expect(await screen.findByRole("dialog")).toHaveTextContent("Generation cancelled");
    expect(screen.getByRole("button", { name: /Generate/, hidden: true })).toBeInTheDocument();
  });

  it("marks the demo generated after a demo run that produced files", async () => {
    await startWithDemo();
    act(() => bridge.emit("generation-complete", result(2, 0)));
    await waitFor(() =>
      expect(bridge.callsOf("save_onboarding_state").at(-1)).toEqual({ state: { ...flags, demo_loaded: true, demo_generated: true } }),
    );
    expect(screen.queryByText(/This is a demo project/)).toBeNull();
  });
});

describe("modal notifications", () => {
  const modal: AppNotification = {
    id: "m1",
    title: "Big news",
    body: "",
    kind: "info",
    display: "modal",
    cta_label: null,
    cta_url: null,
    date: null,
  };

  it("waits for the Settings dialog to close", async () => {
    let answer!: (l: AppNotification[]) => void;
    bridge.on("fetch_notifications", () => new Promise((resolve) => (answer = resolve)));
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: /Settings/ }));
    await act(async () => answer([modal]));
    expect(screen.queryByText("Big news")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(await screen.findByRole("dialog", { name: /Big news/ })).toBeInTheDocument();
  });
});

describe("after a restart that left the demo unfinished", () => {
  const restarted = { ...flags, demo_loaded: true };
  const modal: AppNotification = {
    id: "m2",
    title: "Spring update",
    body: "",
    kind: "update",
    display: "modal",
    cta_label: null,
    cta_url: null,
    date: null,
  };

  it("shows no demo banner over the empty project, and the modal notification shows", async () => {
    bridge.on("read_onboarding_state", restarted);
    bridge.on("fetch_notifications", [modal]);
    await startApp();
    expect(await screen.findByRole("dialog", { name: /Spring update/ })).toBeInTheDocument();
    expect(screen.getByTitle("Rename project")).toHaveTextContent("Untitled Project");
    expect(screen.queryByText(/This is a demo project/)).toBeNull();
  });

  it("does not count a run of the user's own project as a demo run", async () => {
    bridge.on("read_onboarding_state", restarted);
    await startApp();
    act(() => bridge.emit("generation-complete", result(2, 0)));
    expect(await screen.findByText(/Generated 2 videos/)).toBeInTheDocument();
    expect(bridge.callsOf("save_onboarding_state")).toEqual([]);
  });

  it("counts loading a project as leaving the demo", async () => {
    bridge.on("read_onboarding_state", restarted);
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: "Load" }));
    await waitFor(() =>
      expect(bridge.callsOf("save_onboarding_state").at(-1)).toEqual({ state: { ...restarted, own_project_started: true } }),
    );
  });
});

describe("clip preview", () => {
  it("shows the properties of a clip whose probe lands while its preview is open", async () => {
    let answer!: (info: unknown) => void;
    bridge.on("plugin:dialog|open", "/home/ana/p.vcproj");
    bridge.on("plugin:fs|exists", true);
    bridge.on("load_project", {
      name: "Spring",
      sections: [{ id: "section_1_1", name: "Hook", clips: [{ id: "clip_1_1", path: "/v/a.mp4", display_name: "a.mp4" }] }],
      settings: { output_dir: "/out", naming_pattern: "ad_{index}.mp4", target_width: 1080, target_height: 1920, thumbnail_path: null },
    });
    bridge.on("get_clip_info", () => new Promise((resolve) => (answer = resolve)));
    bridge.on("generate_thumbnail", ({ outputPath }: Record<string, unknown>) => outputPath);
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: "Load" }));
    await userEvent.click(await screen.findByTitle("Preview and trim"));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).queryByTestId("clip-properties")).toBeNull();

    await act(async () =>
      answer({ path: "/v/a.mp4", duration_secs: 4, width: 1280, height: 720, fps: 25, codec: "h264", has_audio: true }),
    );
    expect(within(dialog).getByTestId("clip-properties")).toHaveTextContent("1280x720 · 25.0 fps · h264 · 4.0s · Audio");
    expect(within(dialog).getByTestId("trim-end-time")).toHaveTextContent("0:04.0");
  });
});

describe("modal surfaces", () => {
  const doc = (clips: unknown[]) => ({
    name: "Spring",
    sections: [{ id: "section_1_1", name: "Hook", clips }],
    settings: { output_dir: "/out", naming_pattern: "ad_{index}.mp4", target_width: 1080, target_height: 1920, thumbnail_path: null },
  });
  const probed = { path: "/v/a.mp4", duration_secs: 4, width: 1280, height: 720, fps: 25, codec: "h264", has_audio: true };

  async function loadClips(clips: unknown[], exists: (path: string) => boolean = () => true) {
    bridge.on("plugin:dialog|open", "/home/ana/p.vcproj");
    bridge.on("plugin:fs|exists", ({ path }: Record<string, unknown>) => exists(path as string));
    bridge.on("load_project", doc(clips));
    bridge.on("get_clip_info", probed);
    bridge.on("generate_thumbnail", ({ outputPath }: Record<string, unknown>) => outputPath);
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: "Load" }));
  }

  it("holds the page inert from the preview through the overlays it opens, and gives the focus back to the card", async () => {
    await loadClips([{ id: "clip_1_1", path: "/v/a.mp4", display_name: "a.mp4", info: probed }]);
    const preview = await screen.findByTitle("Preview and trim");
    const page = preview.closest("body > *")!;
    expect(page).not.toHaveAttribute("inert");
    await userEvent.click(preview);
    const dialog = await screen.findByRole("dialog");
    expect(page).toHaveAttribute("inert");
    await userEvent.click(within(dialog).getByRole("button", { name: /Text Overlays/ }));
    const editor = await screen.findByTestId("overlay-editor");
    await waitFor(() => expect(editor.contains(document.activeElement)).toBe(true));
    expect(page).toHaveAttribute("inert");
    expect(editor.closest("[inert]")).toBeNull();

    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByTestId("overlay-editor")).toBeNull());
    expect(page).not.toHaveAttribute("inert");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTitle("Preview and trim")));
  });

  it("says on its card that a clip's file is missing after a load, and only on that card", async () => {
    await loadClips(
      [
        { id: "clip_1_1", path: "/v/a.mp4", display_name: "a.mp4", info: probed },
        { id: "clip_1_2", path: "/usb/gone.mp4", display_name: "gone.mp4", info: { ...probed, path: "/usb/gone.mp4" } },
      ],
      (path) => path !== "/usb/gone.mp4",
    );
    const missing = await screen.findByTestId("clip-missing");
    expect(missing).toHaveTextContent("File missing");
    expect(missing).toHaveAttribute("title", "The file is missing: /usb/gone.mp4");
    const [there, gone] = screen.getAllByTestId("clip-card");
    expect(gone).toContainElement(missing);
    expect(within(there).queryByTestId("clip-missing")).toBeNull();
    expect(there).toHaveTextContent("1280x720 · h264");
  });
});

describe("board", () => {
  it("keeps the overlay text typed before a section is dragged", async () => {
    layOutBoard();
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    const overlaysOf = (name: string) =>
      within(screen.getAllByTestId("section-column").find((c) => within(c).queryByText(name))!).getByTitle(/Section text overlays/);

    await userEvent.click(overlaysOf("Section 1"));
    await userEvent.click(screen.getByRole("button", { name: /Add Text Variant/ }));
    const text = screen.getByLabelText("Layer text");
    await userEvent.clear(text);
    await userEvent.type(text, "Sale");
    await userEvent.click(screen.getByRole("button", { name: /Back/ }));

    const [grip] = screen.getAllByRole("button", { name: "Drag to reorder" });
    await dragGrip(grip, { x: 20, y: 20 }, { x: 20 + 314, y: 20 });
    const names = screen.getAllByTestId("section-column").map((c) => within(c).getByTitle("Rename section").textContent);
    expect(names).toEqual(["Section 2", "Section 1"]);
    await userEvent.click(overlaysOf("Section 1"));
    expect(screen.getByLabelText("Layer text")).toHaveValue("Sale");
  }, 60000); // bounds a hang only: this walk through the page is long on a busy machine
});

describe("keyboard focus", () => {
  /** A page with one section holding one probed clip. */
  async function startWithClip() {
    bridge.on("plugin:dialog|open", ["/v/a.mp4"]);
    bridge.on("get_clip_info", { path: "/v/a.mp4", duration_secs: 3, width: 1920, height: 1080, fps: 30, codec: "h264", has_audio: true });
    bridge.on("generate_thumbnail", ({ outputPath }: Record<string, unknown>) => outputPath);
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    await userEvent.click(screen.getByRole("button", { name: /Add Clips/ }));
    await screen.findByTestId("clip-card");
  }

  it.each([
    ["Settings, from the header", () => within(screen.getByRole("banner")).getByRole("button", { name: /Settings/ })],
    ["Settings, from the output folder", () => screen.getByTitle("Choose an output folder")],
    ["the clip preview", () => screen.getByTitle("Preview and trim")],
  ])("returns to the control that opened %s when Escape closes it", async (_what, opener) => {
    await startWithClip();
    await userEvent.click(opener());
    await screen.findByRole("dialog");
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toBe(opener());
  });

  it.each([
    ["a clip's overlays", "Escape", () => screen.getByTitle(/^Text overlays/)],
    ["a clip's overlays", "Done", () => screen.getByTitle(/^Text overlays/)],
    ["a section's overlays", "Back", () => screen.getByTitle(/Section text overlays/)],
  ])("returns to the control that opened the editor of %s when %s closes it", async (_what, close, opener) => {
    await startWithClip();
    await userEvent.click(opener());
    await screen.findByTestId("overlay-editor");
    await userEvent.click(screen.getByRole("button", { name: /Add Text Variant/ }));
    if (close === "Escape") await userEvent.keyboard("{Escape}");
    else await userEvent.click(screen.getByRole("button", { name: new RegExp(close) }));
    expect(screen.queryByTestId("overlay-editor")).toBeNull();
    expect(document.activeElement).toBe(opener());
  });

  it.each([
    ["a section", "Rename section", "Section name", "Opening{Enter}", "Opening"],
    ["a section", "Rename section", "Section name", "Opening{Escape}", "Section 1"],
    ["the project", "Rename project", "Project name", "Spring{Enter}", "Spring"],
  ])("returns to the name of %s when the keyboard ends its renaming (%#)", async (_what, button, field, keys, name) => {
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    await userEvent.click(screen.getByTitle(button));
    await userEvent.type(screen.getByLabelText(field), keys);
    expect(screen.getByTitle(button)).toHaveTextContent(name);
    expect(document.activeElement).toBe(screen.getByTitle(button));
  });

  it("stays where a click put it when renaming ends that way", async () => {
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    await userEvent.click(screen.getByTitle("Rename section"));
    await userEvent.type(screen.getByLabelText("Section name"), "Opening");
    await userEvent.click(screen.getByTitle("Rename project"));
    expect(screen.getByTitle("Rename section")).toHaveTextContent("Opening");
    expect(document.activeElement).toBe(screen.getByLabelText("Project name"));
  });
});

describe("header", () => {
  it("keeps the project name when renamed to blanks", async () => {
    await startApp();
    await userEvent.click(screen.getByTitle("Rename project"));
    const field = screen.getByLabelText("Project name");
    await userEvent.clear(field);
    await userEvent.type(field, "   {Enter}");
    expect(screen.getByTitle("Rename project")).toHaveTextContent("Untitled Project");
  });

  it("shows the Help dialog with the configured addresses", async () => {
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: "Help" }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText(/modular video ad generator/)).toBeInTheDocument();
    const mail = within(dialog).getByRole("link", { name: /@/ });
    await userEvent.click(mail);
    await waitFor(() => expect(bridge.callsOf("plugin:shell|open")[0].path).toMatch(/^mailto:/));
  });
});

describe("generate", () => {
  it("asks for a folder first; a cancelled dialog starts nothing, a chosen one is kept and used", async () => {
    let folder: string | null = null;
    bridge.on("plugin:dialog|open", (args: Record<string, unknown>) => (args.directory ? folder : ["/v/a.mp4"]));
    bridge.on("get_clip_info", { path: "/v/a.mp4", duration_secs: 3, width: 1920, height: 1080, fps: 30, codec: "h264", has_audio: true });
    bridge.on("generate_thumbnail", ({ outputPath }: Record<string, unknown>) => outputPath);
    bridge.on("generate_combinations", () => new Promise(() => {}));
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    await userEvent.click(screen.getByRole("button", { name: /Add Clips/ }));
    await screen.findByTestId("clip-card");

    await userEvent.click(screen.getByRole("button", { name: /Generate/ }));
    await waitFor(() => expect(bridge.callsOf("plugin:dialog|open").at(-1)).toMatchObject({ directory: true, title: "Choose output folder" }));
    expect(bridge.callsOf("generate_combinations")).toEqual([]);
    expect(screen.getByText("no output folder")).toBeInTheDocument();

    folder = "/home/ana/out";
    await userEvent.click(screen.getByRole("button", { name: /Generate/ }));
    await waitFor(() => expect(bridge.callsOf("generate_combinations")).toHaveLength(1));
    expect(bridge.callsOf("generate_combinations")[0]).toMatchObject({ config: { output_dir: "/home/ana/out" } });
    expect(screen.getByText("~/out")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /Cancel/ })).toBeInTheDocument();
  });

  it.each([
    ["Cancel", 0],
    ["Replace", 1],
  ])("asks before replacing files that exist; %s", async (answer, runs) => {
    bridge.on("plugin:dialog|open", (args: Record<string, unknown>) => (args.directory ? "/home/u/Camera" : ["/v/a.mp4"]));
    bridge.on("get_clip_info", { path: "/v/a.mp4", duration_secs: 3, width: 1920, height: 1080, fps: 30, codec: "h264", has_audio: true });
    bridge.on("generate_thumbnail", ({ outputPath }: Record<string, unknown>) => outputPath);
    bridge.on("generate_combinations", () => new Promise(() => {}));
    bridge.on("find_existing_outputs", ["MVI_0001.MOV", "MVI_0002.MOV", "MVI_0003.MOV"]);
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    await userEvent.click(screen.getByRole("button", { name: /Add Clips/ }));
    await screen.findByTestId("clip-card");

    await userEvent.click(screen.getByRole("button", { name: /Generate/ }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("3 files in /home/u/Camera will be replaced")).toBeInTheDocument();
    expect(within(dialog).getByText("MVI_0002.MOV")).toBeInTheDocument();
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(bridge.callsOf("generate_combinations")).toEqual([]);

    await userEvent.click(within(dialog).getByRole("button", { name: answer }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(bridge.callsOf("generate_combinations")).toHaveLength(runs));
    expect(bridge.callsOf("find_existing_outputs")).toHaveLength(1);
  });
});

describe("demo project", () => {
  it("is offered on a first run and loads three sections of two clips", async () => {
    bridge.on("get_demo_clip_path", ({ filename }: Record<string, unknown>) => `/demo/${filename as string}`);
    bridge.on("get_clip_info", () => {
      throw "no probe";
    });
    bridge.on("generate_thumbnail", () => {
      throw "no thumbnail";
    });
    bridge.on("get_temp_output_dir", "/home/ana/.cache/com.tallowick.morvale/demo_output");
    vi.spyOn(console, "error").mockImplementation(() => {});
    await startApp();
    await userEvent.click(await screen.findByRole("button", { name: /Try the demo project/ }));
    expect(await screen.findByText(/This is a demo project/)).toBeInTheDocument();
    expect(screen.getAllByTestId("section-column")).toHaveLength(3);
    expect(screen.getAllByTestId("clip-card")).toHaveLength(6);
    expect(screen.getByTitle("Rename project")).toHaveTextContent("Demo Project");
    expect(screen.queryByRole("button", { name: /Try the demo project/ })).toBeNull();
  });

  it("is not offered once the demo was loaded before", async () => {
    bridge.on("read_onboarding_state", { ...flags, demo_loaded: true, own_project_started: true });
    await startApp();
    await screen.findByRole("button", { name: /Add Section/ });
    expect(screen.queryByRole("button", { name: /Try the demo project/ })).toBeNull();
  });
});

describe("project files", () => {
  it("tells the user when a save fails, and closes the message on OK", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.on("plugin:dialog|save", "/ro/p.vcproj");
    bridge.on("save_project", () => {
      throw "Failed to write project file: Read-only file system (os error 30)";
    });
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("The project was not saved");
    expect(dialog).toHaveTextContent("Failed to write project file: Read-only file system (os error 30)");
    await userEvent.click(screen.getByRole("button", { name: "OK" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("counts the demo as left after a load, also a cancelled one", async () => {
    await startWithDemo();
    await userEvent.click(screen.getByRole("button", { name: "Load" }));
    await waitFor(() =>
      expect(bridge.callsOf("save_onboarding_state").at(-1)).toEqual({
        state: { ...flags, demo_loaded: true, own_project_started: true },
      }),
    );
    expect(screen.queryByText(/This is a demo project/)).toBeNull();
  });
});

describe("manifest export", () => {
  it("exports the planned records from the header and the run's records from the bar", async () => {
    bridge.on("plugin:dialog|open", (args: Record<string, unknown>) => (args.directory ? null : ["/v/hook.mp4", "/v/hook 2.mp4"]));
    bridge.on("get_clip_info", () => {
      throw "no probe";
    });
    bridge.on("generate_thumbnail", () => {
      throw "no thumbnail";
    });
    bridge.on("plugin:dialog|save", "/home/ana/m.csv");
    bridge.on("export_csv", null);
    vi.spyOn(console, "error").mockImplementation(() => {});
    await startApp();
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    await userEvent.click(screen.getByRole("button", { name: /Add Clips/ }));
    await waitFor(() => expect(screen.getAllByTestId("clip-card")).toHaveLength(2));
    expect(screen.getByTestId("header-counts")).toHaveTextContent("2 = 2");

    await userEvent.click(within(screen.getByRole("banner")).getByRole("button", { name: /Export CSV/ }));
    await waitFor(() => expect(bridge.callsOf("export_csv")).toHaveLength(1));
    expect(bridge.callsOf("plugin:dialog|save")[0]).toMatchObject({
      defaultPath: "Untitled Project_manifest.csv",
      filters: [{ name: "CSV", extensions: ["csv"] }],
    });
    const planned = bridge.callsOf("export_csv")[0];
    expect(planned.outputPath).toBe("/home/ana/m.csv");
    expect((planned.records as { filename: string }[]).map((r) => r.filename)).toEqual(["ad_0001.mp4", "ad_0002.mp4"]);

    act(() => bridge.emit("generation-complete", result(1, 0)));
    await userEvent.click(within(screen.getByTestId("generate-bar")).getByRole("button", { name: /Export CSV/ }));
    await waitFor(() => expect(bridge.callsOf("export_csv")).toHaveLength(2));
    expect(bridge.callsOf("export_csv")[1].records).toEqual(result(1, 0).records);
  });
});

