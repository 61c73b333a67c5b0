// Every surface that covers the board holds the keyboard, in the real window with real keys: Tab
// and Shift+Tab go round inside it, Return acts inside it, and nothing behind it (a clip's
// "Remove clip", the header's "Load") is reached; closed, it gives the focus back to its opener.
// Then the keys of the clip preview, the focus kept in sight in a scrolling dialog, and the Text
// field's focus ring. Screenshots: build/e2e-screenshots/.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";

import { waitFor } from "./driver.mjs";
import { makeClip } from "./media-files.mjs";
import { serveNotifications } from "./notify-service.mjs";
import {
  BOXES,
  addSectionWithClips,
  atSmallestSize,
  boardShape,
  focusProgramWindow,
  openProgram,
  pressKeys,
  setOutput,
} from "./ui.mjs";

const run = promisify(execFile);
// Renders on a busy machine take a while; the waits below only bound a hang.
const RUN_LIMIT_MS = 300000;
const NOTICE = {
  id: "modal-focus", title: "A notice over the board", body: "Read me first.",
  kind: "info", display: "modal", cta_label: null, cta_url: null, date: "2026-12-01",
};

let program;
let server;
let session;
let page;
let work;

before(async () => {
  program = await openProgram("modal", {
    prepare: async (fresh) => {
      server = await serveNotifications(fresh, [NOTICE]);
    },
  });
  ({ session, page, work } = program);
  await session.execute(RECORD_INPUT);
  await focusProgramWindow();
});

after(async () => {
  try {
    await program?.stop();
  } finally {
    if (server) await new Promise((resolve) => server.close(resolve));
  }
});

// Every focus and key the page sees, with whether it landed inside the surface (the last element
// that `window.__surface` names) or in another layer over the page (one the surface opened, such as
// the editor from the preview's Text Overlays) rather than on the page behind, whether the surface
// was still open then (a Return on its close button gives the focus back to the opener behind, as
// it should), and what it was.
const RECORD_INPUT = `
  window.__seen = [];
  const describe = (t) => t instanceof Element
    ? t.tagName.toLowerCase() + (t.getAttribute('aria-label') || t.title ? '[' + (t.getAttribute('aria-label') || t.title) + ']' : '') + ' "' + (t.textContent ?? '').trim().slice(0, 30) + '"'
    : String(t);
  for (const type of ['focusin', 'keydown', 'click']) {
    document.addEventListener(type, (e) => {
      const surfaces = window.__surface ? document.querySelectorAll(window.__surface) : [];
      const surface = surfaces[surfaces.length - 1];
      window.__seen.push({ type, key: e.key ?? null, code: e.keyCode ?? null, shift: e.shiftKey ?? null, open: !!surface, inside: (!!surface && surface.contains(e.target)) || !document.getElementById('root').contains(e.target), what: describe(e.target) });
    }, true);
  }
`;

/** Starts a fresh record of what the page sees, judged against the surface named by selector. */
function watchSurface(selector) {
  return session.execute(`window.__surface = ${JSON.stringify(selector)}; window.__seen = [];`);
}

const seen = () => session.execute("return window.__seen");

/** Where the focus is: inside the surface, and what it is. */
function focusNow(selector) {
  return session.execute(
    `const all = document.querySelectorAll(${JSON.stringify(selector)}); const s = all[all.length - 1];` +
      "const el = document.activeElement;" +
      "return { inside: !!s && s.contains(el), what: el ? el.tagName.toLowerCase() + ' ' + (el.getAttribute('aria-label') || el.title || el.textContent.trim().slice(0, 30)) : null }",
  );
}

async function fileChooserOpen() {
  try {
    await run("xdotool", ["search", "--onlyvisible", "--name", "^Open File$"]);
    return true;
  } catch {
    return false;
  }
}

const clipCount = async () => (await boardShape(session)).reduce((a, b) => a + b, 0);

/**
 * The check of one surface: 40 Tabs, 5 Shift+Tabs and a Return. Every focus and key lands inside
 * the surface, the focus is inside it after the Tabs, and nothing behind it changed: the clips on
 * the board, the sections, and no file chooser. Answers whether the surface is still open.
 */
