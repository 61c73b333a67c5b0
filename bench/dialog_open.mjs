// How long the Settings dialog takes to be seen while the machine is busy as it is during a run:
// four ffmpeg encodes run beside the real window, and each of 10 openings (or the count given)
// is timed from the page's click on "Settings" to the first painted frame after the dialog's
// opening animation has ended. Prints p50, p95 and the worst, and the load average.
//
// Run: bash tests/e2e/desktop.sh node bench/dialog_open.mjs [openings]
// (MORVALE_BIN picks the program, so two builds can be compared.)
import { loadavg } from "node:os";

import { closeDialog, openProgram } from "../tests/e2e/ui.mjs";
import { percentile } from "./heartbeat.mjs";
import { busyEncodes } from "./window_load.mjs";

const OPENINGS = Number(process.argv[2] ?? 10);

// Clicks Settings in the page and answers the milliseconds until a frame is painted with the
// dialog fully open: animation frames come only as the view paints, so a stalled view shows here.
const OPEN_AND_TIME = `
  const done = arguments[arguments.length - 1];
  const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Settings");
  const start = performance.now();
  button.click();
  const frame = () => {
    const dialog = document.querySelector("[role=dialog]");
    const opening = dialog?.getAnimations().some((a) => a.playState !== "finished");
    if (dialog && !opening) done(performance.now() - start);
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
`;

const program = await openProgram("bench-dialog", { watch: false });
const encodes = busyEncodes();
try {
  const { session, page } = program;
  const samples = [];
  for (let i = 0; i < OPENINGS; i++) {
    samples.push(await session.executeAsync(OPEN_AND_TIME));
    await closeDialog(page);
  }
  samples.sort((a, b) => a - b);
  const ms = (v) => `${Math.round(v)} ms`;
  console.log(
    `Settings dialog seen after: p50 ${ms(percentile(samples, 50))}, p95 ${ms(percentile(samples, 95))}, ` +
      `worst ${ms(samples.at(-1))} over ${OPENINGS} openings (load ${loadavg()[0].toFixed(1)})`,
  );
} finally {
  encodes.stop();
  await program.stop();
}
