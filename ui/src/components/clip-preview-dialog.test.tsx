import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { Clip, ClipInfo } from "@/lib/types";
import { NOT_PLAYED_TITLE } from "@/lib/playback";

// Whether the clip's file is gone, as the page would find out (null: it may not ask).
const fileMissing = vi.hoisted(() => ({ answer: null as boolean | null }));
vi.mock("@/services/local-files", async (original) => ({
  ...(await original<typeof import("@/services/local-files")>()),
  isFileMissing: async () => fileMissing.answer,
}));

const { ClipPreviewDialog } = await import("./clip-preview-dialog");

const info = (duration_secs: number): ClipInfo => ({
  path: "/v/a.mp4",
  duration_secs,
  width: 1920,
  height: 1080,
  fps: 29.97,
  codec: "h264",
  has_audio: false,
});
const clip = (extra: Partial<Clip> = {}): Clip => ({ id: "clip_1_1", path: "/v/a.mp4", display_name: "a.mp4", ...extra });

beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  // A 100-pixel bar from x = 0: one pixel is one percent of the duration.
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
    () => ({ left: 0, top: 0, width: 100, height: 44, right: 100, bottom: 44, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect,
  );
});
afterEach(() => vi.restoreAllMocks());

function open(c: Clip, onSaveTrim = vi.fn(), onOpenChange = vi.fn(), onOpenOverlays: (() => void) | undefined = vi.fn()) {
  render(<ClipPreviewDialog clip={c} open onOpenChange={onOpenChange} onSaveTrim={onSaveTrim} onOpenOverlays={onOpenOverlays} />);
  return { onSaveTrim, onOpenChange, onOpenOverlays };
}

const style = (testId: string) => screen.getByTestId(testId).style.left;