async function holdsKeyboard(selector, what) {
  const before = { shape: await boardShape(session), name: await projectName() };
  await watchSurface(selector);
  await pressKeys(...Array(40).fill("Tab"), ...Array(5).fill("shift+Tab"));
  // Shift comes down on its own before each Shift+Tab.
  const keys = async () => (await seen()).filter((e) => e.type === "keydown" && e.key !== "Shift");
  await waitFor(async () => (await keys()).length === 45, `${what}: the 45 keys`);
  const focused = await focusNow(selector);
  assert.ok(focused.inside, `${what}: after the Tabs the focus is inside, not on ${focused.what}`);
  await session.screenshot(`modal-focus-${what.replace(/\W+/g, "-")}`);
  // The preview's Text Overlays opens the editor in its place, which is a check of its own above.
  if (/Text Overlays/.test(focused.what ?? "")) {
    await pressKeys("Tab");
    await waitFor(async () => (await keys()).length === 46, `${what}: the Tab past Text Overlays`);
  }
  await pressKeys("Return");
  await waitFor(async () => (await seen()).some((e) => e.type === "keydown" && e.key === "Enter"), `${what}: the Return`);
  // How many controls the surface has varies (the player's own controls hide while it plays), so
  // the Return may land on the close button: what follows the closing is the focus given back.
  const outside = (await seen()).filter((e) => e.open && !e.inside);
  assert.deepEqual(outside, [], `${what}: nothing behind the surface got the focus, a key or a click`);
  assert.ok((await seen()).some((e) => e.type === "focusin"), `${what}: Tab moved the focus`);
  assert.deepEqual(await boardShape(session), before.shape, `${what}: the board keeps its clips`);
  assert.equal(await projectName(), before.name);
  assert.equal(await fileChooserOpen(), false, `${what}: no file chooser opened`);
  return session.execute(`return document.querySelector(${JSON.stringify(selector)}) !== null`);
}

const projectName = () => session.execute("return document.querySelector('header button[title=\"Rename project\"]')?.textContent ?? null");

/** Escape closes what is open; the focus then comes back to the element that the check names. */
async function escapeBackTo(selector, isOpener, what) {
  await pressKeys("Escape");
  await waitFor(async () => !(await session.execute(`return document.querySelector(${JSON.stringify(selector)}) !== null`)), `${what} to close`);
  const back = await waitFor(async () => {
    const b = await session.execute(`const el = document.activeElement; return el && el !== document.body ? (${isOpener})(el) : null`);
    return b === null ? null : b;
  }, `${what}: the focus back`);
  assert.equal(back, true, `${what}: the focus went back to its opener`);
}

/** Escape until no surface is open (Return may have opened one from another). */
async function closeEverything() {
  const count = () => session.execute("return document.querySelectorAll('[role=dialog]').length");
  for (let open = await count(); open > 0; open = await count()) {
    await pressKeys("Escape");
    await waitFor(async () => (await count()) < open, "Escape to close the surface on top");
  }
}

test("the notification dialog over an empty board holds the keyboard", async () => {
  const dialog = "[role=dialog]";
  await page.waitForElement(`//*[@role='dialog'][contains(., '${NOTICE.title}')]`, "the notification");
  assert.deepEqual(await boardShape(session), []);
  const open = await holdsKeyboard(dialog, "notification");
  if (open) await pressKeys("Escape");
  await waitFor(async () => !(await session.execute("return document.querySelector('[role=dialog]') !== null")), "the notification to close");
});

test("the overlay editor, the clip preview, Settings and Help hold the keyboard and give the focus back", async () => {
  const clips = ["a", "b"].map((n) => makeClip(path.join(work, `${n}.mp4`), { seconds: 4, size: "320x240" }));
  await addSectionWithClips(page, clips);
  await waitFor(async () => (await clipCount()) === 2, "two clips");
  const editor = "[data-testid=overlay-editor]";
  const dialog = "[role=dialog][data-slot=dialog-content]";

  // Opened with a click, closed with Escape.
  await page.clickAt("(//*[@data-testid='clip-card'])[1]//button[starts-with(@title, 'Text overlays')]", "Text overlays");
  await page.waitForElement(`//*[@data-testid='overlay-editor']`, "the editor");
  const into = await waitFor(async () => ((await focusNow(editor)).inside ? true : null), "the focus in the editor");
  assert.ok(into);
  if (await holdsKeyboard(editor, "overlay editor")) {
    await escapeBackTo(editor, "(el) => el.title.startsWith('Text overlays')", "the editor");
  }

  // Opened with Enter on the focused button, closed with Done.
  await session.execute("document.querySelectorAll('[data-testid=clip-card]')[1].querySelector('button[title^=\"Text overlays\"]').focus()");
  await pressKeys("Return");
  await page.waitForElement(`//*[@data-testid='overlay-editor']`, "the editor opened with Enter");
  await waitFor(async () => ((await focusNow(editor)).inside ? true : null), "the focus in the editor");
  const stillOpen = await holdsKeyboard(editor, "overlay editor from Enter");
  if (stillOpen) {
    await page.click("Done");
    await waitFor(async () => !(await session.execute(`return document.querySelector('${editor}') !== null`)), "the editor to close");
    const back = await session.execute(
      "const el = document.activeElement; return el === document.querySelectorAll('[data-testid=clip-card]')[1].querySelector('button[title^=\"Text overlays\"]')",
    );
    assert.equal(back, true, "Done gave the focus back to the second card's Text overlays");
  }

  // The clip preview, Settings and Help, each opened with a click.
  const surfaces = [
    ["clip preview", () => page.clickAt("(//button[@title='Preview and trim'])[1]", "Preview and trim"), "(el) => el.title === 'Preview and trim'"],
    ["Settings", () => page.click("Settings"), "(el) => el.textContent.trim() === 'Settings'"],
    ["Help", () => page.clickNamed("Help"), "(el) => el.title === 'Help' || el.getAttribute('aria-label') === 'Help'"],
  ];
  for (const [what, openIt, isOpener] of surfaces) {
    await openIt();
    await page.waitForElement("//*[@role='dialog']", what);
    await waitFor(async () => ((await focusNow(dialog)).inside ? true : null), `the focus in ${what}`);
    if (await holdsKeyboard(dialog, what)) await escapeBackTo(dialog, isOpener, what);
    await closeEverything();
  }
});

