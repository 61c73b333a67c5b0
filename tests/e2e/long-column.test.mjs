// A column longer than the window, in the real window with real X input: a card scrolled out of
// sight is still reached by the keyboard, comes into sight when it takes the focus and answers
// Return, and a card dragged to the bottom of the column's list lands among the cards that were
// out of sight when the drag began.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { writeFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { waitFor } from "./driver.mjs";
import { makeClip } from "./media-files.mjs";
import { BOXES, answerFileChooser, clickAt, focusProgramWindow, openProgram, pressKeys, thumbnailsMade } from "./ui.mjs";

const xdotool = (...args) => promisify(execFile)("xdotool", args);
const CLIPS = 40;

let program;
let window;

before(async () => {
  program = await openProgram("long-column");
  const clip = makeClip(path.join(program.work, "take.mp4"), { seconds: 1 });
  const takes = (section, count, from) =>
    Array.from({ length: count }, (_, c) => ({
      id: `clip_${section}_${c + 1}`,
      path: clip,
      display_name: `take-${from + c}.mp4`,
    }));
  const project = path.join(program.work, "long.vcproj");
  writeFileSync(
    project,
    JSON.stringify({
      name: "Long",
      sections: [
        { id: "section_1_1", name: "Hook", clips: takes(1, CLIPS, 1) },
        { id: "section_1_2", name: "Body", clips: takes(2, 2, CLIPS + 1) },
      ],
      settings: {},
    }),
  );
  await program.page.click("Load");
  await answerFileChooser("Open File", project);
  await program.page.waitForText(new RegExp(`${CLIPS}\\s*×\\s*2\\s*=\\s*${CLIPS * 2}`), 60000);
  await waitFor(() => thumbnailsMade(program) === CLIPS + 2, "every thumbnail", 120000);
  window = await focusProgramWindow();
});

after(() => program?.stop());

const HOOK_LIST = "document.querySelector('[data-testid=section-column] [data-slot=scroll-area-viewport]')";
// The cards of Hook in the page, by their place in the list: [place, clip name].
const HOOK_CARDS =
  "[...document.querySelector('[data-testid=section-column]').querySelectorAll('[data-card-index]')]" +
  ".map((c) => [Number(c.dataset.cardIndex), c.querySelector('[data-testid=clip-card] div[title]').title])";
const TAKES = Array.from({ length: CLIPS }, (_, i) => `take-${i + 1}.mp4`);

/** The focused control: its title, its card's clip name, and whether the whole of it is in sight. */
function focused() {
  return program.session.execute(
    `${BOXES}
    const el = document.activeElement;
    const card = el?.closest('[data-testid=clip-card]');
    const s = el ? sight(el) : null;
    const whole = s && s.seen && s.seen.top <= s.box.top + 0.5 && s.seen.bottom >= s.box.bottom - 0.5;
    return { title: el?.getAttribute('title') ?? null, clip: card?.querySelector('div[title]')?.title ?? null, inSight: !!whole,
      picture: card ? (card.querySelector('img')?.naturalWidth ?? 0) : 0 };`,
  );
}

