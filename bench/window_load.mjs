// What the window benchmarks share: pictures of a part of the screen taken by the X server with
// their times, the four encodes that keep the machine busy as a run does, and a project whose
// run through the program renders for minutes.
import { execFile, execFileSync, spawn } from "node:child_process";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import { waitFor } from "../tests/e2e/driver.mjs";
import { answerFileChooser, closeDialog } from "../tests/e2e/ui.mjs";

const run = promisify(execFile);

/** The machine's 1-minute load average, for every printed figure. */
export const load = () => `load ${loadavg()[0].toFixed(1)}`;

/**
 * Where the element matching css is on the screen (the window has no frame under Xvfb): its
 * border box, or with contentBox its content alone (inside padding and border, where a text
 * field's text is and its border and resize grip are not).
 */
export async function screenRect(session, css, { contentBox = false } = {}) {
  const [window] = (await run("xdotool", ["search", "--onlyvisible", "--name", "^Morvale$"])).stdout.trim().split("\n");
  const shell = (await run("xdotool", ["getwindowgeometry", "--shell", window])).stdout;
  const value = (key) => Number(new RegExp(`^${key}=(-?\\d+)$`, "m").exec(shell)[1]);
  const r = await session.execute(
    "const [css, contentBox] = arguments;" +
      "const e = document.querySelector(css), r = e.getBoundingClientRect(), s = getComputedStyle(e);" +
      "const side = (name) => contentBox ? parseFloat(s[`padding${name}`]) + parseFloat(s[`border${name}Width`]) : 0;" +
      "const [l, t] = [side('Left'), side('Top')];" +
      "return { x: r.x + l, y: r.y + t, width: r.width - l - side('Right'), height: r.height - t - side('Bottom') }",
    [css, contentBox],
  );
  // Even sizes: the grab's picture format needs them.
  const even = (v) => Math.max(2, Math.floor(v / 2) * 2);
  return { x: value("X") + Math.ceil(r.x), y: value("Y") + Math.ceil(r.y), width: even(r.width), height: even(r.height) };
}

/**
 * Starts taking pictures of rect from the X server, fps a second. stop() answers every picture
 * as {at, hash}: at is the wall-clock time in ms (comparable with Date.now()) at which the X
 * server was read, hash tells equal pictures apart.
 */
export function grabFrames(rect, fps) {
  const grab = spawn(
    "ffmpeg",
    [
      "-v", "error", "-f", "x11grab", "-framerate", String(fps),
      "-video_size", `${rect.width}x${rect.height}`, "-i", `${process.env.DISPLAY}+${rect.x},${rect.y}`,
      "-copyts", "-fps_mode", "passthrough", "-enc_time_base", "1/1000000", "-f", "framemd5", "-",
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  let text = "";
  grab.stdout.on("data", (d) => (text += d));
  const ended = new Promise((resolve) => grab.on("close", resolve));
  return {
    async stop() {
      grab.kill("SIGINT");
      await ended;
      // The grab's times are the wall clock in microseconds.
      return text
        .split("\n")
        .filter((l) => l && !l.startsWith("#"))
        .map((l) => l.split(",").map((f) => f.trim()))
        .map((f) => ({ at: Number(f[2]) / 1000, hash: f[5] }));
    },
  };
}

/** Four 1080p encodes at the pace of a live source, as busy as a run's four renders. */
export function busyEncodes() {
  const encodes = Array.from({ length: 4 }, () =>
    spawn(
      "ffmpeg",
      ["-v", "quiet", "-re", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-c:v", "libx264", "-preset", "fast", "-f", "null", "-"],
      { stdio: "ignore" },
    ),
  );
  return { stop: () => encodes.forEach((e) => e.kill("SIGKILL")) };
}

/**
 * Writes a project of three sections of two 20-second 720p clips each (eight combinations of a
 * minute at 1920x1080, so a run renders for minutes) into work and loads it into the window.
 * Answers the first clip's path.
 */
export async function loadLongProject(page, work) {
  const clips = path.join(work, "clips");
  mkdirSync(clips, { recursive: true });
  const first = path.join(clips, "clip-0.mp4");
  execFileSync("ffmpeg", [
    "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=20",
    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=20",
    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", first,
  ]);
  const names = ["Hook", "Body", "CTA"];
  const sections = names.map((name, s) => ({
    id: `s-${s}`,
    name,
    clips: [0, 1].map((c) => {
      const file = path.join(clips, `clip-${s * 2 + c}.mp4`);
      if (file !== first) copyFileSync(first, file);
      return { id: `c-${s}-${c}`, path: file, display_name: path.basename(file) };
    }),
  }));
  const output = path.join(work, "out");
  mkdirSync(output);
  const project = path.join(work, "long.vcproj");
  writeFileSync(project, JSON.stringify({ name: "Long run", sections, settings: { output_dir: output } }));
  await page.click("Load");
  await answerFileChooser("Open File", project);
  await waitFor(
    async () => (await page.session.execute("return document.querySelectorAll('[data-testid=clip-card]').length")) === 6,
    "the six clips on the board",
  );
  return first;
}

/** Starts the program's own run of the loaded project; stop() cancels it and waits for its end. */
export async function startRun(page) {
  await page.click("Generate");
  await page.waitForText(/\b\d\/8\b/, 60000);
  return {
    async stop() {
      await page.click("Cancel");
      await page.button("Generate", 120000);
      // The stopped renders are reported as errors in a dialog of their own.
      await page.waitForText(/Generation cancelled/);
      await closeDialog(page, "OK");
    },
  };
}

/**
 * Runs measure while busy (a run started by startRun, the encodes, or null) keeps the machine
 * busy, then stops it, and answers what measure answered. A failed measure is the failure thrown:
 * a stop that fails after it is only told (while a dialog the failure left open holds the page
 * inert, the run's Cancel cannot be clicked, and that refusal would hide the cause).
 */
export async function whileBusy(busy, measure) {
  let result;
  try {
    result = await measure();
  } catch (error) {
    await Promise.resolve()
      .then(() => busy?.stop())
      .catch((stop) => console.error(`stopping what kept the machine busy failed too: ${stop.message}`));
    throw error;
  }
  await busy?.stop();
  return result;
}