describe("ClipPreviewDialog", () => {
  it("opens a saved 2–8.5 s trim of a 10 s clip at 20 % and 85 %", () => {
    open(clip({ info: info(10), trim_start_secs: 2, trim_end_secs: 8.5 }));
    expect(style("trim-start")).toBe("20%");
    expect(style("trim-end")).toBe("85%");
    expect(screen.getByTestId("trim-start-time")).toHaveTextContent("0:02.0");
    expect(screen.getByTestId("trim-length")).toHaveTextContent("6.5s trimmed");
    expect(screen.getByTestId("trim-end-time")).toHaveTextContent("0:08.5");
    expect(screen.getByTestId("clip-properties")).toHaveTextContent("1920x1080 · 30.0 fps · h264 · 10.0s · No audio");
    expect(screen.getByRole("button", { name: /Save Trim/ })).toBeDisabled();
  });

  it("keeps the dragged trim when the clip changes otherwise, and starts again from a newly saved trim", () => {
    const props = { open: true, onOpenChange: vi.fn(), onSaveTrim: vi.fn() };
    const { rerender } = render(<ClipPreviewDialog clip={clip({ info: info(10) })} {...props} />);
    fireEvent.mouseDown(screen.getByTestId("trim-end"));
    fireEvent.mouseMove(window, { clientX: 50 });
    fireEvent.mouseUp(window);
    rerender(<ClipPreviewDialog clip={clip({ info: info(10), thumbnail: "/t/a.jpg" })} {...props} />);
    expect(screen.getByTestId("trim-end-time")).toHaveTextContent("0:05.0");
    rerender(<ClipPreviewDialog clip={clip({ info: info(10), trim_start_secs: 2, trim_end_secs: 8 })} {...props} />);
    expect(screen.getByTestId("trim-start-time")).toHaveTextContent("0:02.0");
    expect(screen.getByTestId("trim-end-time")).toHaveTextContent("0:08.0");
  });

  it("keeps the handles 0.1 s apart and inside the clip while dragging", () => {
    open(clip({ info: info(10) }));
    fireEvent.mouseDown(screen.getByTestId("trim-end"));
    fireEvent.mouseMove(window, { clientX: 50 });
    fireEvent.mouseUp(window);
    expect(screen.getByTestId("trim-end-time")).toHaveTextContent("0:05.0");

    fireEvent.mouseDown(screen.getByTestId("trim-start"));
    fireEvent.mouseMove(window, { clientX: 80 });
    fireEvent.mouseUp(window);
    expect(screen.getByTestId("trim-start-time")).toHaveTextContent("0:04.9");

    fireEvent.mouseDown(screen.getByTestId("trim-start"));
    fireEvent.mouseMove(window, { clientX: -30 });
    fireEvent.mouseUp(window);
    expect(screen.getByTestId("trim-start-time")).toHaveTextContent("0:00.0");

    fireEvent.mouseDown(screen.getByTestId("trim-end"));
    fireEvent.mouseMove(window, { clientX: 400 });
    fireEvent.mouseUp(window);
    expect(screen.getByTestId("trim-end-time")).toHaveTextContent("0:10.0");

    // After release the window no longer moves a handle.
    fireEvent.mouseMove(window, { clientX: 10 });
    expect(screen.getByTestId("trim-end-time")).toHaveTextContent("0:10.0");
  });

  it.each([
    ["an end cut keeps only the end", 50, { start: undefined, end: 5 }],
    ["the whole clip removes both", 100, { start: undefined, end: undefined }],
  ])("saves %s", async (_l, endX, expected) => {
    const c = clip({ info: info(10), trim_end_secs: 7 });
    const { onSaveTrim, onOpenChange } = open(c);
    fireEvent.mouseDown(screen.getByTestId("trim-end"));
    fireEvent.mouseMove(window, { clientX: endX });
    fireEvent.mouseUp(window);
    await userEvent.click(screen.getByRole("button", { name: /Save Trim/ }));
    expect(onSaveTrim).toHaveBeenCalledWith(expected.start, expected.end);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("resets a trimmed clip to the whole clip, saved only on Save Trim", async () => {
    const { onSaveTrim } = open(clip({ info: info(10), trim_start_secs: 2, trim_end_secs: 8 }));
    await userEvent.click(screen.getByRole("button", { name: /Reset/ }));
    expect(onSaveTrim).not.toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: /Reset/ })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: /Save Trim/ }));
    expect(onSaveTrim).toHaveBeenCalledWith(undefined, undefined);
  });

  it("shows no trim bar for a clip whose probe reported 0 s", () => {
    open(clip({ info: info(0) }));
    expect(screen.queryByTestId("trim-bar")).toBeNull();
  });

  it("shows the trim bar of an unprobed clip once the video reports its length", () => {
    open(clip());
    expect(screen.queryByTestId("trim-bar")).toBeNull();
    expect(screen.queryByTestId("clip-properties")).toBeNull();
    const video = screen.getByTestId("preview-video") as HTMLVideoElement;
    Object.defineProperty(video, "duration", { value: 12, configurable: true });
    fireEvent.loadedMetadata(video);
    expect(screen.getByTestId("trim-end-time")).toHaveTextContent("0:12.0");
  });

  it("returns to the trim start when playback reaches the trim end", () => {
    open(clip({ info: info(10), trim_start_secs: 2, trim_end_secs: 5 }));
    const video = screen.getByTestId("preview-video") as HTMLVideoElement;
    video.currentTime = 5.2;
    fireEvent.timeUpdate(video);
    expect(HTMLMediaElement.prototype.pause).toHaveBeenCalled();
    expect(video.currentTime).toBe(2);
  });

  it("has no footer without the optional inputs", () => {
    render(<ClipPreviewDialog clip={clip({ info: info(10) })} open onOpenChange={() => {}} />);
    expect(screen.queryByRole("button", { name: /Save Trim|Reset|Text Overlays/ })).toBeNull();
  });

  it("moves the trim handles with the arrow keys as sliders, a larger step with Shift", () => {
    open(clip({ info: info(10) }));
    const [start, end] = screen.getAllByRole("slider");
    expect(start).toHaveAccessibleName("Trim start");
    expect(end).toHaveAccessibleName("Trim end");
    expect(start).toHaveAttribute("tabindex", "0");
    const keys: [HTMLElement, string, boolean, string, string][] = [
      [start, "ArrowRight", false, "0.1", "0:00.1"],
      [start, "ArrowRight", true, "1.1", "0:01.1"],
      [start, "ArrowLeft", false, "1", "0:01.0"],
      [end, "ArrowLeft", true, "9", "0:09.0"],
      [end, "ArrowDown", false, "8.9", "0:08.9"],
      [start, "End", false, "8.8", "0:08.8"], // held 0.1 s before the end
      [end, "End", false, "10", "0:10.0"],
      [start, "Home", false, "0", "0:00.0"],
    ];
    for (const [handle, key, shiftKey, now, text] of keys) {
      fireEvent.keyDown(handle, { key, shiftKey });
      expect(handle).toHaveAttribute("aria-valuenow", now);
      expect(handle).toHaveAttribute("aria-valuetext", text);
    }
    expect(screen.getByTestId("trim-start-time")).toHaveTextContent("0:00.0");
    expect(screen.getByTestId("trim-end-time")).toHaveTextContent("0:10.0");
  });

  it("takes the focus itself on opening, and Space plays and pauses there but not on a button", () => {
    open(clip({ info: info(10) }));
    const dialog = screen.getByRole("dialog");
    expect(document.activeElement).toBe(dialog);
    const video = screen.getByTestId("preview-video") as HTMLVideoElement;
    Object.defineProperty(video, "paused", { value: true, configurable: true });
    fireEvent.keyDown(dialog, { key: " " });
    expect(HTMLMediaElement.prototype.play).toHaveBeenCalledOnce();
    Object.defineProperty(video, "paused", { value: false, configurable: true });
    fireEvent.keyDown(screen.getAllByRole("slider")[0], { key: " " });
    expect(HTMLMediaElement.prototype.pause).toHaveBeenCalledOnce();
    fireEvent.keyDown(screen.getByRole("button", { name: /Text Overlays/ }), { key: " " });
    expect(HTMLMediaElement.prototype.pause).toHaveBeenCalledOnce();
    expect(HTMLMediaElement.prototype.play).toHaveBeenCalledOnce();
  });

  it.each([
    [true, null, "The file is missing: /v/a.mp4"],
    [false, { code: 4, message: "" }, "Its format or codec is not one the preview can play."],
  ])("loads a failed video once more, then says in the preview why it cannot play (missing %s)", async (missing, error, why) => {
    fileMissing.answer = missing;
    const load = vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
    open(clip({ info: info(10) }));
    const video = screen.getByTestId("preview-video") as HTMLVideoElement;
    Object.defineProperty(video, "error", { value: error, configurable: true });
    fireEvent.error(video);
    expect(load).toHaveBeenCalledOnce();
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.error(video);
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(NOT_PLAYED_TITLE);
    expect(alert).toHaveTextContent(why);
    expect(load).toHaveBeenCalledOnce();
  });

  it("opens the text overlays with the variant count", async () => {
    const c = clip({ info: info(10), text_variants: [{ id: "v", name: "V", layers: [] }] });
    const { onOpenOverlays } = open(c);
    await userEvent.click(screen.getByRole("button", { name: /Text Overlays.*×1/ }));
    expect(onOpenOverlays).toHaveBeenCalledOnce();
  });
});
