// Small media files made with ffmpeg for the end-to-end tests, and measures of what a render
// wrote: the level of one tone in its sound, and where bright ink lies in one of its frames.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import path from "node:path";

import { SHOTS } from "./driver.mjs";

function ffmpeg(args) {
  const r = spawnSync("ffmpeg", ["-v", "error", "-y", ...args], { maxBuffer: 64 * 1024 * 1024 });
  assert.equal(r.status, 0, String(r.stderr));
  return r;
}

const PICTURES = {
  testsrc: (size, seconds) => `testsrc=size=${size}:rate=30:duration=${seconds}`,
  black: (size, seconds) => `color=c=black:size=${size}:rate=30:duration=${seconds}`,
};

/** An H.264 clip with an AAC sine tone of its own. */
export function makeClip(file, { seconds, size = "640x360", picture = "testsrc", tone = 440 }) {
  ffmpeg([
    "-f", "lavfi", "-i", PICTURES[picture](size, seconds),
    "-f", "lavfi", "-i", `sine=frequency=${tone}:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", file,
  ]);
  return file;
}

/** A WAV file holding one sine tone. */
export function makeTone(file, { seconds, frequency }) {
  ffmpeg(["-f", "lavfi", "-i", `sine=frequency=${frequency}:duration=${seconds}`, "-c:a", "pcm_s16le", file]);
  return file;
}

/**
 * The mean level in dB of the file's sound between from and to seconds, through a narrow band
 * pass around frequency (two filters in a row, so a tone an octave away hardly counts).
 */
export function bandLevel(file, frequency, { from, to }) {
  const band = `bandpass=f=${frequency}:width_type=q:w=8`;
  const r = spawnSync(
    "ffmpeg",
    ["-v", "info", "-nostats", "-i", file, "-vn", "-af", `atrim=${from}:${to},${band},${band},volumedetect`, "-f", "null", "-"],
    { encoding: "utf8" },
  );
  assert.equal(r.status, 0, r.stderr);
  const m = /mean_volume: (-?[\d.]+|-inf) dB/.exec(r.stderr);
  assert.ok(m, `no level measured in ${r.stderr}`);
  return m[1] === "-inf" ? -Infinity : Number(m[1]);
}

/** One frame of the file at the given second, as 8-bit grey: {width, height, pixels}. */
export function greyFrame(file, atSeconds) {
  const [width, height] = execFileSync("ffprobe", [
    "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", file,
  ])
    .toString()
    .trim()
    .split(",")
    .map(Number);
  const r = ffmpeg(["-ss", String(atSeconds), "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"]);
  assert.equal(r.stdout.length, width * height, "one whole frame");
  return { width, height, pixels: r.stdout };
}

/** Keeps the frame of the file at the given second as a screenshot named name. */
export function framePicture(file, atSeconds, name) {
  ffmpeg(["-ss", String(atSeconds), "-i", file, "-frames:v", "1", path.join(SHOTS, `${name}.png`)]);
}

/** The box around every pixel brighter than threshold, and how many there are (null: none). */
export function inkBox({ width, height, pixels }, threshold = 128) {
  let left = width, top = height, right = -1, bottom = -1, count = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (pixels[y * width + x] <= threshold) continue;
      count++;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return count === 0 ? null : { left, top, right, bottom, count };
}

