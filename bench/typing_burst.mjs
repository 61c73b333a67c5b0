// A fast typist's burst in the real window: 58 real X keys, 12 ms apart, into the overlay
// editor's Text field, then nothing; timed from the last key leaving xdotool until the X server's
// picture of the field shows the whole text (pictures of the field's text box 100 times a second,
// the caret hidden so only the text changes them). Also the page's share, when the page had the
// last character, and when the stage, which follows at its own pace, showed the whole text.
// Prints p50 and the worst of 5 bursts (or the count given) in each of three states: idle,
// beside four 1080p encodes at normal priority, and while the program's own run renders.
//
// Run: bash tests/e2e/desktop.sh node bench/typing_burst.mjs [bursts] [idle,encodes,run]
// (MORVALE_BIN picks the program, so two builds can be compared.)
import { loadavg } from "node:os";

import { waitFor } from "../tests/e2e/driver.mjs";
import { focusProgramWindow, openProgram, typeKeys } from "../tests/e2e/ui.mjs";
import { busyEncodes, grabFrames, load, loadLongProject, screenRect, startRun, whileBusy } from "./window_load.mjs";

const BURSTS = Number(process.argv[2] ?? 5);
const STATES = (process.argv[3] ?? "idle,encodes,run").split(",");
const TEXT = "the quick brown fox jumps over the lazy dog as ads render.";
const FIELD = "textarea[aria-label='Layer text']";

// In the page: no caret in the field, and the wall-clock time of the input that completed it.
const WATCH = `
  const style = document.createElement("style");
  style.textContent = "${FIELD.replace(/"/g, '\\"')} { caret-color: transparent !important; }";
  document.head.append(style);
  const whole = arguments[0];
  window.__complete = null;
  window.__stage = null;
  window.addEventListener("input", (e) => {
    if (e.target.value === whole) window.__complete = performance.timeOrigin + performance.now();
  }, true);
  const stage = () => document.querySelector("[data-testid=stage-layer]")?.textContent;
  new MutationObserver(() => {
    if (window.__complete !== null && window.__stage === null && stage() === whole)
      window.__stage = performance.timeOrigin + performance.now();
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function openEditor(page) {
  const overlays = await page.waitForElement(
    "(//*[@data-testid='clip-card'])[1]//button[starts-with(@title, 'Text overlays')]",
  );
  await page.session.post(`/element/${overlays}/click`);
  if ((await page.find(`//textarea[@aria-label='Layer text']`)).length === 0) await page.click("Add Text Variant");
  const field = await page.waitForElement("//textarea[@aria-label='Layer text']");
  await page.session.post(`/element/${field}/click`);
  await page.session.execute(WATCH, [TEXT]);
}

/** One burst: ms from the last key to the field painted whole, and to the page having it. */
async function burst(session, rect) {
  await typeKeys("ctrl+a");
  await sleep(400);
  await session.execute("window.__complete = null; window.__stage = null");
  const grab = grabFrames(rect, 100);
  await sleep(300);
  await typeKeys(TEXT, 12);
  const sent = Date.now();
  await waitFor(() => session.execute("return window.__complete"), "the whole text in the page", 60000);
  await sleep(1000);
  const frames = await grab.stop();
  const { complete, stage } = await session.execute("return { complete: window.__complete, stage: window.__stage }");
  const final = frames.at(-1).hash;
  const firstFinal = frames.findLastIndex((f) => f.hash !== final) + 1;
  const gaps = frames.slice(1).map((f, i) => f.at - frames[i].at);
  return {
    painted: frames[firstFinal].at - sent,
    page: complete - sent,
    stage: stage === null ? Infinity : stage - sent,
    grabGap: Math.max(...gaps),
  };
}

async function measure(session, rect, state) {
  const samples = [];
  for (let i = 0; i < BURSTS; i++) samples.push(await burst(session, rect));
  const sorted = (key) => samples.map((s) => s[key]).sort((a, b) => a - b);
  const s = (v) => `${(v / 1000).toFixed(2)} s`;
  const line = (key) => `p50 ${s(sorted(key)[Math.floor(BURSTS / 2)])}  worst ${s(sorted(key).at(-1))}`;
  console.log(
    `${state.padEnd(8)} painted whole after ${line("painted")}   in the page after ${line("page")}` +
      `   on the stage after ${line("stage")}` +
      `   (longest pause between pictures ${Math.round(sorted("grabGap").at(-1))} ms; ${load()})`,
  );
}

async function main() {
  const program = await openProgram("bench-burst", { watch: false });
  try {
    const { session, page, work } = program;
    await loadLongProject(page, work);
    await openEditor(page);
    await focusProgramWindow();
    // A first burst lays the field out for the whole text before its rectangle is taken.
    await typeKeys("ctrl+a");
    await typeKeys(TEXT, 12);
    await waitFor(() => session.execute("return window.__complete"), "the whole text in the page", 60000);
    const rect = await screenRect(session, FIELD, { contentBox: true });
    console.log(`${BURSTS} bursts of ${TEXT.length} keys, 12 ms apart, into the Text field (${load()} at the start):`);
    for (const state of STATES) {
      if (state === "run") {
        await page.click("Done");
        await whileBusy(await startRun(page), async () => {
          await openEditor(page);
          await focusProgramWindow();
          await measure(session, await screenRect(session, FIELD, { contentBox: true }), state);
          await page.click("Done");
        });
        continue;
      }
      const encodes = state === "encodes" ? busyEncodes() : null;
      await whileBusy(encodes, async () => {
        if (encodes) await sleep(3000);
        await measure(session, rect, state);
      });
    }
  } finally {
    await program.stop();
  }
}

await main();
