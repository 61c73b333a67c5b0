// Real content is longer than the demo's: long clip names, a long project name and a render's
// long failure text must leave every control of the window inside it and reachable, and a drag
// must keep showing what is dragged without selecting text. Screenshots: build/e2e-screenshots/.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { waitFor } from "./driver.mjs";
import { makeClip } from "./media-files.mjs";
import { BOXES, ELEMENT, answerFileChooser, atSmallestSize, openProgram, xpathLiteral } from "./ui.mjs";

let program;
let session;
let page;
let work;

const LONG_NAME = "my_very_long_clip_final.mp4";
// 200 characters without a space or any other place to break.
const UNBROKEN_NAME = `${"overlong".repeat(24)}abcd.mp4`;
const LONG_PROJECT_NAME =
  "Spring campaign for the new trail running shoes, all markets and languages, second round after the client's notes, final cut";

before(async () => {
  program = await openProgram("long", { watch: false });
  ({ session, page, work } = program);
});

after(() => program?.stop());

function cardCount() {
  return session.execute("return document.querySelectorAll('[data-testid=clip-card]').length");
}

async function addClip(file) {
  const count = await cardCount();
  const columns = await page.find("//*[@data-testid='section-column']//button[contains(., 'Add Clips')]");
  await session.post(`/element/${columns[0]}/click`);
  await answerFileChooser("Open File", file);
  await waitFor(async () => (await cardCount()) === count + 1, `the card of ${path.basename(file)}`, 30000);
}

/** Every clip card with the boxes of its parts and of its column. */
function cardBoxes() {
  return session.execute(
    BOXES +
      "return [...document.querySelectorAll('[data-testid=clip-card]')].map((card) => ({" +
      "  name: card.querySelector('[title]:not(button)').title," +
      "  shownEnd: card.querySelector('[title]:not(button)').lastElementChild?.textContent," +
      "  nameBox: box(card.querySelector('[title]:not(button)'))," +
      "  column: box(card.closest('[data-testid=section-column]'))," +
      "  parts: {" +
      "    card: box(card)," +
      "    preview: box(card.querySelector('[title=\"Preview and trim\"]'))," +
      "    overlays: box(card.querySelector('[title^=\"Text overlays\"]'))," +
      "    remove: box(card.querySelector('[aria-label=\"Remove clip\"]'))," +
      "    nameEnd: box(card.querySelector('[title]:not(button)').lastElementChild ?? card)," +
      "  }," +
      "}))",
  );
}

function assertInside(inner, outer, what) {
  const slack = 0.5; // sub-pixel rounding of borders
  assert.ok(
    inner.left >= outer.left - slack && inner.right <= outer.right + slack,
    `${what} (${inner.left}–${inner.right}) lies inside ${outer.left}–${outer.right}`,
  );
}

test("long clip names keep every card and its buttons inside the column", async () => {
  const clips = path.join(work, "clips");
  mkdirSync(clips);
  await page.click("Add Section");
  await waitFor(async () => (await page.find("//*[@data-testid='section-column']")).length === 1, "a section");
  for (const name of ["short.mp4", LONG_NAME, UNBROKEN_NAME]) await addClip(makeClip(path.join(clips, name), { seconds: 1 }));

  const cards = await cardBoxes();
  assert.deepEqual(
    cards.map((c) => c.name),
    ["short.mp4", LONG_NAME, UNBROKEN_NAME],
  );
  for (const { name, column, parts, nameBox, shownEnd } of cards) {
    for (const [part, b] of Object.entries(parts)) assertInside(b, column, `${part} of ${name.slice(0, 30)}`);
    // One cut at most, in the middle: the end of the name with its extension stays in sight.
    assert.ok(name.endsWith(shownEnd ?? "none") && shownEnd.endsWith(".mp4"), `${name.slice(0, 30)} ends as shown: ${shownEnd}`);
    assertInside(parts.nameEnd, nameBox, `the end of ${name.slice(0, 30)}`);
  }
  await session.screenshot("long-clip-names");

  // The button is reachable: a click on it (which fails on a hidden or covered element) removes the clip.
  const [remove] = await page.find(
    `//*[@data-testid='clip-card'][.//*[@title='${UNBROKEN_NAME}']]//button[@aria-label='Remove clip']`,
  );
  await session.post(`/element/${remove}/click`);
  await waitFor(async () => (await cardCount()) === 2, "the clip to be removed");
  assert.deepEqual(
    (await cardBoxes()).map((c) => c.name),
    ["short.mp4", LONG_NAME],
  );
});

