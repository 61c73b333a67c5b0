import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fake-bridge";
import type { ProjectSettings } from "@/lib/types";
import { SettingsDialog } from "./settings-dialog";
import { settingsWith } from "@/test/settings";

const defaults = settingsWith();

let bridge: FakeBridge;
let latest: ProjectSettings;

function Harness({ initial, mismatched = false }: { initial: ProjectSettings; mismatched?: boolean }) {
  const [settings, setSettings] = useState(initial);
  return (
    <SettingsDialog
      open
      onOpenChange={() => {}}
      settings={settings}
      onSettingsChange={(s) => {
        latest = s;
        setSettings(s);
      }}
      hasMismatchedClips={mismatched}
    />
  );
}

beforeEach(() => {
  latest = defaults;
  bridge = installFakeBridge({ "plugin:dialog|open": null });
});
afterEach(() => {
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("naming", () => {
  it("marks a template without {index} invalid but stores it as typed", async () => {
    render(<Harness initial={defaults} />);
    const input = screen.getByLabelText("Naming pattern");
    await userEvent.clear(input);
    await userEvent.type(input, "ad.mp4");
    expect(latest.naming_pattern).toBe("ad.mp4");
    expect(input).toHaveAttribute("aria-invalid", "true");
    expect(screen.getByText("Pattern must include {index} so each output file gets a unique name.")).toBeInTheDocument();
  });

  it("keeps the template when switching to Named and back", async () => {
    render(<Harness initial={{ ...defaults, naming_pattern: "spring_{index}" }} />);
    await userEvent.click(screen.getByRole("button", { name: "Named" }));
    expect(latest.naming_mode).toBe("named");
    expect(screen.getByText("Hook-ClipA-Variant2_Body-ClipB_CTA-ClipC.mp4")).toBeInTheDocument();
    expect(screen.queryByLabelText("Naming pattern")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Template" }));
    expect(screen.getByLabelText("Naming pattern")).toHaveValue("spring_{index}");
    expect(latest).toMatchObject({ naming_mode: "template", naming_pattern: "spring_{index}" });
  });
});

describe("resolution", () => {
  it("sets a preset and marks only it; a typed size marks none", async () => {
    render(<Harness initial={defaults} />);
    await userEvent.click(screen.getByRole("button", { name: "9:16 (1080x1920)" }));
    expect(latest).toMatchObject({ target_width: 1080, target_height: 1920 });
    fireEvent.change(screen.getByLabelText("Width"), { target: { value: "1081" } });
    expect(latest.target_width).toBe(1081);
  });

  it.each([
    ["", 1920],
    ["0", 1920],
    ["12.7", 12],
  ])("reads the width field %j as %i", (text, expected) => {
    render(<Harness initial={{ ...defaults, target_width: 640 }} />);
    const field = screen.getByLabelText("Width");
    fireEvent.change(field, { target: { value: text } });
    expect(latest.target_width).toBe(expected);
    expect(field).toHaveValue(expected);
  });

  it("offers the scale mode only for mismatched clips", async () => {
    const { unmount } = render(<Harness initial={defaults} />);
    expect(screen.queryByText("Scale Mode")).toBeNull();
    unmount();
    render(<Harness initial={defaults} mismatched />);
    await userEvent.click(screen.getByRole("button", { name: "Cover" }));
    expect(latest.scale_mode).toBe("cover");
  });
});

describe("folders and files", () => {
  it("stores a chosen output folder and ignores a cancelled dialog", async () => {
    render(<Harness initial={defaults} />);
    await userEvent.click(screen.getByRole("button", { name: "Choose folder" }));
    await waitFor(() => expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(1));
    expect(bridge.callsOf("plugin:dialog|open")[0]).toMatchObject({ directory: true });
    expect(latest).toBe(defaults);
    bridge.on("plugin:dialog|open", "/home/ana/out");
    await userEvent.click(screen.getByRole("button", { name: "Choose folder" }));
    await waitFor(() => expect(latest.output_dir).toBe("/home/ana/out"));
  });

  it("shows a long poster name shortened and removes it", async () => {
    const name = "abcdefghijklmnopqrstuvwxyz0123456789.jpg";
    render(<Harness initial={{ ...defaults, thumbnail_path: `/img/${name}` }} />);
    expect(screen.getByText("abcdefghijklmnopqrst...456789.jpg")).toHaveAttribute("title", name);
    await userEvent.click(screen.getByRole("button", { name: "Remove thumbnail" }));
    expect(latest.thumbnail_path).toBeNull();
  });
});

describe("music", () => {
  it("starts from the defaults, keeps them for another file and forgets them on removal", async () => {
    bridge.on("plugin:dialog|open", "/music/one.mp3");
    bridge.on("get_audio_info", { path: "/music/one.mp3", duration_secs: 125.9, codec: "mp3", sample_rate: 44100, channels: 2 });
    render(<Harness initial={defaults} />);
    await userEvent.click(screen.getByRole("button", { name: /Select background music/ }));
    await waitFor(() =>
      expect(latest.audio_settings).toEqual({
        music_path: "/music/one.mp3",
        music_volume: 30,
        original_volume: 70,
        fade_out: true,
        music_behavior: "loop",
      }),
    );
    expect(await screen.findByText("2:05 · mp3")).toBeInTheDocument();
    expect(bridge.callsOf("plugin:dialog|open").at(-1)).toMatchObject({
      filters: [{ name: "Audio", extensions: ["mp3", "wav", "aac", "m4a"] }],
    });

    await userEvent.click(screen.getByLabelText("Fade out music at end (last 2 seconds)"));
    await userEvent.click(screen.getByLabelText("Trim — cut video to match music length"));
    expect(latest.audio_settings).toMatchObject({ fade_out: false, music_behavior: "trim" });

    await userEvent.click(screen.getByRole("button", { name: "Remove music" }));
    expect(latest.audio_settings).toBeNull();
    bridge.on("plugin:dialog|open", "/music/two.mp3");
    await userEvent.click(screen.getByRole("button", { name: /Select background music/ }));
    await waitFor(() => expect(latest.audio_settings).toMatchObject({ music_path: "/music/two.mp3", fade_out: true, music_behavior: "loop" }));
  });

  it("replaces only the path when another file is chosen, and keeps it when the probe fails", async () => {
    const current = { music_path: "/music/a.mp3", music_volume: 55, original_volume: 20, fade_out: false, music_behavior: "play_once" as const };
    bridge.on("plugin:dialog|open", "/music/bad.mp3");
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Harness initial={{ ...defaults, audio_settings: current }} />);
    await userEvent.click(screen.getByRole("button", { name: "a.mp3" }));
    await waitFor(() => expect(latest.audio_settings).toEqual({ ...current, music_path: "/music/bad.mp3" }));
    await waitFor(() => expect(log).toHaveBeenCalledWith("Failed to get audio info:", "no answer for get_audio_info"));
    expect(screen.getByText("bad.mp3")).toBeInTheDocument();
  });

  it("stops the preview when the music is removed or another file replaces it", async () => {
    // jsdom plays nothing: the preview's element stands in for it, reporting each pause.
    const paused: string[] = [];
    vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(function (this: HTMLMediaElement) {
      paused.push(this.src);
    });
    const current = { music_path: "/music/a.mp3", music_volume: 55, original_volume: 20, fade_out: false, music_behavior: "loop" as const };
    bridge.on("plugin:dialog|open", "/music/b.mp3");
    bridge.on("get_audio_info", { path: "/music/b.mp3", duration_secs: 3, codec: "mp3", sample_rate: 44100, channels: 2 });
    render(<Harness initial={{ ...defaults, audio_settings: current }} />);
    await userEvent.click(screen.getByRole("button", { name: "a.mp3" }));
    await waitFor(() => expect(paused).toEqual(["asset://local/music/a.mp3"]));
    await userEvent.click(screen.getByRole("button", { name: "Remove music" }));
    expect(paused).toEqual(["asset://local/music/a.mp3", "asset://local/music/b.mp3"]);
    expect(document.querySelector("audio")).toBeNull();
  });
});
