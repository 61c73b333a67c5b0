// A clip of the board for tests and what its probe found, with the fields a test cares about given.
import type { Clip, ClipInfo } from "@/lib/types";

/** What the probe of /a.mp4 found: 1920 × 1080 H.264 at 30 fps with sound, of the given length. */
export function probedInfo(duration_secs: number): ClipInfo {
  return { path: "/a.mp4", duration_secs, width: 1920, height: 1080, fps: 30, codec: "h264", has_audio: true };
}

/** The clip /a.mp4 on the board, unprobed and untrimmed unless extra says otherwise. */
export function boardClip(extra: Partial<Clip> = {}): Clip {
  return { id: "clip_1", path: "/a.mp4", display_name: "a.mp4", ...extra };
}
