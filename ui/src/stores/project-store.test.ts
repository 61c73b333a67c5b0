import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ClipInfo, ProjectSettings, Section } from "@/lib/types";
import { DEFAULT_SETTINGS, thumbnailFileName } from "@/lib/project";
import { createTaskQueue } from "@/lib/task-queue";

// The platform module is replaced at its boundary: every host call lands in `host`, which the
// tests steer per command (an answer, a failure, or a promise they resolve themselves).
type Handler = (args: Record<string, unknown>) => unknown;
const host = {
  calls: [] as Array<[string, Record<string, unknown>]>,
  handlers: new Map<string, Handler>(),
  on(cmd: string, handler: Handler) {
    this.handlers.set(cmd, handler);
  },
  async call(cmd: string, args: Record<string, unknown> = {}) {
    this.calls.push([cmd, args]);
    const handler = this.handlers.get(cmd);
    if (!handler) throw `no fake for ${cmd}`;
    return handler(args);
  },
};

vi.mock("@/platform", () => ({
  errorText: (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e)),
  invoke: (cmd: string, args?: Record<string, unknown>) => host.call(cmd, args),
  dialog: {
    open: (options: Record<string, unknown>) => host.call("dialog.open", options),
    save: (options: Record<string, unknown>) => host.call("dialog.save", options),
  },
  fs: { exists: (path: string) => host.call("fs.exists", { path }) },
}));

/** The user's thumbnail folder, as the back-end names it. */
const THUMBS = "/home/ana/.cache/com.tallowick.morvale/thumbnails";

const { createProjectStore, LOAD_FAILED_TITLE, SAVE_FAILED_TITLE } = await import("./project-store");

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const info = (path: string, width = 1080, height = 1920): ClipInfo => ({
  path,
  duration_secs: 5,
  width,
  height,
  fps: 30,
  codec: "h264",
  has_audio: true,
});

/** Lets every pending host answer and the store's follow-up steps run. */
const settle = () => new Promise((r) => setTimeout(r, 0));

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  host.calls = [];
  host.handlers.clear();
  host.on("get_clip_info", ({ path }) => info(path as string));
  host.on("generate_thumbnail", ({ outputPath }) => outputPath);
  host.on("get_thumbnail_dir", () => THUMBS);
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const commandCalls = () => host.calls.filter(([cmd]) => !cmd.includes("."));

