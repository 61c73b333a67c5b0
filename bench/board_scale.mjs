// How the board answers as it grows: for each size (24, 100, 300 and 1,000 clips by default, in
// five sections) a project of unprobed 1080p clips is loaded into a fresh window of each program
// given, and while its probes and thumbnails come in, then after, the page sends a heartbeat
// through the host every 20 ms and a real click lands on the window's logo every 150 ms. Once every
// clip has its thumbnail, a real click opens a section's name for editing, real keys type a new
// name, and a real drag moves a clip two places down its column. Prints, per program and size:
// the longest heartbeat wait once the board was first painted (and its p95), click to mousedown
// (p50, p95, worst), how long until every thumbnail was in, rename click to field, key to painted
// character (p50, worst), drag release to the reordered column, and the load average.
//
// Run: bash tests/e2e/desktop.sh node bench/board_scale.mjs [sizes] [name=program ...]
// e.g. node bench/board_scale.mjs 24,100,300,1000 old=/work/old/build/bin/morvale new=build/bin/morvale
// (without programs, MORVALE_BIN alone, named "this").
import { execFile, spawn } from "node:child_process";
import { linkSync, mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";

import { waitFor } from "../tests/e2e/driver.mjs";
import { makeClip } from "../tests/e2e/media-files.mjs";
import {
  answerFileChooser,
  clickAt,
  focusProgramWindow,
  openProgram,
  pressKeys,
  thumbnailsMade,
  typeKeys,
} from "../tests/e2e/ui.mjs";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { heartbeat, percentile } from "./heartbeat.mjs";

const xdotool = (...args) => promisify(execFile)("xdotool", args);
const SIZES = (process.argv[2] === "--measure" ? "0" : process.argv[2] ?? "24,100,300,1000").split(",").map(Number);
const PROGRAMS = process.argv.slice(process.argv[2] === "--measure" ? 5 : 3).map((arg) => {
  const at = arg.indexOf("=");
  return { name: arg.slice(0, at), bin: path.resolve(arg.slice(at + 1)) };
});
if (PROGRAMS.length === 0) PROGRAMS.push({ name: "this", bin: process.env.MORVALE_BIN });
const SECTIONS = 5;
const THUMBNAILS_WAIT_MS = 300000;
const NAME = "Renamed section";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// In the page, in wall-clock time (comparable with Date.now() here): the heartbeat's waits past
// their due moments, the trusted mousedowns, the first frame with a clip card on the board, the
// frames painted after each input event in the section's name field, and the moment the order of
// the first column's cards changed. A frame's time is taken after its paint (a message posted from
// the frame callback is handled once the frame is out).
const WATCH = `
  const now = () => performance.timeOrigin + performance.now();
  const w = (window.__bench = { beats: [], downs: [], painted: null, typed: [], reordered: null, order: null });
  window.__beating = true;
  window.addEventListener("mousedown", (e) => { if (e.isTrusted) w.downs.push(now()); }, true);
  const channel = new MessageChannel();
  const afterPaint = (f) => requestAnimationFrame(() => { channel.port1.onmessage = () => f(now()); channel.port2.postMessage(0); });
  const firstCards = () => [...(document.querySelector('[data-testid=section-column]')?.querySelectorAll('[data-testid=clip-card] [title]:not(button)') ?? [])].slice(0, 4).map((e) => e.title).join("|");
  const frame = () => {
    if (w.painted === null && document.querySelector('[data-testid=clip-card]')) afterPaint((t) => { w.painted ??= t; });
    if (w.order !== null && w.reordered === null && firstCards() !== w.order) afterPaint((t) => { w.reordered ??= t; });
    if (window.__beating) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  window.addEventListener("input", (e) => {
    if (e.target.getAttribute?.("aria-label") !== "Section name") return;
    const value = e.target.value;
    afterPaint((t) => w.typed.push({ value, at: t }));
  }, true);
  w.watchOrder = () => { w.order = firstCards(); w.reordered = null; };
  ${heartbeat("w.beats")}`;

/** A project of `count` clips (hard links of one 3 s 1080p clip) in five sections. */
function makeProject(dir, source, count, tag) {
  const clips = path.join(dir, `clips-${tag}`);
  mkdirSync(clips);
  const paths = Array.from({ length: count }, (_, i) => {
    const p = path.join(clips, `clip-${i + 1}.mp4`);
    linkSync(source, p);
    return p;
  });
  const per = Math.ceil(count / SECTIONS);
  const sections = Array.from({ length: SECTIONS }, (_, s) => ({
    id: `section_${tag}_${s + 1}`,
    name: ["Hook", "Body", "Middle", "Offer", "CTA"][s],
    clips: paths.slice(s * per, (s + 1) * per).map((p, i) => ({
      id: `clip_${tag}_${s * per + i + 1}`,
      path: p,
      display_name: path.basename(p),
    })),
  }));
  const file = path.join(dir, `board-${tag}.vcproj`);
  writeFileSync(file, JSON.stringify({ name: `Board ${count}`, sections, settings: {} }));
  return file;
}


/** Clicks on the logo every 150 ms until stop() is called; answers the send times. */
function keepClicking(window, logo) {
  const sent = [];
  let on = true;
  const done = (async () => {
    while (on) {
      const at = Date.now();
      await clickAt(window, logo);
      sent.push(at);
      await sleep(150);
    }
  })();
  return {
    sent,
    stop: async () => {
      on = false;
      await done;
    },
  };
}

/** Opens the third section's name with a real click and types a new name, key by key. */
async function rename(program, window) {
  const { session } = program;
  const button = await session.execute(
    "const b = document.querySelectorAll('[data-testid=section-column]')[2].querySelector('[title=\"Rename section\"]').getBoundingClientRect();" +
      "return { x: Math.round(b.x + b.width / 2), y: Math.round(b.y + b.height / 2) };",
  );
  const clicked = Date.now();
  await clickAt(window, button);
  const opened = await waitFor(
    () => session.execute("return document.activeElement?.getAttribute('aria-label') === 'Section name' ? Date.now() : null"),
    "the name field",
    30000,
  ).catch(() => null);
  if (opened === null) return { open: NaN, keys: [] };
  await typeKeys("ctrl+a");
  const sent = [];
  for (const c of NAME) {
    sent.push({ value: null, at: Date.now() });
    await typeKeys(c === " " ? " " : c, 0);
    await sleep(60);
  }
  await waitFor(
    () => session.execute("return window.__bench.typed.some((t) => t.value === arguments[0])", [NAME]),
    "the whole name painted",
    30000,
  ).catch(() => {});
  await pressKeys("Return");
  const typed = await session.execute("return window.__bench.typed");
  // Each key's wait: from its sending until the frame that showed the name up to that key.
  const keys = sent.map(({ at }, i) => {
    const painted = typed.find((t) => t.value === NAME.slice(0, i + 1));
    return painted ? painted.at - at : NaN;
  });
  return { open: opened - clicked, keys };
}

/** Drags the first column's first card two places down by its grip; answers release to reorder. */
async function drag(program, window) {
  const { session } = program;
  const points = await session.execute(
    "const cards = [...document.querySelector('[data-testid=section-column]').querySelectorAll('[data-testid=clip-card]')];" +
      "const grip = cards[0].querySelector('[aria-label=\"Drag to reorder\"]').getBoundingClientRect();" +
      "const target = cards[2].getBoundingClientRect();" +
      "return { x: Math.round(grip.x + grip.width / 2), y: Math.round(grip.y + grip.height / 2)," +
      "  to: Math.round(grip.y + grip.height / 2 + target.y - cards[0].getBoundingClientRect().y) };",
  );
  await session.execute("window.__bench.watchOrder()");
  const at = (y) => ["mousemove", "--window", window, String(points.x), String(y)];
  await xdotool(...at(points.y), "mousedown", "1");
  let released;
  try {
    const steps = 12;
    for (let i = 1; i <= steps; i++) {
      await xdotool(...at(Math.round(points.y + ((points.to - points.y) * i) / steps)));
      await sleep(30);
    }
    await sleep(300);
  } finally {
    released = Date.now();
    await xdotool("mouseup", "1");
  }
  const reordered = await waitFor(() => session.execute("return window.__bench.reordered"), "the reorder", 30000).catch(
    () => null,
  );
  return reordered === null ? NaN : reordered - released;
}

async function measure(count, source) {
  const program = await openProgram("bench-board", { watch: false });
  try {
    const { session, page } = program;
    const window = await focusProgramWindow();
    const logo = await page.centreOf("//header/*[1]");
    const project = makeProject(program.work, source, count, count);
    await session.execute(WATCH);
    await page.click("Load");
    await answerFileChooser("Open File", project);
    const start = Date.now();
    const clicks = keepClicking(window, logo);
    const allIn = await waitFor(
      async () => thumbnailsMade(program) >= count,
      "every thumbnail",
      THUMBNAILS_WAIT_MS,
    ).then(
      () => Date.now() - start,
      () => NaN,
    );
    const thumbnails = thumbnailsMade(program);
    await clicks.stop();
    await sleep(300);
    const renamed = await rename(program, window);
    const dropped = await drag(program, window);
    await sleep(300);
    const { beats, downs, painted } = await session.execute(
      "window.__beating = false; return window.__bench",
    );
    const waits = beats.filter((b) => painted !== null && b.at >= painted).map((b) => b.wait).sort((a, b) => a - b);
    const answers = clicks.sent
      .map((sent) => (downs.find((d) => d >= sent) ?? NaN) - sent)
      .filter(Number.isFinite)
      .sort((a, b) => a - b);
    const keys = renamed.keys.filter(Number.isFinite).sort((a, b) => a - b);
    return {
      painted: painted === null ? NaN : painted - start,
      thumbnails,
      allIn,
      waits,
      answers,
      lost: clicks.sent.length - answers.length,
      open: renamed.open,
      keys,
      keysLost: renamed.keys.length - keys.length,
      dropped,
    };
  } finally {
    await program.stop();
  }
}

const ms = (v) => (Number.isFinite(v) ? `${Math.round(v)} ms` : "—");

/**
 * One program and size in a node of its own: the test helpers take the program from MORVALE_BIN
 * when they are loaded.
 */
function measureIn(bin, count, source) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [fileURLToPath(import.meta.url), "--measure", String(count), source], {
      env: { ...process.env, MORVALE_BIN: bin },
      stdio: ["ignore", "pipe", "inherit"],
    });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.on("exit", (code) => {
      if (code === 0) resolve(JSON.parse(out.trim().split("\n").at(-1)));
      else reject(new Error(`the measurement of ${count} clips with ${bin} ended with ${code}`));
    });
  });
}

