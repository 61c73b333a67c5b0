// How the window answers while a project of 24 clips that were never probed nor thumbnailed
// loads (1080p clips of 3 s, made with ffmpeg): from the moment the project is chosen until every
// clip shows its thumbnail, the page sends a heartbeat through the host every 20 ms (a call that
// answers at once) and a real click lands on the window's logo every 150 ms. Prints the longest
// wait of a heartbeat beyond its 20 ms, its p50 and p95, the click-to-mousedown times (p50, p95,
// worst), how long the load took, and the load average. Runs 3 loads (or the count given).
//
// Run: bash tests/e2e/desktop.sh node bench/load_heartbeat.mjs [loads]
// (MORVALE_BIN picks the program, so two builds can be compared.)
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";

import { waitFor } from "../tests/e2e/driver.mjs";
import { makeClip } from "../tests/e2e/media-files.mjs";
import { answerFileChooser, clickAt, focusProgramWindow, openProgram } from "../tests/e2e/ui.mjs";
import { heartbeat, percentile } from "./heartbeat.mjs";

const LOADS = Number(process.argv[2] ?? 3);
const CLIPS = 24;

// In the page: the heartbeat and the trusted mousedowns, in wall-clock time (comparable with
// Date.now()). A heartbeat's wait is the time past its due moment until its answer came.
const WATCH = `
  const now = () => performance.timeOrigin + performance.now();
  window.__beats = [];
  window.__downs = [];
  window.__beating = true;
  window.addEventListener("mousedown", (e) => { if (e.isTrusted) window.__downs.push(now()); }, true);
  ${heartbeat("window.__beats")}`;

function makeProject(dir, round) {
  const clips = path.join(dir, `clips-${round}`);
  mkdirSync(clips);
  const first = makeClip(path.join(clips, "clip-1.mp4"), { seconds: 3, size: "1920x1080" });
  const paths = [first];
  for (let i = 2; i <= CLIPS; i++) {
    paths.push(path.join(clips, `clip-${i}.mp4`));
    copyFileSync(first, paths.at(-1));
  }
  // New ids each round: a thumbnail made in an earlier round would be kept.
  const clip = (p, i) => ({ id: `clip_${round}_${i + 1}`, path: p, display_name: path.basename(p) });
  const file = path.join(dir, `busy-${round}.vcproj`);
  const half = CLIPS / 2;
  writeFileSync(
    file,
    JSON.stringify({
      name: `Busy ${round}`,
      sections: [
        { id: `section_${round}_1`, name: "Hook", clips: paths.slice(0, half).map(clip) },
        { id: `section_${round}_2`, name: "Body", clips: paths.slice(half).map((p, i) => clip(p, i + half)) },
      ],
      settings: {},
    }),
  );
  return file;
}

const thumbnailsShown = (session) =>
  session.execute(
    "return [...document.querySelectorAll('[data-testid=clip-card] img')].filter((i) => i.complete && i.naturalWidth > 0).length",
  );

async function oneLoad(program, window, logo, round) {
  const { session, page } = program;
  const project = makeProject(program.work, round);
  // Beating before the load begins, so a window held from its first step shows too.
  await session.execute(WATCH);
  await page.click("Load");
  await answerFileChooser("Open File", project);
  const start = Date.now();
  const clicks = [];
  let loading = true;
  const clicking = (async () => {
    while (loading) {
      const sent = Date.now();
      await clickAt(window, logo);
      clicks.push(sent);
      await new Promise((r) => setTimeout(r, 150));
    }
  })();
  await waitFor(async () => (await thumbnailsShown(session)) === CLIPS, "the 24 thumbnails", 300000);
  const took = Date.now() - start;
  loading = false;
  await clicking;
  await new Promise((r) => setTimeout(r, 300)); // the last click reaches the page
  const { beats, downs } = await session.execute(
    "window.__beating = false; return { beats: window.__beats, downs: window.__downs }",
  );
  const waits = beats.filter((b) => b.at >= start && b.at <= start + took).map((b) => b.wait);
  // Each click's wait: until the first mousedown after it was sent.
  const answers = clicks.map((sent) => (downs.find((d) => d >= sent) ?? NaN) - sent).filter(Number.isFinite);
  return { took, waits, answers, lost: clicks.length - answers.length };
}

async function main() {
  const program = await openProgram("bench-load", { watch: false });
  try {
    const window = await focusProgramWindow();
    const logo = await program.page.centreOf("//header/*[1]");
    const ms = (v) => `${Math.round(v)} ms`;
    console.log(`loading ${CLIPS} unprobed 1080p clips, ${LOADS} loads (program ${process.env.MORVALE_BIN}):`);
    for (let round = 1; round <= LOADS; round++) {
      const { took, waits, answers, lost } = await oneLoad(program, window, logo, round);
      waits.sort((a, b) => a - b);
      answers.sort((a, b) => a - b);
      console.log(
        `  load ${round}: all thumbnails after ${ms(took)}; heartbeat wait p50 ${ms(percentile(waits, 50))}, ` +
          `p95 ${ms(percentile(waits, 95))}, longest ${ms(waits.at(-1))} over ${waits.length} beats; ` +
          `click to mousedown p50 ${ms(percentile(answers, 50))}, p95 ${ms(percentile(answers, 95))}, ` +
          `worst ${ms(answers.at(-1))} over ${answers.length} clicks${lost ? ` (${lost} unanswered)` : ""} ` +
          `(load ${loadavg()[0].toFixed(1)})`,
      );
    }
  } finally {
    await program.stop();
  }
}

await main();
