// The mouse wheel over the board in the real window (X server wheel clicks from xdotool): the
// board scrolls only sideways, so a plain turn over its free area moves the columns sideways,
// while over a column's long list of clips it scrolls that list and leaves the columns still.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { waitFor } from "./driver.mjs";
import { makeClip } from "./media-files.mjs";
import { answerFileChooser, boardShape, focusProgramWindow, openProgram } from "./ui.mjs";

const xdotool = (...args) => promisify(execFile)("xdotool", args);
const CLIPS = 14;
const SECTIONS = 7;

let program;
let window;

before(async () => {
  program = await openProgram("board-wheel");
  const clip = makeClip(path.join(program.work, "clip.mp4"), { seconds: 1, size: "320x180" });
  const sections = Array.from({ length: SECTIONS }, (_, s) => ({
    id: `section_1_${s + 1}`,
    name: `Part ${s + 1}`,
    clips:
      s === 0
        ? Array.from({ length: CLIPS }, (_, c) => ({ id: `clip_1_${c + 1}`, path: clip, display_name: `take-${c + 1}.mp4` }))
        : [],
  }));
  const project = path.join(program.work, "wide.vcproj");
  writeFileSync(project, JSON.stringify({ name: "Wide", sections, settings: {} }));
  await program.page.click("Load");
  await answerFileChooser("Open File", project);
  const expected = JSON.stringify([CLIPS, ...Array(SECTIONS - 1).fill(0)]);
  await waitFor(async () => JSON.stringify(await boardShape(program.session)) === expected, "the wide project", 60000);
  window = await focusProgramWindow();
});

after(() => program?.stop());

/** Where the board and the first column's list of clips are scrolled to. */
function scrolled() {
  return program.session.execute(
    "const list = document.querySelector('[data-testid=section-column] [data-slot=scroll-area-viewport]');" +
      "return { board: document.querySelector('[data-testid=board]').scrollLeft, list: list.scrollTop };",
  );
}

/** A point of the window: the middle of the first match's box, or its bottom with rise. */
function pointIn(selector, rise) {
  return program.session.execute(
    "const [selector, rise] = arguments; const b = document.querySelector(selector).getBoundingClientRect();" +
      "return { x: Math.round(b.left + b.width / 2), y: Math.round(rise === null ? b.top + b.height / 2 : b.bottom - rise) };",
    [selector, rise ?? null],
  );
}

/** Turns the wheel at point: button 5 a notch down (or right), 4 a notch up. */
async function turn(point, button, notches) {
  await xdotool("mousemove", "--window", window, String(point.x), String(point.y));
  for (let i = 0; i < notches; i++) await xdotool("click", String(button));
}

test("a plain wheel turn over the board's free area scrolls the columns sideways, and back", async () => {
  const start = await scrolled();
  assert.equal(start.board, 0);
  // Below the short columns, on the board's grid.
  const free = await pointIn("[data-testid=board]", 40);
  await turn(free, 5, 3);
  const moved = await waitFor(async () => {
    const now = await scrolled();
    return now.board > 0 ? now : null;
  }, "the columns to scroll sideways", 15000);
  assert.equal(moved.list, 0, "the list of clips stays where it was");
  await turn(free, 4, 3);
  await waitFor(async () => (await scrolled()).board < moved.board, "the columns to scroll back", 15000);
});

test("over a column's long list the wheel scrolls the list and leaves the columns still", async () => {
  const before = await scrolled();
  const list = await pointIn("[data-testid=section-column] [data-slot=scroll-area-viewport]");
  await turn(list, 5, 3);
  const after = await waitFor(async () => {
    const now = await scrolled();
    return now.list > before.list ? now : null;
  }, "the list to scroll", 15000);
  assert.equal(after.board, before.board, "the columns stay where they were");
});
