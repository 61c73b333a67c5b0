// The window is a desktop program's, not a browser's: a right-click offers none of the web
// view's own menu (Back, Forward, Stop, Reload, links, images), a text field keeps its editing
// actions, and nothing the user or a script does reloads or replaces the page, which holds the
// unsaved project. Screenshots: build/e2e-screenshots/.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { waitFor } from "./driver.mjs";
import { boardShape, focusProgramWindow, openProgram, screenshotScreen } from "./ui.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let program;
let session;
let page;
let window;

async function xdotool(...args) {
  return (await run("xdotool", args)).stdout.trim();
}

/** The ids of the top-level windows the X server shows now (a menu is one of its own). */
async function shownWindows() {
  const { stdout } = await run("xwininfo", ["-root", "-children"]);
  const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);
  const shown = [];
  for (const id of ids) {
    const info = await run("xwininfo", ["-id", id]).catch(() => null); // gone meanwhile
    if (info && /Map State: IsViewable/.test(info.stdout)) shown.push(id);
  }
  return shown.sort();
}

/** How many right-clicks the page has seen: the web view asks for its menu right after each. */
function menuRequests() {
  return session.execute("return window.__e2eMenus");
}

/** A real right-click at a point of the window; answers the windows shown a moment after. */
async function rightClick(point) {
  const seen = await menuRequests();
  await xdotool("mousemove", "--window", window, String(point.x), String(point.y), "click", "3");
  await waitFor(async () => (await menuRequests()) > seen, "the page to see the right-click");
  // The menu, when there is one, is shown by the window right after the page let the click pass.
  await sleep(1000);
  return shownWindows();
}

/** Whether the page is still the one the tests started with (a reload forgets the mark). */
function samePage() {
  return session.execute("return window.__e2eKept === 'still here'");
}

async function boxOf(script) {
  return session.execute(`const b = (${script}).getBoundingClientRect(); return { left: b.left, right: b.right, top: b.top, bottom: b.bottom };`);
}

before(async () => {
  program = await openProgram("kept");
  ({ session, page } = program);
  await page.click("Try the demo project");
  await page.waitForText(/8\s+combinations ready/, 60000);
  await session.execute(
    "window.__e2eKept = 'still here'; window.__e2eMenus = 0;" +
      "document.addEventListener('contextmenu', () => { window.__e2eMenus += 1; }, true);",
  );
  window = await focusProgramWindow();
});

after(() => program?.stop());

test("a right-click on the board, a clip or its picture opens no menu", async () => {
  const shownBefore = await shownWindows();
  const board = await boxOf("document.querySelector('[data-testid=board]')");
  const lastColumn = await boxOf("[...document.querySelectorAll('[data-testid=section-column]')].at(-1)");
  const thumbnail = await boxOf("document.querySelector('[data-testid=clip-card] img')");
  const card = await boxOf("document.querySelector('[data-testid=clip-card] [title]:not(button)')");
  const places = {
    "the board's free area": { x: Math.round((lastColumn.right + board.right) / 2), y: Math.round(board.bottom - 40) },
    "a clip's picture": { x: Math.round((thumbnail.left + thumbnail.right) / 2), y: Math.round((thumbnail.top + thumbnail.bottom) / 2) },
    "a clip's name": { x: Math.round(card.left + 8), y: Math.round((card.top + card.bottom) / 2) },
  };
  for (const [what, point] of Object.entries(places)) {
    const shown = await rightClick(point);
    if (shown.length !== shownBefore.length) await screenshotScreen("menu-on-a-right-click");
    assert.deepEqual(shown, shownBefore, `no window opens on a right-click on ${what}`);
  }
  assert.ok(await samePage(), "the page is the same");
});

test("the keys and scripts that reload or leave a browser page leave this one as it is", async () => {
  await xdotool("windowfocus", "--sync", window);
  for (const keys of ["F5", "ctrl+r", "ctrl+shift+r", "ctrl+F5", "alt+Left", "alt+Right", "BackSpace", "alt+Home"]) {
    await xdotool("key", "--clearmodifiers", keys);
  }
  const scripts = [
    "location.reload()",
    "history.back()",
    "location.href = location.href",
    "location.assign('/index.html')",
    "location.replace('about:blank')",
  ];
  // (A script that starts a navigation may get no answer from the driver when it goes through.)
  for (const script of scripts) await session.execute(`setTimeout(() => ${script}, 0); return true`);
  await sleep(2000);
  assert.ok(await samePage(), "the page was neither reloaded nor replaced");
  assert.deepEqual(await boardShape(session), [2, 2, 2]);
  assert.match(await page.text(), /Demo Project/);
});

test("a right-click in a text field offers its editing actions", async () => {
  await page.clickAt("//*[@data-testid='clip-card']//button[starts-with(@title, 'Text overlays')]", "a clip's overlays");
  if (!(await page.shown("//textarea[@aria-label='Layer text']"))) await page.click("Add Text Variant");
  const field = await page.waitForElement("//textarea[@aria-label='Layer text']", "the layer's text");
  await session.post(`/element/${field}/clear`);
  await session.post(`/element/${field}/value`, { text: "Summer sale" });
  const value = () => session.execute("return document.querySelector('textarea[aria-label=\"Layer text\"]').value");
  await waitFor(async () => (await value()) === "Summer sale", "the typed text");
  const box = await boxOf("document.querySelector('textarea[aria-label=\"Layer text\"]')");
  const inField = { x: Math.round(box.left + 20), y: Math.round(box.top + 10) };
  await xdotool("windowfocus", "--sync", window);
  await xdotool("key", "--clearmodifiers", "ctrl+a");

  const shownBefore = await shownWindows();
  // The menu's actions by their underlined letters: Cut ("t"), then Paste ("p").
  for (const [key, expected] of [["t", ""], ["p", "Summer sale"]]) {
    const shown = await rightClick(inField);
    await screenshotScreen(`text-field-menu-${key}`);
    assert.ok(shown.length > shownBefore.length, "the field's menu is shown");
    await xdotool("key", key);
    await waitFor(async () => (await value()) === expected, `the text to become "${expected}"`, 10000);
    await waitFor(async () => (await shownWindows()).length === shownBefore.length, "the menu to close");
  }
  assert.ok(await samePage(), "the page is the same");
});
