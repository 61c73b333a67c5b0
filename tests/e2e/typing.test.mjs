// Typing in the real window: real key and pointer events from the X server in quick bursts,
// sent while the page's script thread is held on purpose (as on a loaded machine), so the page is
// still at the first event when the last arrives. Whatever the user does must reach the page in
// the order it was done: keys typed before a click land before it, keys typed after it land in
// the clicked field, and nothing typed is lost on the way to the project.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { waitFor } from "./driver.mjs";
import { answerFileChooser, clickAt, focusProgramWindow, openProgram, pressKeys, typeKeys } from "./ui.mjs";

let program;
let session;
let page;
let work;

before(async () => {
  program = await openProgram("typing", { watch: false });
  ({ session, page, work } = program);
  for (let i = 1; i <= CASES.length; i++) await addSection(i);
});

after(() => program?.stop());

/** Adds section n with the Add Section tile, through its first-run tip when that shows. */
async function addSection(n) {
  const sections = () => count("[data-testid=section-column]");
  await page.click("Add Section");
  const tip = async () => (await page.find("//button[normalize-space(.)='Got it']")).length > 0;
  await waitFor(async () => (await sections()) === n || (await tip()), "a section or the tip");
  if ((await sections()) < n) await page.click("Got it");
  await waitFor(async () => (await sections()) === n, `section ${n}`);
}

/**
 * Holds the page's script thread for ms from its next task on: the page handles no event until
 * then, as a page under load, and works through what arrived in the meantime afterwards.
 */
const holdPage = (ms) =>
  session.execute(
    "const ms = arguments[0];" +
      "setTimeout(() => { const end = performance.now() + ms; while (performance.now() < end); }, 0);",
    [ms],
  );
const HOLD_MS = 1500;

const button = (label) => `//button[contains(normalize-space(.), '${label}')]`;
const count = (selector) => session.execute(`return document.querySelectorAll('${selector}').length`);
const summary = () => session.execute("return document.querySelector('[data-testid=editor-summary]')?.textContent");

// What the user clicks right after typing, each in a section of its own: the click's own work is
// done once `settled` holds, and `check` looks at that section's stored variants.
const CASES = [
  {
    name: "add a variant",
    text: "Made for busy people who want results fast, now 20 percent o",
    click: button("Add Text Variant"),
    settled: async () => /^2 variants/.test(await summary()),
    check: (variants) => assert.equal(variants.length, 2),
  },
  {
    name: "another control (add a layer)",
    text: "Fresh coffee at your door every morning, try it free today k",
    click: button("Add layer"),
    settled: async () => (await count("[data-testid=layer-row]")) === 2,
    check: (variants) => assert.equal(variants[0].layers.length, 2),
  },
  {
    name: "close the editor",
    text: "Join 5000 runners this spring and get your first month free!",
    click: button("Back"),
    settled: async () => (await count("[data-testid=overlay-editor]")) === 0,
    check: (variants) => assert.equal(variants.length, 1),
  },
];

async function openOverlays(sectionIndex) {
  const overlays = await page.waitForElement(
    `(//*[@data-testid='section-column'])[${sectionIndex + 1}]//button[starts-with(@title, 'Section text overlays')]`,
  );
  await session.post(`/element/${overlays}/click`);
}

async function typeThenClick(row, sectionIndex) {
  assert.equal(row.text.length, 60, row.name);
  await openOverlays(sectionIndex);
  await page.click("Add Text Variant");
  const field = await page.waitForElement("//textarea[@aria-label='Layer text']");
  await session.post(`/element/${field}/click`);
  // Found before typing begins, so that the click follows the last key at once.
  const target = await page.centreOf(row.click);
  const window = await focusProgramWindow();
  await typeKeys("ctrl+a");
  await holdPage(HOLD_MS);
  await typeKeys(row.text, 0);
  await clickAt(window, target);
  await waitFor(row.settled, `the click to ${row.name}`, 60000);
  await session.screenshot(`typing-then-${row.name.replace(/\W+/g, "-")}`);
  if ((await count("[data-testid=overlay-editor]")) > 0) await page.click("Done");
}

