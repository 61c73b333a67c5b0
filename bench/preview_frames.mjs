// How smoothly the clip preview plays in the real window: a 30 fps 720p clip plays in the
// preview while the X server's picture of the video is taken 60 times a second for 8 seconds
// (or the seconds given); distinct pictures are the frames that reached the screen. Prints the
// painted frames a second, the longest time one frame stayed, and the frames the video element
// itself presented, in each of three states: idle, while the program's own run renders, and
// beside four 1080p encodes at normal priority.
//
// Run: bash tests/e2e/desktop.sh node bench/preview_frames.mjs [seconds] [idle,run,encodes]
// (MORVALE_BIN picks the program, so two builds can be compared.)
import { waitFor } from "../tests/e2e/driver.mjs";
import { closeDialog, openProgram } from "../tests/e2e/ui.mjs";
import { busyEncodes, grabFrames, load, loadLongProject, screenRect, startRun, whileBusy } from "./window_load.mjs";

const SECONDS = Number(process.argv[2] ?? 8);
const STATES = (process.argv[3] ?? "idle,run,encodes").split(",");
const VIDEO = "[data-testid=preview-video]";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const presented = (session) =>
  session.execute(
    `const v = document.querySelector("${VIDEO}");` +
      "const q = v.getVideoPlaybackQuality(); return { time: v.currentTime, total: q.totalVideoFrames, dropped: q.droppedVideoFrames }",
  );

async function measure(page, state) {
  const { session } = page;
  const preview = await page.waitForElement("(//*[@data-testid='clip-card'])[1]//button[@title='Preview and trim']");
  await session.post(`/element/${preview}/click`);
  let before, after, frames;
  try {
    await waitFor(async () => (await session.execute(`return document.querySelector("${VIDEO}")?.currentTime ?? 0`)) > 1, "the clip to play");
    // The upper part of the picture: the video's controls below it change on their own.
    const whole = await screenRect(session, VIDEO);
    const rect = { ...whole, height: Math.floor((whole.height * 0.6) / 2) * 2 };
    before = await presented(session);
    const grab = grabFrames(rect, 60);
    try {
      await sleep(SECONDS * 1000);
    } finally {
      frames = await grab.stop();
    }
    after = await presented(session);
  } finally {
    // Closed whatever failed while it was open: the page behind a dialog is inert, and the run's
    // Cancel could not be clicked.
    if (await page.shown("//*[@role='dialog']")) await closeDialog(page, "Close");
  }

  const changes = frames.filter((f, i) => i > 0 && f.hash !== frames[i - 1].hash).map((f) => f.at);
  const span = (frames.at(-1).at - frames[0].at) / 1000;
  const times = [frames[0].at, ...changes, frames.at(-1).at];
  const held = times.slice(1).map((t, i) => t - times[i]);
  const grabGap = Math.max(...frames.slice(1).map((f, i) => f.at - frames[i].at));
  const played = after.time - before.time;
  console.log(
    `${state.padEnd(8)} painted ${(changes.length / span).toFixed(1)} frames/s, longest frame ${Math.round(Math.max(...held))} ms;` +
      ` the video presented ${((after.total - before.total - (after.dropped - before.dropped)) / played).toFixed(1)} frames/s` +
      ` over ${played.toFixed(1)} s of clip (pictures ${(frames.length / span).toFixed(0)}/s, longest pause between them` +
      ` ${Math.round(grabGap)} ms; ${load()})`,
  );
}

async function main() {
  const program = await openProgram("bench-preview", { watch: false });
  try {
    const { page, work } = program;
    await loadLongProject(page, work);
    console.log(`the clip preview over ${SECONDS} s (${load()} at the start):`);
    for (const state of STATES) {
      const busy = state === "run" ? await startRun(page) : state === "encodes" ? busyEncodes() : null;
      await whileBusy(busy, async () => {
        if (busy) await sleep(3000);
        await measure(page, state);
      });
    }
  } finally {
    await program.stop();
  }
}

await main();
