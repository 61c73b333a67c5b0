import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BridgeEvent, MorvaleBridge } from "./bridge";
import { BRIDGE_MISSING } from "./bridge";
import { convertFileSrc, dialog, fs, invoke, listen, shell } from "./index";

type Handler = (e: BridgeEvent) => void;

function fakeBridge(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const listeners = new Map<string, Set<Handler>>();
  const unlistens = vi.fn();
  const b: MorvaleBridge = {
    invoke: async (cmd, args = {}) => {
      calls.push({ cmd, args });
      return answer(cmd, args);
    },
    listen: (event, cb) => {
      const set = listeners.get(event) ?? new Set();
      set.add(cb);
      listeners.set(event, set);
      return () => {
        unlistens();
        set.delete(cb);
      };
    },
    convertFileSrc: (p) => "http://127.0.0.1:1/t/" + encodeURIComponent(p),
  };
  const emit = (event: string, payload: unknown) =>
    listeners.get(event)?.forEach((cb) => cb({ event, payload }));
  return { b, calls, emit, unlistens };
}

describe("platform calls", () => {
  beforeEach(() => {
    delete window.__MORVALE__;
  });
  afterEach(() => {
    delete window.__MORVALE__;
  });

  it("sends program commands with their argument object and answers the value", async () => {
    const f = fakeBridge((cmd) => (cmd === "get_ffmpeg_version" ? "7.1" : "/tmp/t.jpg"));
    window.__MORVALE__ = f.b;
    await expect(invoke("get_ffmpeg_version")).resolves.toBe("7.1");
    await expect(
      invoke("generate_thumbnail", { videoPath: "/v/a.mp4", outputPath: "/tmp/t.jpg" }),
    ).resolves.toBe("/tmp/t.jpg");
    expect(f.calls).toEqual([
      { cmd: "get_ffmpeg_version", args: {} },
      { cmd: "generate_thumbnail", args: { videoPath: "/v/a.mp4", outputPath: "/tmp/t.jpg" } },
    ]);
  });

  it.each([
    ["a text from the host", "Failed to read project file: gone", "Failed to read project file: gone"],
    ["an Error", new Error("boom"), "boom"],
    ["an object", { code: 1 }, '{"code":1}'],
  ])("rejects with one text when the call fails with %s", async (_what, thrown, text) => {
    window.__MORVALE__ = fakeBridge(() => {
      throw thrown;
    }).b;
    await expect(invoke("load_project", { path: "/x.vcproj" })).rejects.toBe(text);
  });

  it("rejects every call clearly when there is no host", async () => {
    await expect(invoke("get_ffmpeg_version")).rejects.toBe(BRIDGE_MISSING);
    await expect(fs.exists("/tmp/a")).rejects.toBe(BRIDGE_MISSING);
    await expect(listen("generation-progress", () => {})).rejects.toBe(BRIDGE_MISSING);
  });

  it.each([
    [{ multiple: true }, ["/a.mp4", "/b.mp4"], ["/a.mp4", "/b.mp4"]],
    [{ multiple: true }, "/a.mp4", ["/a.mp4"]],
    [{ multiple: true }, null, null],
    [{}, "/p.vcproj", "/p.vcproj"],
    [{}, ["/p.vcproj"], "/p.vcproj"],
    [{}, null, null],
  ])("open dialog %j answering %j gives %j", async (options, answer, expected) => {
    const f = fakeBridge(() => answer);
    window.__MORVALE__ = f.b;
    const filters = [{ name: "Video", extensions: ["mp4"] }];
    expect(await dialog.open({ ...options, filters } as never)).toEqual(expected);
    expect(f.calls[0]).toEqual({ cmd: "plugin:dialog|open", args: { ...options, filters } });
  });

  it("sends the plugin commands under their keys", async () => {
    const f = fakeBridge((cmd) => (cmd === "plugin:fs|exists" ? true : cmd === "plugin:dialog|save" ? "/s.vcproj" : null));
    window.__MORVALE__ = f.b;
    expect(await dialog.save({ defaultPath: "Untitled Project.vcproj" })).toBe("/s.vcproj");
    expect(await fs.exists("/tmp/morvale_thumbnails/c.jpg")).toBe(true);
    await shell.openUrl("mailto:help@example.com");
    expect(f.calls).toEqual([
      { cmd: "plugin:dialog|save", args: { defaultPath: "Untitled Project.vcproj" } },
      { cmd: "plugin:fs|exists", args: { path: "/tmp/morvale_thumbnails/c.jpg" } },
      { cmd: "plugin:shell|open", args: { path: "mailto:help@example.com" } },
    ]);
  });

  it("delivers events until unlistened, and unlistens once", async () => {
    const f = fakeBridge(() => null);
    window.__MORVALE__ = f.b;
    const seen: unknown[] = [];
    const stop = await listen("generation-progress", (e) => seen.push(e.payload));
    f.emit("generation-progress", { current: 1, total: 2, current_file: "a.mp4" });
    f.emit("generation-complete", { total_generated: 2 });
    stop();
    stop();
    f.emit("generation-progress", { current: 2, total: 2, current_file: "b.mp4" });
    expect(seen).toEqual([{ current: 1, total: 2, current_file: "a.mp4" }]);
    expect(f.unlistens).toHaveBeenCalledTimes(1);
  });

  it("asks the host for the address of a local file", () => {
    expect(convertFileSrc("/tmp/a b.jpg")).toBe("file:///tmp/a%20b.jpg");
    window.__MORVALE__ = fakeBridge(() => null).b;
    expect(convertFileSrc("/tmp/a b.jpg")).toBe("http://127.0.0.1:1/t/%2Ftmp%2Fa%20b.jpg");
  });
});