async function main() {
  const source = makeClip(path.join(process.env.TMPDIR ?? "/tmp", "board-scale-clip.mp4"), {
    seconds: 3,
    size: "1920x1080",
  });
  console.log(`board of N clips in ${SECTIONS} sections, unprobed 1080p clips; 8 cores shared with other work`);
  for (const count of SIZES) {
    for (const { name, bin } of PROGRAMS) {
      const before = loadavg()[0];
      const r = await measureIn(bin, count, source);
      const load = `${before.toFixed(1)}–${loadavg()[0].toFixed(1)}`;
      console.log(
        `${String(count).padStart(5)} clips, ${name.padEnd(4)}: painted after ${ms(r.painted)}; ` +
          `thumbnails ${r.thumbnails === count ? `all in after ${ms(r.allIn)}` : `${r.thumbnails}/${count} after ${THUMBNAILS_WAIT_MS / 1000} s`}; ` +
          `heartbeat wait longest ${ms(r.waits.at(-1))}, p95 ${ms(percentile(r.waits, 95))} over ${r.waits.length}; ` +
          `click→mousedown p50 ${ms(percentile(r.answers, 50))}, p95 ${ms(percentile(r.answers, 95))}, worst ${ms(r.answers.at(-1))}` +
          `${r.lost ? ` (${r.lost} unanswered)` : ""}; rename click→field ${ms(r.open)}, key→painted p50 ${ms(percentile(r.keys, 50))}, ` +
          `worst ${ms(r.keys.at(-1))}${r.keysLost ? ` (${r.keysLost} keys not seen)` : ""}; drag release→reordered ${ms(r.dropped)} ` +
          `(load ${load})`,
      );
    }
  }
}

if (process.argv[2] === "--measure") {
  // JSON has no NaN: what was not measured travels as null, which prints as a dash.
  const r = await measure(Number(process.argv[3]), process.argv[4]);
  console.log(JSON.stringify(r));
} else {
  await main();
}