describe("adding clips", () => {
  it("adds the picked files in the dialog's order, each probed and then thumbnailed", async () => {
    const store = createProjectStore();
    const hook = store.addSection("Hook");
    host.on("dialog.open", () => ["C:\\Videos\\Spring\\hook.mp4", "/v/b.mov", "/v/c.webm"]);
    await store.addClipsToSection(hook);

    const [dialogCall] = host.calls;
    expect(dialogCall).toEqual([
      "dialog.open",
      { multiple: true, filters: [{ name: "Video", extensions: ["mp4", "mov", "avi", "mkv", "webm", "m4v"] }] },
    ]);
    const clips = store.getState().sections[0].clips;
    expect(clips.map((c) => c.display_name)).toEqual(["hook.mp4", "b.mov", "c.webm"]);
    expect(clips.every((c) => /^clip_\d+_\d+$/.test(c.id))).toBe(true);
    expect(clips[1]).toEqual({
      id: clips[1].id,
      path: "/v/b.mov",
      display_name: "b.mov",
      info: info("/v/b.mov"),
      thumbnail: `${THUMBS}/${clips[1].id}.jpg`,
    });
    const paths = ["C:\\Videos\\Spring\\hook.mp4", "/v/b.mov", "/v/c.webm"];
    // Each clip's own steps come in order; the clips are asked for in the dialog's order.
    for (const path of paths) {
      const steps = commandCalls().filter(([, args]) => (args.path ?? args.videoPath) === path);
      expect(steps.map(([cmd]) => cmd)).toEqual(["get_clip_info", "generate_thumbnail"]);
    }
    expect(commandCalls().filter(([cmd]) => cmd === "get_clip_info").map(([, args]) => args.path)).toEqual(paths);
    expect(commandCalls().filter(([cmd]) => cmd === "get_thumbnail_dir")).toHaveLength(3);
    expect(store.getState().combinationCount).toBe(3);
  });

  it.each([[null], [[]]])("does nothing when the dialog answers %j", async (answer) => {
    const store = createProjectStore();
    const id = store.addSection();
    host.on("dialog.open", () => answer);
    const before = store.getState();
    await store.addClipsToSection(id);
    expect(store.getState()).toBe(before);
    expect(commandCalls()).toEqual([]);
  });

  it("keeps a clip whose probe or thumbnail fails, and tells the console why", async () => {
    const store = createProjectStore();
    const id = store.addSection();
    host.on("dialog.open", () => ["/v/broken.mp4"]);
    host.on("get_clip_info", () => {
      throw "Failed to run ffprobe: No such file or directory (os error 2)";
    });
    host.on("generate_thumbnail", () => {
      throw "Thumbnail generation failed: x";
    });
    await store.addClipsToSection(id);
    const [clip] = store.getState().sections[0].clips;
    expect(clip).toEqual({ id: clip.id, path: "/v/broken.mp4", display_name: "broken.mp4" });
    expect(errors).toHaveBeenCalledWith(
      "Failed to get clip info:",
      "Failed to run ffprobe: No such file or directory (os error 2)",
    );
    expect(errors).toHaveBeenCalledWith("Failed to generate thumbnail:", "Thumbnail generation failed: x");
    expect(store.getState().settings).toEqual(DEFAULT_SETTINGS);
  });

  it.each([
    ["the first clips of an empty project set the size", false, false, [1080, 1920]],
    ["clips added to a project that has clips leave it", true, false, [1920, 1080]],
    ["an unprobed first clip leaves it", false, true, [1920, 1080]],
  ])("target size: %s", async (_name, projectHasClips, firstProbeFails, [w, h]) => {
    const store = createProjectStore();
    const hook = store.addSection("Hook");
    const body = store.addSection("Body");
    if (projectHasClips) {
      host.on("dialog.open", () => ["/v/existing.mp4"]);
      host.on("get_clip_info", ({ path }) => info(path as string, 1920, 1080));
      await store.addClipsToSection(hook);
    }
    host.on("dialog.open", () => ["/v/first.mp4", "/v/second.mp4"]);
    host.on("get_clip_info", ({ path }) => {
      if (firstProbeFails && path === "/v/first.mp4") throw "probe failed";
      return path === "/v/first.mp4" ? info("/v/first.mp4", 1080, 1920) : info("/v/second.mp4", 720, 1280);
    });
    await store.addClipsToSection(body);
    const { target_width, target_height } = store.getState().settings;
    expect([target_width, target_height]).toEqual([w, h]);
  });

  it("applies a late probe to the project as it is then, keeping edits made meanwhile", async () => {
    const store = createProjectStore();
    const hook = store.addSection("Hook");
    const probe = deferred<ClipInfo>();
    host.on("dialog.open", () => ["/v/a.mp4"]);
    host.on("get_clip_info", () => probe.promise);
    const adding = store.addClipsToSection(hook);
    await settle();

    store.renameSection(hook, "Opening");
    const body = store.addSection("Body");
    store.setSettings((s) => ({ ...s, output_dir: "/out", target_width: 640 }));
    store.setProjectName("Spring");

    probe.resolve(info("/v/a.mp4", 1080, 1920));
    await adding;
    const state = store.getState();
    expect(state.projectName).toBe("Spring");
    expect(state.sections.map((s) => [s.id, s.name, s.clips.length])).toEqual([
      [hook, "Opening", 1],
      [body, "Body", 0],
    ]);
    // The size rule looked at the project as it was when the addition began: it had no clip.
    expect(state.settings).toMatchObject({ output_dir: "/out", target_width: 1080, target_height: 1920 });
  });

  it("drops the clips when their section was removed meanwhile", async () => {
    const store = createProjectStore();
    const hook = store.addSection("Hook");
    const body = store.addSection("Body");
    const pick = deferred<string[]>();
    host.on("dialog.open", () => pick.promise);
    const adding = store.addClipsToSection(hook);
    store.removeSection(hook);
    pick.resolve(["/v/a.mp4"]);
    await adding;
    expect(store.getState().sections.map((s) => [s.id, s.clips.length])).toEqual([[body, 0]]);
  });

  it("leaves the output size of a project loaded meanwhile alone", async () => {
    const store = createProjectStore();
    const hook = store.addSection("Hook");
    const probe = deferred<ClipInfo>();
    host.on("dialog.open", () => ["/v/a.mp4"]);
    host.on("get_clip_info", () => probe.promise);
    const adding = store.addClipsToSection(hook);
    await settle();

    host.on("dialog.open", () => "/p.vcproj");
    host.on("load_project", () => ({ name: "Loaded", sections: [], settings: { ...DEFAULT_SETTINGS, target_width: 720, target_height: 720 } }));
    await store.loadProject();
    probe.resolve(info("/v/a.mp4", 1080, 1920));
    await adding;
    const state = store.getState();
    expect(state.projectName).toBe("Loaded");
    expect(state.sections).toEqual([]);
    expect([state.settings.target_width, state.settings.target_height]).toEqual([720, 720]);
  });
});