test("the clip preview's trim handles take Tab and the arrow keys, and Space plays and pauses", async () => {
  await page.clickAt("(//button[@title='Preview and trim'])[1]", "Preview and trim");
  await page.waitForElement("//*[@role='slider'][@aria-label='Trim start']", "the trim start handle");
  const state = () =>
    session.execute(
      "const [s, e] = document.querySelectorAll('[role=dialog] [role=slider]');" +
        "return { focused: document.activeElement?.getAttribute('aria-label') ?? null, start: Number(s.getAttribute('aria-valuenow')), end: Number(e.getAttribute('aria-valuenow'))," +
        " startText: document.querySelector('[data-testid=trim-start-time]').textContent, endText: document.querySelector('[data-testid=trim-end-time]').textContent," +
        " paused: document.querySelector('[data-testid=preview-video]').paused }",
    );
  const until = (want, what) =>
    waitFor(async () => {
      const now = await state();
      return Object.entries(want).every(([k, v]) => now[k] === v) ? now : null;
    }, what);
  // Playing at once; the end stands at the clip's 4 s.
  await until({ paused: false, start: 0, end: 4 }, "the clip to play");
  await pressKeys("space");
  await until({ paused: true }, "Space to pause");
  await pressKeys("space");
  await until({ paused: false }, "Space to play again");

  // Tab goes on from the dialog to the trim start, after the player's own controls (which the
  // web view makes reachable), and never out of the preview.
  await watchSurface("[role=dialog]");
  let presses = 0;
  while ((await state()).focused !== "Trim start" && presses < 20) {
    await pressKeys("Tab");
    presses += 1;
    await waitFor(async () => (await seen()).filter((e) => e.type === "keydown").length === presses, `Tab ${presses}`);
  }
  assert.deepEqual((await seen()).filter((e) => !e.inside), [], "every Tab stayed inside the preview");
  assert.equal((await state()).focused, "Trim start", `Tab reached the trim start: ${JSON.stringify(await seen())}`);
  await pressKeys("Right", "Right");
  await until({ start: 0.2, startText: "0:00.2" }, "two steps right");
  await pressKeys("shift+Right");
  await until({ start: 1.2, startText: "0:01.2" }, "a larger step with Shift");
  await pressKeys("Tab");
  await until({ focused: "Trim end" }, "Tab to reach the trim end");
  await pressKeys("shift+Left", "Left");
  await until({ end: 2.9, endText: "0:02.9" }, "the end moved left");
  await pressKeys("space");
  await until({ paused: true, focused: "Trim end" }, "Space on a handle to pause");
  await session.screenshot("modal-focus-trim-by-keys");
  await pressKeys("Escape");
  await waitFor(async () => !(await session.execute("return document.querySelector('[role=dialog]') !== null")), "the preview to close");
});

