// The window's first frames, as the X server shows them from the moment the program starts: the
// first picture with anything of the window in it is already the page's dark background, and no
// picture before the page shows a light toolkit or browser default in its place.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { BIN, SHOTS, privateHome, waitFor } from "./driver.mjs";

// The theme's `--background`.
const BACKGROUND = [0x0b, 0x0b, 0x0c];
// Every picture at a quarter of the screen's size, each pixel one of the screen's (no blending).
const SCALE = 4;

/**
 * Pictures of the whole screen, 30 a second, from now until stop(). Each is handed to look(frame)
 * as it comes (an RGB buffer of w x h), in order.
 */
function grabScreen(look) {
  const [width, height] = execFileSync("xdotool", ["getdisplaygeometry"], { encoding: "utf8" }).trim().split(" ").map(Number);
  const w = Math.floor(width / SCALE);
  const h = Math.floor(height / SCALE);
  const grab = spawn(
    "ffmpeg",
    [
      "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-framerate", "30", "-video_size", `${width}x${height}`, "-i", process.env.DISPLAY,
      "-vf", `scale=${w}:${h}:flags=neighbor`, "-pix_fmt", "rgb24", "-f", "rawvideo", "-",
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  let pending = Buffer.alloc(0);
  const size = w * h * 3;
  grab.stdout.on("data", (data) => {
    pending = Buffer.concat([pending, data]);
    while (pending.length >= size) {
      look(Buffer.from(pending.subarray(0, size)));
      pending = pending.subarray(size);
    }
  });
  const ended = new Promise((resolve) => grab.on("close", resolve));
  return {
    w, h,
    async stop() {
      grab.kill("SIGINT");
      await ended;
    },
  };
}

/** The pixels (as offsets) in which frame differs from the screen before the program. */
function changed(blank, frame) {
  const at = [];
  for (let i = 0; i < frame.length; i += 3) {
    if (frame[i] !== blank[i] || frame[i + 1] !== blank[i + 1] || frame[i + 2] !== blank[i + 2]) at.push(i);
  }
  return at;
}

const light = (f, i) => f[i] > 0xb0 && f[i + 1] > 0xb0 && f[i + 2] > 0xb0;
const near = (f, i, [r, g, b]) => Math.abs(f[i] - r) <= 3 && Math.abs(f[i + 1] - g) <= 3 && Math.abs(f[i + 2] - b) <= 3;
const share = (at, f, is) => at.filter((i) => is(f, i)).length / at.length;

function keep(grab, frame, name) {
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(path.join(SHOTS, `${name}.ppm`), Buffer.concat([Buffer.from(`P6\n${grab.w} ${grab.h}\n255\n`), frame]));
}

test("from its first frame the window shows the page's background, never a light default", async () => {
  const { env } = privateHome();
  // Each picture from the program's start until the page's, as the shares of the pixels that
  // differ from the screen before it: of the theme's background, and of light ones.
  let blank = null;
  let last = null;
  let pageShown = false;
  const seen = [];
  const grab = grabScreen((frame) => {
    last = frame;
    if (blank === null) {
      blank = frame;
      return;
    }
    if (pageShown) return;
    const at = changed(blank, frame);
    if (at.length === 0) return;
    const picture = { frame, background: share(at, frame, (f, i) => near(f, i, BACKGROUND)), light: share(at, frame, light) };
    seen.push(picture);
    // The page has painted once the window is mostly its background with some light text on it.
    pageShown = picture.background > 0.5 && picture.light > 0.001;
    if (!pageShown && seen.length > 1 && picture.light <= 0.5) picture.frame = null; // kept only when it tells
  });
  let program;
  try {
    await waitFor(() => blank !== null, "the first picture of the screen", 30000);
    program = spawn(BIN, [], { env, stdio: "ignore" });
    await waitFor(() => pageShown, "the page's first painted frame", 90000).catch((error) => {
      if (last) keep(grab, last, "first-frames-last");
      throw error;
    });
    const [first] = seen;
    keep(grab, first.frame, "first-frames-first");
    assert.ok(first.background > 0.9, `the first picture with the window in it is the theme's background (${first.background})`);
    seen.forEach((picture, n) => {
      if (picture.light > 0.5) keep(grab, picture.frame, "first-frames-light");
      assert.ok(picture.light <= 0.5, `picture ${n + 1} of the window is not mostly light`);
    });
  } finally {
    await grab.stop();
    if (program && program.exitCode === null) {
      const ended = new Promise((resolve) => program.once("exit", resolve));
      program.kill("SIGTERM");
      await ended;
    }
  }
});