test("a card out of the column's sight is reached by Shift+Tab, comes into sight and opens with Return", async () => {
  const { session, page } = program;
  await session.execute(`${HOOK_LIST}.scrollTop = 0`);
  const last = await session.execute(
    `${BOXES} const cards = document.querySelector('[data-testid=section-column]').querySelectorAll('[data-testid=clip-card]');` +
      "return sight(cards[cards.length - 1]).seen === null;",
  );
  assert.equal(last, true, "the last card of Hook starts out of sight");

  // From the next column's name, backwards: past its grip and Hook's "Add Clips" into Hook's last card.
  const name = await session.execute(
    `${BOXES} const b = box(document.querySelectorAll('[data-testid=section-column]')[1].querySelector('[title="Rename section"]'));` +
      "return { x: Math.round((b.left + b.right) / 2), y: Math.round((b.top + b.bottom) / 2) };",
  );
  await clickAt(window, name);
  await page.waitForElement("//input[@aria-label='Section name']");
  await pressKeys("Escape");
  await waitFor(async () => (await focused()).title === "Rename section", "the focus back on Body's name");
  let now = await focused();
  for (let i = 0; i < 8 && now.title !== "Preview and trim"; i++) {
    const was = JSON.stringify([now.title, now.clip]);
    await pressKeys("shift+Tab");
    // Each press moves the focus; the next waits until the page has taken this one.
    now = await waitFor(async () => {
      const f = await focused();
      return JSON.stringify([f.title, f.clip]) !== was ? f : null;
    }, "the focus to move");
  }
  assert.equal(now.title, "Preview and trim");
  assert.equal(now.clip, `take-${CLIPS}.mp4`);
  await waitFor(async () => (await focused()).inSight, "the focused card to come into sight", 5000).catch(async (error) => {
    await session.screenshot("long-column-focus-out-of-sight");
    throw new Error(`${error.message}: ${JSON.stringify(await focused())}`);
  });
  // A card that comes into the page loads its picture as it does.
  await waitFor(async () => (await focused()).picture > 0, "the card to show its picture", 15000);

  await pressKeys("Return");
  const dialog = await waitFor(
    () => session.execute("const d = document.querySelector('[role=dialog]'); return d && /Save Trim/.test(d.innerText) ? d.innerText : null"),
    "the clip preview",
    15000,
  );
  assert.match(dialog, new RegExp(`take-${CLIPS}\\.mp4`));
  await pressKeys("Escape");
  await waitFor(async () => !(await session.execute("return document.querySelector('[role=dialog]') !== null")), "the preview to close");
  // The focus goes back to the card's button once the preview has gone, which scrolls the list
  // to that card again.
  await waitFor(
    () => session.execute(`return document.activeElement?.closest('[data-card-index]')?.dataset.cardIndex === "${CLIPS - 1}"`),
    "the focus back on the last card",
  );
});

test("a card dragged to the bottom of the long list lands among the cards that were out of sight", async () => {
  const { session } = program;
  await session.execute(`${HOOK_LIST}.scrollTop = 0`);
  // The list brings the cards at its top into the page on the scroll event's next drawing; until
  // then the cards in the page are those from below, whose grips now lie above the list.
  await waitFor(async () => (await session.execute(`return ${HOOK_CARDS}`)).some(([place]) => place === 0), "the first card back in the page");
  const start = await session.execute(
    `${BOXES} const list = ${HOOK_LIST}; const cards = list.querySelectorAll('[data-testid=clip-card]');` +
      "const grip = box(list.querySelector('[data-card-index=\"0\"] [aria-label=\"Drag to reorder\"]')); const l = box(list);" +
      "return { x: Math.round((grip.left + grip.right) / 2), y: Math.round((grip.top + grip.bottom) / 2), bottom: Math.round(l.bottom)," +
      "  inSight: [...cards].filter((c) => sight(c).seen !== null).length };",
  );
  const at = (y) => ["mousemove", "--window", window, String(start.x), String(y)];
  await xdotool(...at(start.y), "mousedown", "1");
  try {
    const to = start.bottom - 12;
    for (let i = 1; i <= 12; i++) {
      await xdotool(...at(Math.round(start.y + ((to - start.y) * i) / 12)));
      await new Promise((r) => setTimeout(r, 30));
    }
    // Held near the list's bottom edge, the list scrolls on under the dragged card, a sight's
    // height at least, so what lies under it now was out of sight when the drag began.
    await waitFor(
      () => session.execute(`const l = ${HOOK_LIST}; return l.scrollTop >= l.clientHeight`),
      "the list to scroll under the drag",
      45000,
    ).catch(async (error) => {
      await session.screenshot("long-column-drag-no-scroll");
      throw new Error(`${error.message}: scrolled to ${await session.execute(`return ${HOOK_LIST}.scrollTop`)}`);
    });
    await xdotool(...at(to - 4));
    await new Promise((r) => setTimeout(r, 300));
  } finally {
    await xdotool("mouseup", "1");
  }
  const after = await waitFor(async () => {
    const cards = await session.execute(`return ${HOOK_CARDS}`);
    return cards.some(([place, name]) => name === "take-1.mp4" && place > 0) ? cards : null;
  }, "the drop");
  const [landed] = after.find(([, name]) => name === "take-1.mp4");
  assert.ok(landed >= start.inSight, `take-1.mp4 landed at ${landed}, among the ${start.inSight} cards in sight at the start`);
  // Every card in the page where the move puts it: take-1 out of the first place, in at its new one.
  const order = TAKES.slice(1);
  order.splice(landed, 0, TAKES[0]);
  assert.deepEqual(after, after.map(([place]) => [place, order[place]]), "the other cards keep their order");
});
