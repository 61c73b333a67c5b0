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

// While the page is busy, the moves of a sweep wait in the window's input queue, where a newer
// position replaces the one waiting before it: the page gets a few moves instead of one per step
// to work through once it is free, and the drop lands where the sweep ended.
test("a sweep made while the page is busy reaches it as a few moves and drops where it ended", async () => {
  const { session } = program;
  assert.deepEqual(await sectionNames(), ["Hook", "Body", "CTA"]);
  const window = await focusProgramWindow();
  const points = await columnPoints();
  const grip = points[0].grip;
  const to = grip.x + points[2].centre - points[0].centre;
  const steps = 40;
  // Below the 5 s after which the queue takes the page as hung and stops holding its input.
  const busyMs = 4000;
  await session.execute(
    "window.__e2eMoves = 0; document.addEventListener('pointermove', () => { window.__e2eMoves += 1; }, true);",
  );
  // The drag starts while the page is free: pressed, and moved past the 8 px that start it.
  await xdotool(...xdotoolAt(window, grip.x, grip.y), "mousedown", "1");
  let sweptFrom;
  let sweptAt;
  try {
    for (const dx of [6, 12, 20]) await xdotool(...xdotoolAt(window, grip.x + dx, grip.y));
    await waitFor(() => session.execute("return document.querySelector('[data-testid=dragged-section-column]') !== null"), "the drag to start");
    await session.execute(
      "const [ms] = arguments; window.__e2eMoves = 0;" +
        "setTimeout(() => { const end = Date.now() + ms; while (Date.now() < end); window.__e2eFreeAt = Date.now(); }, 200);",
      [busyMs],
    );
    // (Started a moment after the script's answer, which would otherwise wait for the page too.)
    await new Promise((r) => setTimeout(r, 600));
    sweptFrom = Date.now();
    const sweep = [];
    for (let i = 1; i <= steps; i++) {
      sweep.push(...xdotoolAt(window, Math.round(grip.x + 20 + ((to - grip.x - 20) * i) / steps), grip.y));
    }
    await xdotool(...sweep);
    sweptAt = Date.now();
    // Released once the page shows where the column would land, as a hand waits to see it.
    await waitFor(async () => (await shiftOf(2)) !== 0, "the column under the pointer to move aside");
  } finally {
    await xdotool("mouseup", "1");
  }
  await waitFor(
    async () => JSON.stringify(await sectionNames()) === JSON.stringify(["Body", "CTA", "Hook"]),
    "the drop where the sweep ended",
  ).catch(async (error) => {
    await session.screenshot("busy-sweep-drop");
    throw new Error(`${error.message}; the board shows ${(await sectionNames()).join(", ")}`);
  });
  const { moves, freeAt } = await session.execute("return { moves: window.__e2eMoves, freeAt: window.__e2eFreeAt }");
  assert.ok(
    sweptAt < freeAt,
    `the sweep (${sweptAt - sweptFrom} ms) ended while the page was busy (${freeAt - sweptAt} ms before it was free)`,
  );
  assert.ok(moves <= steps / 4, `the page got ${moves} moves for the ${steps} steps of the sweep`);
});