test("in Settings at the smallest size the focused control stays in sight as Tab goes round", async () => {
  await atSmallestSize(session, async () => {
    await page.click("Settings");
    await page.waitForElement("//*[@role='dialog'][contains(., 'Output Directory')]", "Settings");
    const where = () =>
      session.execute(
        BOXES +
          "const el = document.activeElement; const all = [...document.querySelectorAll('[role=dialog] *')].filter((e) => e.tabIndex >= 0 && !e.disabled && e.checkVisibility());" +
          "return { index: all.indexOf(el), count: all.length, name: el.getAttribute('aria-label') || el.title || el.textContent.trim().slice(0, 30), sight: sight(el) }",
      );
    let previous = (await where()).index;
    let wrapped = false;
    const count = (await where()).count;
    for (let i = 0; i < count + 2; i++) {
      await pressKeys("Tab");
      const now = await waitFor(async () => {
        const w = await where();
        return w.index !== previous ? w : null;
      }, `Tab ${i + 1} to move the focus`);
      wrapped ||= now.index < previous;
      previous = now.index;
      assert.ok(now.sight.seen, `Tab ${i + 1}: ${now.name} is in sight: ${JSON.stringify(now.sight)}`);
      const cut = ["top", "bottom"].filter((side) => Math.abs(now.sight.box[side] - now.sight.seen[side]) > 0.5);
      assert.deepEqual(cut, [], `Tab ${i + 1}: ${now.name} shows whole: ${JSON.stringify(now.sight)}`);
    }
    assert.ok(wrapped, "Tab went round to the first control");
    await session.screenshot("modal-focus-settings-after-tab-wrapped");
    await pressKeys("Escape");
    await waitFor(async () => !(await session.execute("return document.querySelector('[role=dialog]') !== null")), "Settings to close");
  });
});

test("the overlay editor's Text field shows its focus ring at 1024 × 700", async () => {
  const full = await session.get("/window/rect");
  await session.post("/window/rect", { width: 1024, height: 700 });
  try {
    await waitFor(async () => (await session.execute("return innerWidth === 1024")) === true, "the window at 1024 wide");
    await page.clickAt("(//*[@data-testid='clip-card'])[1]//button[starts-with(@title, 'Text overlays')]", "Text overlays");
    await page.click("Add Text Variant");
    const field = await page.waitForElement("//textarea[@aria-label='Layer text']", "the Text field");
    await page.clickElement(field);
    const ring = await waitFor(
      () =>
        session.execute(
          BOXES +
            "const el = document.activeElement; if (el?.getAttribute('aria-label') !== 'Layer text') return null;" +
            "const shadow = getComputedStyle(el).boxShadow; return /\\b3px\\b/.test(shadow) ? { shadow, sight: sight(el) } : null",
        ),
      "the Text field focused, with its ring grown in",
    );
    await session.screenshot("modal-focus-text-field-ring");
    assert.match(ring.shadow, /\b3px\b/, `the focused Text field shows its ring (box-shadow: ${ring.shadow})`);
    assert.ok(ring.sight.seen, `the Text field is in sight: ${JSON.stringify(ring.sight)}`);
    await page.click("Done");
    await waitFor(async () => !(await session.execute("return document.querySelector('[data-testid=overlay-editor]') !== null")), "the editor to close");
  } finally {
    await session.post("/window/rect", { width: full.width, height: full.height });
  }
});

test("the replace question and the Generation Errors dialog hold the keyboard", async () => {
  const dialog = "[role=dialog][data-slot=dialog-content]";
  const out = path.join(work, "out");
  await setOutput(page, out, { width: 320, height: 240 });
  await page.click("Generate");
  // The editors above may have added variants: how many videos the run makes does not matter.
  await page.waitForText(/Generated \d+ videos?/, RUN_LIMIT_MS);
  await page.click("Dismiss");

  await page.click("Generate");
  await page.waitForElement("//*[@role='dialog'][contains(., 'Replace existing files?')]", "the question");
  await waitFor(async () => ((await focusNow(dialog)).inside ? true : null), "the focus in the question");
  if (await holdsKeyboard(dialog, "replace question")) {
    await pressKeys("Escape");
    await waitFor(async () => !(await session.execute("return document.querySelector('[role=dialog]') !== null")), "the question to close");
  }
  // Whatever Return chose there, the next run fails whole: its clips have left the disk.
  await waitFor(async () => !/Cancel/.test(await session.execute("return document.querySelector('[data-testid=generate-bar]').innerText")), "no run going", RUN_LIMIT_MS);
  rmSync(path.join(work, "a.mp4"));
  rmSync(path.join(work, "b.mp4"));
  const bar = await session.execute("return document.querySelector('[data-testid=generate-bar]').innerText");
  if (/Dismiss/.test(bar)) await page.click("Dismiss");
  await page.click("Generate");
  await page.waitForElement("//*[@role='dialog'][contains(., 'Replace existing files?')]", "the question again");
  await page.click("Replace");
  await page.waitForElement("//*[@role='dialog'][contains(., 'Generation Errors')]", "the errors dialog", RUN_LIMIT_MS);
  await waitFor(async () => ((await focusNow(dialog)).inside ? true : null), "the focus in the errors dialog");
  if (await holdsKeyboard(dialog, "generation errors")) await pressKeys("Escape");
  await waitFor(async () => !(await session.execute("return document.querySelector('[role=dialog]') !== null")), "the errors dialog to close");
});
