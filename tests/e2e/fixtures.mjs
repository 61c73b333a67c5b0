// Small media files the end-to-end tests make with the real ffmpeg.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";

/** A test-pattern clip with a 440 Hz tone, `seconds` long, at 640x360; answers its path. */
export function makeClip(file, seconds) {
  const r = spawnSync("ffmpeg", [
    "-v", "error", "-y",
    "-f", "lavfi", "-i", `testsrc=size=640x360:rate=30:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", file,
  ]);
  assert.equal(r.status, 0, String(r.stderr));
  return file;
}