describe("editing", () => {
  it("names new sections by their position and edits sections and clips by id", async () => {
    const store = createProjectStore();
    const a = store.addSection();
    const b = store.addSection();
    expect(store.getState().sections.map((s) => s.name)).toEqual(["Section 1", "Section 2"]);
    expect(store.getState().sections[0]).toEqual({ id: a, name: "Section 1", clips: [] });

    host.on("dialog.open", () => ["/v/a.mp4", "/v/b.mp4"]);
    await store.addClipsToSection(a);
    const [c1, c2] = store.getState().sections[0].clips;

    store.updateClipTrim(c1.id, 1.5, 4);
    expect(store.getState().sections[0].clips[0]).toMatchObject({ trim_start_secs: 1.5, trim_end_secs: 4 });
    store.updateClipTrim(c1.id, 0, null);
    const trimmed = store.getState().sections[0].clips[0];
    expect(trimmed.trim_start_secs).toBe(0);
    expect("trim_end_secs" in trimmed).toBe(false);

    const variants = [{ id: "variant_1", name: "Variant 1", layers: [] }];
    store.updateClipVariants(c2.id, variants);
    store.updateSectionVariants(b, variants);
    expect(store.getState().sections[0].clips[1].text_variants).toBe(variants);
    expect(store.getState().sections[1].text_variants).toBe(variants);

    store.reorderClips(a, [c2, c1].map((c) => store.getState().sections[0].clips.find((x) => x.id === c.id)!));
    expect(store.getState().sections[0].clips.map((c) => c.id)).toEqual([c2.id, c1.id]);
    store.removeClip(a, c2.id);
    expect(store.getState().sections[0].clips.map((c) => c.id)).toEqual([c1.id]);
    store.reorderSections([...store.getState().sections].reverse());
    expect(store.getState().sections.map((s) => s.id)).toEqual([b, a]);
    store.renameSection(a, "Hook");
    expect(store.getState().sections[1].name).toBe("Hook");
  });

  it("changes nothing for ids it does not know", () => {
    const store = createProjectStore();
    store.addSection();
    const listener = vi.fn();
    store.subscribe(listener);
    const before = store.getState();
    store.removeSection("section_0_0");
    store.renameSection("section_0_0", "x");
    store.removeClip(before.sections[0].id, "clip_0_0");
    store.updateClipTrim("clip_0_0", 1, 2);
    store.updateClipVariants("clip_0_0", []);
    store.updateSectionVariants("section_0_0", []);
    expect(store.getState()).toBe(before);
    expect(listener).not.toHaveBeenCalled();
  });

  it("recounts combinations whenever the sections change", async () => {
    const store = createProjectStore();
    const a = store.addSection();
    const b = store.addSection();
    host.on("dialog.open", () => ["/v/1.mp4", "/v/2.mp4"]);
    await store.addClipsToSection(a);
    expect(store.getState().combinationCount).toBe(0);
    host.on("dialog.open", () => ["/v/3.mp4", "/v/4.mp4", "/v/5.mp4"]);
    await store.addClipsToSection(b);
    expect(store.getState().combinationCount).toBe(6);
    const clip = store.getState().sections[0].clips[0];
    store.updateClipVariants(clip.id, [1, 2, 3].map((n) => ({ id: `v${n}`, name: `Variant ${n}`, layers: [] })));
    expect(store.getState().combinationCount).toBe(12);
    store.setSections([]);
    expect(store.getState().combinationCount).toBe(0);
  });
});

