// Reordering sections in the real window with a real pointer (X server events from xdotool): a
// column dragged straight across by its grip lands on the column it is dropped on, also when it is
// taller than the target, whose cards then lie nearer its centre than the target's own centre.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { execFile } from "node:child_process";

import { waitFor } from "./driver.mjs";
import { makeClip } from "./media-files.mjs";
import { answerFileChooser, boardShape, focusProgramWindow, openProgram } from "./ui.mjs";

const xdotool = (...args) => promisify(execFile)("xdotool", args);

let program;

before(async () => {
  program = await openProgram("board-drag");
});

after(() => program?.stop());

const COLUMNS = "[...document.querySelectorAll('[data-testid=section-column]')]";

function sectionNames() {
  return program.session.execute(`return ${COLUMNS}.map((c) => c.querySelector('[title="Rename section"]').textContent)`);
}

/** The middle of each column's grip and of each column, in the window's pixels. */
function columnPoints() {
  return program.session.execute(
    `return ${COLUMNS}.map((c) => {` +
      "  const g = c.querySelector('[aria-label=\"Drag to reorder\"]').getBoundingClientRect();" +
      "  const b = c.getBoundingClientRect();" +
      "  return { grip: { x: Math.round(g.x + g.width / 2), y: Math.round(g.y + g.height / 2) }," +
      "    centre: Math.round(b.x + b.width / 2) };" +
      "})",
  );
}

/** How far the column at index has moved aside to show where the dragged one would land. */
function shiftOf(index) {
  return program.session.execute(
    `const t = ${COLUMNS}[arguments[0]].style.transform; return t ? parseFloat(t.slice(t.indexOf("(") + 1)) : 0;`,
    [index],
  );
}

const xdotoolAt = (window, x, y) => ["mousemove", "--window", window, String(x), String(y)];

/**
 * As a hand drags: presses the primary button at from, moves sideways to x in steps, waits until
 * the target column has moved aside, and releases.
 */
async function dragAcross(window, from, x, target) {
  await xdotool(...xdotoolAt(window, from.x, from.y), "mousedown", "1");
  const steps = 12;
  try {
    for (let i = 1; i <= steps; i++) {
      await xdotool(...xdotoolAt(window, Math.round(from.x + ((x - from.x) * i) / steps), from.y));
      await new Promise((r) => setTimeout(r, 30));
    }
    await waitFor(async () => (await shiftOf(target)) !== 0, `the column under the pointer to move aside`);
  } finally {
    await xdotool("mouseup", "1");
  }
}

test("a section dragged straight across by its grip lands where it is dropped", async () => {
  const { page } = program;
  await page.click("Try the demo project");
  await waitFor(async () => (await sectionNames()).length === 3, "the demo's three sections", 60000);
  assert.deepEqual(await sectionNames(), ["Hook", "Body", "CTA"]);
  // The first column one clip taller than the others.
  await page.clickAt("(//*[@data-testid='section-column'])[1]//button[contains(., 'Add Clips')]", "Add Clips of Hook");
  await answerFileChooser("Open File", makeClip(path.join(program.work, "hook-3.mp4"), { seconds: 1 }));
  await waitFor(async () => (await boardShape(program.session))[0] === 3, "the third clip of Hook", 30000);
  const window = await focusProgramWindow();

  const cases = [
    // The first of three dropped onto the third.
    { from: 0, onto: 2, order: ["Body", "CTA", "Hook"] },
    // And back, the last onto the first.
    { from: 2, onto: 0, order: ["Hook", "Body", "CTA"] },
    // The first onto its neighbour.
    { from: 0, onto: 1, order: ["Body", "Hook", "CTA"] },
    // And a shorter one onto the taller.
    { from: 0, onto: 1, order: ["Hook", "Body", "CTA"] },
  ];
  for (const { from, onto, order } of cases) {
    const points = await columnPoints();
    const grip = points[from].grip;
    await dragAcross(window, grip, grip.x + points[onto].centre - points[from].centre, onto).catch(async (error) => {
      await program.session.screenshot(`section-drag-to-${order.join("-")}`);
      throw error;
    });
    await waitFor(
      async () => JSON.stringify(await sectionNames()) === JSON.stringify(order),
      `the order ${order.join(", ")}`,
    ).catch(async (error) => {
      await program.session.screenshot(`section-drag-to-${order.join("-")}`);
      throw new Error(`${error.message}; the board shows ${(await sectionNames()).join(", ")}`);
    });
  }
});