async function pointer(actions) {
  await session.post("/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
}

// Held half-way: the button stays pressed between the two action calls, as a person's does.
test("a dragged card stays in sight outside its column and no text is selected", async () => {
  const cases = [
    { what: "clip", grip: `//*[@data-testid='clip-card'][.//*[@title='${LONG_NAME}']]//button[@aria-label='Drag to reorder']`, shows: LONG_NAME },
    { what: "section", grip: "//*[@data-testid='section-column']/div[1]/button[@aria-label='Drag to reorder']", shows: "Rename section" },
  ];
  for (const { what, grip, shows } of cases) {
    const [handle] = await page.find(grip);
    const column = await session.execute(
      BOXES + "return box(document.querySelector('[data-testid=section-column]'))",
    );
    // Past the 8 px that start a drag, then on out of the column in steps.
    const moves = [10, 100, 100, 100, 100].map((x) => ({ type: "pointerMove", origin: "pointer", x, y: 20, duration: 50 }));
    await pointer([
      { type: "pointerMove", origin: { [ELEMENT]: handle }, x: 0, y: 0 },
      { type: "pointerDown", button: 0 },
      ...moves,
    ]);
    const seen = await session.execute(
      BOXES +
        "const [shows] = arguments;" +
        "const named = [...document.querySelectorAll('[title]')].filter((e) => e.title === shows);" +
        "return { selected: String(getSelection()), boxes: named.map((el) => sight(el).seen).filter(Boolean) };",
      [shows],
    );
    await session.screenshot(`dragging-a-${what}-out-of-its-column`);
    await pointer([{ type: "pointerUp", button: 0 }]);
    await session.releaseActions();
    assert.equal(seen.selected, "", `no text is selected while a ${what} is dragged`);
    assert.ok(
      seen.boxes.some((b) => b.left > column.right),
      `the dragged ${what} shows beside its column: ${JSON.stringify(seen.boxes)} (column ends at ${column.right})`,
    );
  }
  // Dropped beside every list, nothing moved.
  assert.deepEqual(
    (await cardBoxes()).map((c) => c.name),
    ["short.mp4", LONG_NAME],
  );
});

test("a long render error is cut to one line and leaves Dismiss and Generate in the window", async () => {
  // A clip that exists but cannot be rendered, deep in folders with long names: ffmpeg's failure
  // text quotes the path several times.
  const deep = path.join(work, "clips", "client uploads from the spring campaign shoot", "raw files not for use");
  mkdirSync(deep, { recursive: true });
  const broken = path.join(deep, `${"damaged_upload_".repeat(8)}final.mp4`);
  writeFileSync(broken, "this is no video at all\n".repeat(40));
  const out = path.join(work, "renders");
  mkdirSync(out);

  // Its own section, so that every combination fails.
  const sectionCount = () => session.execute("return document.querySelectorAll('[data-testid=section-column]').length");
  while ((await sectionCount()) > 0) {
    const before = await sectionCount();
    await page.clickNamed("Remove section");
    await waitFor(async () => (await sectionCount()) < before, "the section to go");
  }
  await page.click("Add Section");
  await addClip(broken);
  const barHeight = () =>
    session.execute("return document.querySelector('[data-testid=generate-bar]').getBoundingClientRect().height");
  const idle = await barHeight();
  await page.click("Generate");
  await answerFileChooser("Choose output folder", out);
  const dialog = await page.waitForElement("//*[@role='dialog'][contains(., 'Generation Errors')]", "the errors dialog", 120000);
  assert.ok(dialog);
  await page.click("OK");
  await waitFor(async () => (await page.find("//*[@role='dialog']")).length === 0, "the errors dialog to close");

  const bar = await session.execute(
    BOXES +
      "const bar = document.querySelector('[data-testid=generate-bar]');" +
      "const error = [...bar.querySelectorAll('[title]')].find((e) => e.title.startsWith('All 1 combination(s) failed.'));" +
      "const button = (label) => [...bar.querySelectorAll('button')].find((b) => b.textContent.trim() === label);" +
      "return { page: document.documentElement.scrollWidth, window: innerWidth, title: error.title," +
      "  error: box(error), errorHeight: error.getBoundingClientRect().height, lineHeight: parseFloat(getComputedStyle(error).lineHeight)," +
      "  cut: error.scrollWidth > error.clientWidth," +
      "  dismiss: box(button('Dismiss')), generate: box(button('Generate')), count: box(bar.firstElementChild) };",
  );
  await session.screenshot("long-render-error-in-the-bar");
  assert.ok(bar.title.length > 300, `the failure text is long (${bar.title.length} characters)`);
  assert.match(bar.title, /damaged_upload_/);
  assert.equal(bar.page, bar.window, "the page is no wider than the window");
  const window = { left: 0, right: bar.window };
  for (const part of ["error", "dismiss", "generate", "count"]) assertInside(bar[part], window, part);
  assert.ok(bar.cut, "the error is cut off");
  assert.ok(bar.errorHeight <= bar.lineHeight + 1, `the error is one line (${bar.errorHeight} px)`);
  assert.equal(await barHeight(), idle, "the bar keeps its idle height");

  // At the window's smallest size the error gives way too, and the bar keeps its height.
  await atSmallestSize(session, async () => {
    const narrow = await session.execute(
      BOXES +
        "const bar = document.querySelector('[data-testid=generate-bar]');" +
        "const error = [...bar.querySelectorAll('[title]')].find((e) => e.title.startsWith('All 1 combination(s) failed.'));" +
        "const button = (label) => [...bar.querySelectorAll('button')].find((b) => b.textContent.trim() === label);" +
        "return { page: document.documentElement.scrollWidth, window: innerWidth, height: bar.getBoundingClientRect().height," +
        "  errorHeight: error.getBoundingClientRect().height, lineHeight: parseFloat(getComputedStyle(error).lineHeight)," +
        "  error: box(error), dismiss: box(button('Dismiss')), generate: box(button('Generate')), count: box(bar.firstElementChild) };",
    );
    await session.screenshot("long-render-error-at-the-smallest-size");
    assert.equal(narrow.height, idle, "the bar keeps its idle height at the smallest size");
    assert.equal(narrow.page, narrow.window, "the page is no wider than the window");
    assert.ok(narrow.errorHeight <= narrow.lineHeight + 1, `the error is one line (${narrow.errorHeight} px)`);
    for (const part of ["error", "dismiss", "generate", "count"]) assertInside(narrow[part], { left: 0, right: narrow.window }, part);
  });

  await page.click("Dismiss");
  await waitFor(async () => !(await page.text()).includes("combination(s) failed"), "the error to go");
});

test("a long project name leaves the counts on one line and the buttons in the window", async () => {
  for (let i = 0; i < 3; i++) await page.click("Add Section");
  // (WebDriver calls a text cut off by its own box not displayed, so the name is found, not waited for.)
  const [name] = await page.find("//button[@title='Rename project']");
  await session.post(`/element/${name}/click`);
  await page.typeInto("//input[@aria-label='Project name']", `${LONG_PROJECT_NAME}\uE007`);
  await waitFor(
    async () => (await page.find(`//button[@title='Rename project'][. = ${xpathLiteral(LONG_PROJECT_NAME)}]`)).length === 1,
    "the new name",
  );
  const header = await session.execute(
    BOXES +
      "const counts = document.querySelector('[data-testid=header-counts]');" +
      "const range = document.createRange(); range.selectNodeContents(counts);" +
      "const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;" +
      "const button = (label) => [...document.querySelectorAll('header button')].find((b) => b.textContent.trim() === label || b.title === label);" +
      "const name = button('Rename project');" +
      "return { text: counts.textContent, lines, window: innerWidth, counts: box(counts), nameCut: name.scrollWidth > name.clientWidth," +
      "  settings: box(button('Settings')), help: box(button('Help')), name: box(button('Rename project')) };",
  );
  await session.screenshot("long-project-name-in-the-header");
  assert.equal(header.text, "1 × 0 × 0 × 0");
  assert.equal(header.lines, 1, "the counts stay on one line");
  const window = { left: 0, right: header.window };
  for (const part of ["counts", "settings", "help", "name"]) assertInside(header[part], window, part);
  assert.ok(header.nameCut, "the name is cut off");
  assert.ok(header.name.right <= header.counts.left, "the name gives way to the counts");
});