describe("saving", () => {
  it("proposes the project's name and sends the document as it is", async () => {
    const store = createProjectStore();
    const id = store.addSection("Hook");
    host.on("dialog.save", () => "/home/ana/spring.vcproj");
    host.on("save_project", () => null);
    await expect(store.saveProject()).resolves.toBe("saved");
    const state = store.getState();
    expect(host.calls).toEqual([
      ["dialog.save", { filters: [{ name: "Morvale Project", extensions: ["vcproj"] }], defaultPath: "Untitled Project.vcproj" }],
      [
        "save_project",
        {
          path: "/home/ana/spring.vcproj",
          project: { name: "Untitled Project", sections: [{ id, name: "Hook", clips: [] }], settings: state.settings },
        },
      ],
    ]);
    expect(state.fileError).toBeNull();
  });

  it("stops when the dialog is cancelled", async () => {
    const store = createProjectStore();
    host.on("dialog.save", () => null);
    await expect(store.saveProject()).resolves.toBe("cancelled");
    expect(commandCalls()).toEqual([]);
  });

  it("shows a failed save to the user and keeps the project", async () => {
    const store = createProjectStore();
    store.setProjectName("Spring");
    host.on("dialog.save", () => "/ro/spring.vcproj");
    host.on("save_project", () => {
      throw "Failed to write project file: Permission denied (os error 13)";
    });
    await expect(store.saveProject()).resolves.toBe("failed");
    expect(store.getState().fileError).toEqual({
      title: SAVE_FAILED_TITLE,
      message: "Failed to write project file: Permission denied (os error 13)",
    });
    expect(store.getState().projectName).toBe("Spring");
    store.dismissFileError();
    expect(store.getState().fileError).toBeNull();
  });
});