test("a quick burst of typing and a click at once: every character reaches the saved project", async () => {
  for (const [i, row] of CASES.entries()) await typeThenClick(row, i);

  const file = path.join(work, "typed.vcproj");
  await page.click("Save");
  await answerFileChooser("Save File", file);
  await waitFor(() => existsSync(file), "the project file");
  const { sections } = JSON.parse(readFileSync(file, "utf8"));
  for (const [i, row] of CASES.entries()) {
    const variants = sections[i].text_variants;
    assert.equal(variants[0].layers[0].text, row.text, row.name);
    row.check(variants);
  }
});

// The Settings fields filled one after another, each with a real click and the keys at once
// after it: capitals (each with its Shift), a Ctrl+A chord, digits.
const FIELDS = [
  { label: "Naming pattern", text: "SpringAd_{index}.mp4" },
  { label: "Width", text: "400" },
  { label: "Height", text: "300" },
];

test("keys typed at once after a click land in the clicked field, in order", async () => {
  await page.click("Settings");
  const field = (label) => `//input[@aria-label='${label}']`;
  // The dialog's body scrolls: the fields are brought into the window before they are clicked.
  await page.waitForElement(field("Width"));
  await session.execute("document.querySelector(\"input[aria-label='Width']\").scrollIntoView({ block: 'center' })");
  const height = await session.execute("return innerHeight");
  const targets = [];
  for (const { label } of FIELDS) {
    const target = await page.centreOf(field(label));
    assert.ok(target.y > 0 && target.y < height, `${label} is shown in the window`);
    targets.push(target);
  }
  const values = () =>
    session.execute(
      "return arguments[0].map((l) => document.querySelector(`input[aria-label='${l}']`).value)",
      [FIELDS.map((f) => f.label)],
    );
  const window = await focusProgramWindow();
  await holdPage(2 * HOLD_MS);
  for (const [i, { text }] of FIELDS.entries()) {
    await clickAt(window, targets[i]);
    await typeKeys("ctrl+a");
    await typeKeys(text, 0);
  }
  const typed = FIELDS.map((f) => f.text);
  // Bounds the wait only; what each field holds then is the finding.
  await waitFor(async () => (await values()).join("\n") === typed.join("\n"), "the typed values", 30000).catch(() => {});
  await session.screenshot("typing-settings-fields");
  assert.deepEqual(await values(), typed);
  await page.click("Done");
});

// The variant rows are one radio group: an arrow key moves the focus a moment after it goes down,
// and the row it lands on becomes the current one. A press that waits out a busy page with its
// release right behind it still moves both.
test("an arrow key pressed on a busy page moves the current variant with the focus", async () => {
  const rows = "[data-testid=variant-row]";
  await waitFor(async () => (await count("[role=dialog]")) === 0, "no dialog in front of the board");
  await openOverlays(0);
  await page.waitForElement("//*[@data-testid='overlay-editor']");
  // A new variant is the current one.
  let n = await count(rows);
  do {
    await page.click("Add Text Variant");
    n += 1;
    await waitFor(async () => (await count(rows)) === n, `variant ${n}`);
  } while (n < 3);
  const last = (await count(rows)) - 1;
  // [the current row, the focused row]
  const state = () =>
    session.execute(
      `const rows = [...document.querySelectorAll('${rows}')];` +
        "return [rows.findIndex((r) => r.getAttribute('aria-current') === 'true'), rows.indexOf(document.activeElement)]",
    );
  await session.execute(`document.querySelectorAll('${rows}')[${last}].focus()`);
  assert.deepEqual(await state(), [last, last]);
  await focusProgramWindow();
  await holdPage(HOLD_MS);
  await pressKeys("Up");
  // Bounds the wait only; where the focus and the choice are then is the finding.
  const moved = [last - 1, last - 1].join();
  await waitFor(async () => (await state()).join() === moved, "the row above to be current", 30000).catch(() => {});
  await session.screenshot("typing-arrow-key-variant-rows");
  assert.deepEqual(await state(), [last - 1, last - 1]);
  await page.click("Done");
});