describe("loading", () => {
  const settings: ProjectSettings = { ...DEFAULT_SETTINGS, output_dir: "/out", naming_mode: "named" };
  const withMedia = (id: string, path: string) => ({
    id,
    path,
    display_name: path.split("/").pop()!,
    info: info(path),
    thumbnail: `${THUMBS}/${id}.jpg`,
    text_variants: [],
  });

  // The clips' own files (under /v) are there; what else the fake answers is the thumbnails'.
  const clipFilesThere =
    (thumbnails: Handler): Handler =>
    (args) =>
      String(args.path).startsWith("/v/") || thumbnails(args);

  function loadable(doc: unknown) {
    host.on("dialog.open", () => "/home/ana/p.vcproj");
    host.on("load_project", () => doc);
  }

  it("replaces name, sections and settings, and only touches clips that need it", async () => {
    const store = createProjectStore();
    store.addSection("old");
    loadable({
      name: "Spring",
      sections: [{ id: "section_1_1", name: "Hook", clips: [withMedia("clip_1_1", "/v/a.mp4"), { id: "clip_1_2", path: "/v/b.mp4", display_name: "b.mp4" }] }],
      settings: { output_dir: "/out", naming_pattern: "ad_{index}.mp4", target_width: 1080, target_height: 1920, thumbnail_path: null },
    });
    host.on("fs.exists", () => true);
    await expect(store.loadProject()).resolves.toBe("loaded");
    expect(host.calls.slice(0, 2)).toEqual([
      ["dialog.open", { filters: [{ name: "Morvale Project", extensions: ["vcproj"] }] }],
      ["load_project", { path: "/home/ana/p.vcproj" }],
    ]);
    const state = store.getState();
    expect(state.projectName).toBe("Spring");
    expect(state.settings).toEqual({ ...DEFAULT_SETTINGS, output_dir: "/out", target_width: 1080, target_height: 1920 });
    expect(state.sections[0].text_variants).toEqual([]);

    await settle();
    const clips = store.getState().sections[0].clips;
    expect(clips[0]).toEqual(withMedia("clip_1_1", "/v/a.mp4"));
    expect(clips[1]).toMatchObject({ info: info("/v/b.mp4"), thumbnail: `${THUMBS}/clip_1_2.jpg`, text_variants: [] });
    expect(host.calls.slice(2)).toEqual([
      ["get_thumbnail_dir", {}],
      ["fs.exists", { path: "/v/a.mp4" }],
      ["fs.exists", { path: "/v/b.mp4" }],
      ["fs.exists", { path: `${THUMBS}/clip_1_1.jpg` }],
      ["get_clip_info", { path: "/v/b.mp4" }],
      ["generate_thumbnail", { videoPath: "/v/b.mp4", outputPath: `${THUMBS}/clip_1_2.jpg` }],
    ]);
  });

  it.each([
    ["the thumbnail file is gone", () => false, () => "ok", `${THUMBS}/clip_2_1.jpg`],
    ["the existence check fails", () => { throw "forbidden path: /elsewhere/t.jpg"; }, () => "ok", `${THUMBS}/clip_2_1.jpg`],
    ["remaking it fails too", () => false, () => { throw "Thumbnail generation failed"; }, undefined],
  ])("remakes a clip's thumbnail when %s", async (_name, exists, thumbnail, expected) => {
    const store = createProjectStore();
    loadable({ name: "P", sections: [{ id: "section_2_1", name: "S", clips: [{ ...withMedia("clip_2_1", "/v/a.mp4"), thumbnail: "/elsewhere/t.jpg" }] }], settings });
    host.on("fs.exists", clipFilesThere(exists));
    host.on("generate_thumbnail", thumbnail);
    await store.loadProject();
    await settle();
    const [clip] = store.getState().sections[0].clips;
    expect(clip.thumbnail).toBe(expected);
    expect("thumbnail" in clip).toBe(expected !== undefined);
    expect(clip.info).toEqual(info("/v/a.mp4"));
    if (expected === undefined) {
      expect(errors).toHaveBeenCalledWith("Failed to regenerate thumbnail:", "Thumbnail generation failed");
    }
  });

  it("remakes a thumbnail kept in the old shared folder in the user's own folder, even when it is there", async () => {
    const store = createProjectStore();
    const old = { ...withMedia("clip_6_1", "/v/a.mp4"), thumbnail: "/tmp/morvale_thumbnails/clip_6_1.jpg" };
    loadable({ name: "P", sections: [{ id: "s", name: "S", clips: [old] }], settings });
    host.on("fs.exists", () => true);
    await expect(store.loadProject()).resolves.toBe("loaded");
    await settle();
    expect(store.getState().sections[0].clips[0].thumbnail).toBe(`${THUMBS}/clip_6_1.jpg`);
    expect(host.calls.slice(2)).toEqual([
      ["get_thumbnail_dir", {}],
      ["fs.exists", { path: "/v/a.mp4" }],
      ["generate_thumbnail", { videoPath: "/v/a.mp4", outputPath: `${THUMBS}/clip_6_1.jpg` }],
    ]);
  });

  it("names the thumbnail of an id that holds a path by its hash, directly in the user's folder", async () => {
    const store = createProjectStore();
    const climbing = "../../../../../../../../../tmp/base/pwned/new/folder/evil";
    const victim = "../../../../../../../../../tmp/base/victim-photo";
    loadable({
      name: "P",
      sections: [{ id: "s", name: "S", clips: [{ id: climbing, path: "/v/a.mp4", info: info("/v/a.mp4") }, { id: victim, path: "/v/b.mp4", info: info("/v/b.mp4") }] }],
      settings,
    });
    host.on("fs.exists", clipFilesThere(() => false));
    await expect(store.loadProject()).resolves.toBe("loaded");
    await settle();
    const asked = host.calls.filter(([name]) => name === "generate_thumbnail").map(([, args]) => (args as { outputPath: string }).outputPath);
    expect(asked).toEqual([`${THUMBS}/${thumbnailFileName(climbing)}`, `${THUMBS}/${thumbnailFileName(victim)}`]);
    for (const path of asked) expect(path.slice(THUMBS.length)).toMatch(/^\/id\.[0-9a-f]{16}\.jpg$/);
    expect(store.getState().sections[0].clips.map((c) => [c.id, c.thumbnail])).toEqual([
      [climbing, asked[0]],
      [victim, asked[1]],
    ]);
  });

  it("keeps a thumbnail that is there when the thumbnail folder cannot be made", async () => {
    const store = createProjectStore();
    const old = { ...withMedia("clip_7_1", "/v/a.mp4"), thumbnail: "/tmp/morvale_thumbnails/clip_7_1.jpg" };
    loadable({ name: "P", sections: [{ id: "s", name: "S", clips: [old] }], settings });
    host.on("fs.exists", () => true);
    host.on("get_thumbnail_dir", () => {
      throw "Failed to create thumbnail directory: Permission denied (os error 13)";
    });
    await store.loadProject();
    await settle();
    expect(store.getState().sections[0].clips[0].thumbnail).toBe("/tmp/morvale_thumbnails/clip_7_1.jpg");
    expect(errors).toHaveBeenCalledWith(
      "Failed to find the thumbnail folder:",
      "Failed to create thumbnail directory: Permission denied (os error 13)",
    );
  });

  it("marks a clip whose file is gone, asks nothing more about it, and never saves the mark", async () => {
    const store = createProjectStore();
    const gone = { ...withMedia("clip_9_1", "/usb/gone.mp4"), thumbnail: `${THUMBS}/clip_9_1.jpg` };
    const doc = { name: "P", sections: [{ id: "s", name: "S", clips: [gone, withMedia("clip_9_2", "/v/b.mp4")] }], settings };
    loadable(doc);
    host.on("fs.exists", clipFilesThere(({ path }) => path !== "/usb/gone.mp4"));
    await store.loadProject();
    await settle();
    const [missing, there] = store.getState().sections[0].clips;
    expect(missing).toEqual({ ...gone, missing: true });
    expect(there.missing).toBeUndefined();
    const askedAbout = (p: string) => host.calls.filter(([cmd, args]) => cmd !== "fs.exists" && JSON.stringify(args).includes(p));
    expect(askedAbout("/usb/gone.mp4")).toEqual([]); // no probe, no thumbnail

    host.on("dialog.save", () => "/home/ana/p.vcproj");
    host.on("save_project", () => null);
    await store.saveProject();
    const saved = host.calls.find(([cmd]) => cmd === "save_project")![1] as { project: { sections: Section[] } };
    expect(saved.project.sections[0].clips).toEqual([gone, there]);
    expect(store.getState().sections[0].clips[0].missing).toBe(true);

    // Back in its place (the drive plugged in again), the next load finds it.
    loadable({ ...doc, sections: store.getState().sections });
    host.on("fs.exists", () => true);
    await store.loadProject();
    await settle();
    expect(store.getState().sections[0].clips[0]).toEqual(gone);
  });

  it("leaves a clip unmarked when the page may not ask about its folder", async () => {
    const store = createProjectStore();
    loadable({ name: "P", sections: [{ id: "s", name: "S", clips: [withMedia("clip_10_1", "/mnt/a.mp4")] }], settings });
    host.on("fs.exists", ({ path }) => {
      if (path === "/mnt/a.mp4") throw "forbidden path: /mnt/a.mp4";
      return true;
    });
    await store.loadProject();
    await settle();
    expect(store.getState().sections[0].clips[0]).toEqual(withMedia("clip_10_1", "/mnt/a.mp4"));
  });

  it("logs a failed re-probe and leaves the clip without info", async () => {
    const store = createProjectStore();
    loadable({ name: "P", sections: [{ id: "s", name: "S", clips: [{ id: "clip_3_1", path: "/gone.mp4", display_name: "gone.mp4", thumbnail: `${THUMBS}/clip_3_1.jpg` }] }], settings });
    host.on("fs.exists", () => true);
    host.on("get_clip_info", () => {
      throw "Failed to probe clip";
    });
    await store.loadProject();
    await settle();
    const [clip] = store.getState().sections[0].clips;
    expect(clip.info).toBeUndefined();
    expect(clip.thumbnail).toBe(`${THUMBS}/clip_3_1.jpg`);
    expect(errors).toHaveBeenCalledWith("Failed to re-probe clip:", "Failed to probe clip");
  });

  it("merges the refresh into edits made while it runs", async () => {
    const store = createProjectStore();
    loadable({
      name: "P",
      sections: [{ id: "s", name: "S", clips: [{ id: "clip_4_1", path: "/v/a.mp4", display_name: "a.mp4" }, { id: "clip_4_2", path: "/v/b.mp4", display_name: "b.mp4" }] }],
      settings,
    });
    const probe = deferred<ClipInfo>();
    host.on("get_clip_info", ({ path }) => (path === "/v/a.mp4" ? probe.promise : info(path as string)));
    await store.loadProject();

    store.updateClipTrim("clip_4_1", 2, 3);
    store.renameSection("s", "Hook");
    store.removeClip("s", "clip_4_2");
    probe.resolve(info("/v/a.mp4"));
    await settle();

    const section = store.getState().sections[0];
    expect(section.name).toBe("Hook");
    expect(section.clips.map((c) => c.id)).toEqual(["clip_4_1"]);
    expect(section.clips[0]).toMatchObject({ trim_start_secs: 2, trim_end_secs: 3, info: info("/v/a.mp4"), thumbnail: `${THUMBS}/clip_4_1.jpg` });
  });

  const bare = (n: number, prefix = "clip_5") =>
    Array.from({ length: n }, (_, i) => ({ id: `${prefix}_${i + 1}`, path: `/v/${i + 1}.mp4`, display_name: `${i + 1}.mp4` }));

  it.each([
    ["another project is loaded", (store: ReturnType<typeof createProjectStore>) => store.loadProject()],
    ["the same file is loaded again", (store: ReturnType<typeof createProjectStore>) => store.loadProject()],
    ["the demo's sections replace it", async (store: ReturnType<typeof createProjectStore>) => store.setSections([{ id: "s1", name: "Demo", clips: [] }])],
  ])("stops the refresh of an earlier project and ignores its late answers when %s", async (name, replace) => {
    // A queue that runs three clips at a time, as on a small machine.
    const store = createProjectStore({ queue: createTaskQueue(3) });
    const first = { name: "First", sections: [{ id: "s1", name: "S", clips: bare(5) }], settings };
    loadable(first);
    const probes: Array<ReturnType<typeof deferred<ClipInfo>>> = [];
    host.on("get_clip_info", () => {
      probes.push(deferred<ClipInfo>());
      return probes.at(-1)!.promise;
    });
    host.on("fs.exists", clipFilesThere(() => false));
    await store.loadProject();
    await settle();
    expect(probes).toHaveLength(3); // a few at a time

    // The project that replaces it: the same file (same ids) is probed anew, with its own answers.
    host.on("get_clip_info", ({ path }) => info(path as string, 640, 360));
    loadable(name === "the same file is loaded again" ? first : { name: "Second", sections: [], settings });
    await replace(store);
    await settle();
    const replaced = store.getState();
    for (const probe of probes) probe.resolve(info("/v/old.mp4", 1080, 1920));
    for (let i = 0; i < 5; i++) await settle();

    const calls = (cmd: string) => host.calls.filter(([c]) => c === cmd);
    if (name === "the same file is loaded again") {
      // Only the new load's own answers reach the clips, and only it makes thumbnails.
      expect(store.getState().sections[0].clips.map((c) => c.info?.width)).toEqual([640, 640, 640, 640, 640]);
      expect(calls("generate_thumbnail")).toHaveLength(5);
      expect(calls("get_clip_info")).toHaveLength(3 + 5);
    } else {
      expect(store.getState()).toBe(replaced);
      expect(calls("generate_thumbnail")).toEqual([]);
      expect(calls("get_clip_info")).toHaveLength(3);
    }
  });

  it("asks a few clips at a time, and clips the user adds go before the rest of the refresh", async () => {
    const store = createProjectStore({ queue: createTaskQueue(3) });
    loadable({ name: "Big", sections: [{ id: "s1", name: "S", clips: bare(10, "clip_8") }], settings });
    const pending = new Map<string, ReturnType<typeof deferred<ClipInfo>>>();
    let asked = 0;
    let most = 0;
    host.on("get_clip_info", ({ path }) => {
      const probe = deferred<ClipInfo>();
      pending.set(path as string, probe);
      most = Math.max(most, pending.size);
      asked += 1;
      return probe.promise.finally(() => pending.delete(path as string));
    });
    host.on("fs.exists", clipFilesThere(() => false));
    await store.loadProject();
    await settle();
    expect([...pending.keys()]).toEqual(["/v/1.mp4", "/v/2.mp4", "/v/3.mp4"]);

    const added = store.addSection("Added");
    host.on("dialog.open", () => ["/v/new.mp4"]);
    const adding = store.addClipsToSection(added);
    await settle();
    pending.get("/v/2.mp4")!.resolve(info("/v/2.mp4"));
    await settle();
    expect([...pending.keys()]).toEqual(["/v/1.mp4", "/v/3.mp4", "/v/new.mp4"]);

    while (pending.size > 0) {
      for (const [path, probe] of pending) probe.resolve(info(path));
      await settle();
      await settle();
    }
    await adding;
    expect(most).toBe(3);
    expect(asked).toBe(11);
    const clips = store.getState().sections.flatMap((s) => s.clips);
    expect(clips.map((c) => [c.path, c.info?.path, c.thumbnail])).toEqual(
      [...bare(10, "clip_8"), { id: clips[10].id, path: "/v/new.mp4" }].map((c) => [c.path, c.path, `${THUMBS}/${c.id}.jpg`]),
    );
  });

  it("takes in the answers that arrive together as one change of the project, merged into the clips as they are then", async () => {
    const store = createProjectStore({ queue: createTaskQueue(6) });
    loadable({ name: "Six", sections: [{ id: "s1", name: "S", clips: bare(6, "clip_7") }], settings });
    host.on("fs.exists", clipFilesThere(() => false));
    const probes = new Map<string, ReturnType<typeof deferred<ClipInfo>>>();
    host.on("get_clip_info", ({ path }) => {
      probes.set(path as string, deferred<ClipInfo>());
      return probes.get(path as string)!.promise;
    });
    await store.loadProject();
    await settle();
    expect(probes.size).toBe(6);
    let changes = 0;
    const unsubscribe = store.subscribe(() => (changes += 1));
    // An edit made while the media is on its way stays.
    const first = store.getState().sections[0].clips[0];
    store.updateClipTrim(first.id, 1, 2);
    expect(changes).toBe(1);
    // Every answer of one turn: the probes, and then the thumbnails they lead to.
    for (const [path, probe] of probes) probe.resolve(info(path, 640, 360));
    for (let i = 0; i < 5; i++) await settle();
    unsubscribe();
    expect(changes).toBe(2);
    const clips = store.getState().sections[0].clips;
    expect(clips.map((c) => [c.info?.width, c.thumbnail])).toEqual(clips.map((c) => [640, `${THUMBS}/${c.id}.jpg`]));
    expect([clips[0].trim_start_secs, clips[0].trim_end_secs]).toEqual([1, 2]);
  });

  it("probes the clips row by row across the columns, the tops in sight first", async () => {
    const store = createProjectStore();
    const column = (s: number, n: number) =>
      Array.from({ length: n }, (_, i) => ({ id: `clip_9_${s}${i + 1}`, path: `/v/${s}-${i + 1}.mp4`, display_name: "c.mp4" }));
    loadable({
      name: "Wide",
      sections: [1, 2, 3].map((s) => ({ id: `s${s}`, name: String(s), clips: column(s, s === 2 ? 1 : 3) })),
      settings,
    });
    // The clips are there; their thumbnails are not.
    host.on("fs.exists", ({ path }) => String(path).startsWith("/v/"));
    await store.loadProject();
    for (let i = 0; i < 10; i++) await settle();
    const probed = host.calls.filter(([cmd]) => cmd === "get_clip_info").map(([, args]) => args.path);
    expect(probed).toEqual(["/v/1-1.mp4", "/v/2-1.mp4", "/v/3-1.mp4", "/v/1-2.mp4", "/v/3-2.mp4", "/v/1-3.mp4", "/v/3-3.mp4"]);
  });

  it("adds nothing to a project loaded while the clips were probed, even to a section of the same id", async () => {
    const store = createProjectStore();
    loadable({ name: "P", sections: [{ id: "s1", name: "S", clips: [] }], settings });
    await store.loadProject();
    const probe = deferred<ClipInfo>();
    host.on("get_clip_info", () => probe.promise);
    host.on("dialog.open", () => ["/v/a.mp4"]);
    const adding = store.addClipsToSection("s1");
    await settle();

    loadable({ name: "P again", sections: [{ id: "s1", name: "S", clips: [] }], settings });
    await store.loadProject();
    const loaded = store.getState();
    probe.resolve(info("/v/a.mp4"));
    await adding;
    expect(store.getState()).toBe(loaded);
    expect(host.calls.filter(([cmd]) => cmd === "generate_thumbnail")).toEqual([]);
  });

  it.each([
    ["load_project fails", () => { throw "Failed to parse project file: expected value at line 1 column 1"; }, "Failed to parse project file: expected value at line 1 column 1"],
    ["the document is damaged", () => ({ name: "X", sections: [{ name: "Hook", clips: 7 }] }), 'The project file is damaged: the clips of section "Hook" are not a list.'],
    ["the document is not an object", () => [1, 2], "Project file is not a JSON object"],
  ])("keeps the open project and tells the user when %s", async (_name, answer, message) => {
    const store = createProjectStore();
    const id = store.addSection("Mine");
    store.setProjectName("Mine");
    const before = store.getState();
    host.on("dialog.open", () => "/p.vcproj");
    host.on("load_project", answer);
    await expect(store.loadProject()).resolves.toBe("failed");
    const after = store.getState();
    expect(after.projectName).toBe("Mine");
    expect(after.sections).toBe(before.sections);
    expect(after.sections[0].id).toBe(id);
    expect(after.settings).toBe(before.settings);
    expect(after.fileError).toEqual({ title: LOAD_FAILED_TITLE, message });
  });

  it("stops quietly when the dialog is cancelled", async () => {
    const store = createProjectStore();
    host.on("dialog.open", () => null);
    await expect(store.loadProject()).resolves.toBe("cancelled");
    expect(commandCalls()).toEqual([]);
    expect(store.getState().fileError).toBeNull();
  });
});

describe("state shape", () => {
  it("starts as a new untitled project", () => {
    const s = createProjectStore().getState();
    expect(s).toEqual({ projectName: "Untitled Project", sections: [] as Section[], settings: DEFAULT_SETTINGS, combinationCount: 0, fileError: null });
  });
});
