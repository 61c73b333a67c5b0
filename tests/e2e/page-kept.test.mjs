// The window is a desktop program's, not a browser's: a right-click offers none of the web
// view's own menu (Back, Forward, Stop, Reload, links, images), a text field keeps its editing
// actions, and nothing the user or a script does reloads or replaces the page, which holds the
// unsaved project. Screenshots: build/e2e-screenshots/.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { waitFor } from "./driver.mjs";
import { boardShape, focusProgramWindow, openProgram, screenshotScreen } from "./ui.mjs";

const run = promisify(execFile);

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

/** A real right-click at a point of the window, once the page has seen it. */
async function rightClick(point) {
  const seen = await menuRequests();
  await xdotool("mousemove", "--window", window, String(point.x), String(point.y), "click", "3");
  await waitFor(async () => (await menuRequests()) > seen, "the page to see the right-click");
}

/**
 * The windows shown once a menu asked for by the last right-click would be up. A key pressed
 * after the click reaches the page only after the window has handled the page's request for that
 * menu (both come from the page, in order), and never while a menu holds the keyboard.
 */
async function shownAfterAKey() {
  const marks = () => session.execute("return window.__e2eMarks");
  const seen = await marks();
  await xdotool("key", "shift");
  await waitFor(async () => (await marks()) > seen, "the page to see the key pressed after the click", 10000);
  return shownWindows();
}

/** Whether the page is still the one the tests started with (a reload forgets the mark). */
function samePage() {
  return session.execute("return window.__e2eKept === 'still here'");
}

async function boxOf(script) {
  return session.execute(`const b = (${script}).getBoundingClientRect(); return { left: b.left, right: b.right, top: b.top, bottom: b.bottom };`);
}

// A mail link opens in the "mail program" of the program's home: a script that notes the link.
// Opening it is the guard's answer to a navigation made after the ones under test, so once it is
// noted, the earlier ones have been answered too.
function installMailProgram({ home, env }) {
  const applications = path.join(env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  const script = path.join(home, "mail-program.sh");
  writeFileSync(script, `#!/bin/sh\necho "$1" >> '${path.join(home, "mails")}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    path.join(applications, "e2e-mail.desktop"),
    `[Desktop Entry]\nType=Application\nName=Mail\nExec=${script} %u\nMimeType=x-scheme-handler/mailto;\n`,
  );
  writeFileSync(path.join(env.XDG_CONFIG_HOME, "mimeapps.list"), "[Default Applications]\nx-scheme-handler/mailto=e2e-mail.desktop\n");
}

function mailsOpened() {
  const file = path.join(program.home, "mails");
  return existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean) : [];
}

before(async () => {
  program = await openProgram("kept", { prepare: installMailProgram });
  ({ session, page } = program);
  await page.click("Try the demo project");
  await page.waitForText(/8\s+combinations ready/, 60000);
  await session.execute(
    "window.__e2eKept = 'still here'; window.__e2eMenus = 0; window.__e2eMarks = 0;" +
      "document.addEventListener('contextmenu', () => { window.__e2eMenus += 1; }, true);" +
      "document.addEventListener('keydown', (e) => { if (e.key === 'Shift') window.__e2eMarks += 1; }, true);",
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
    await rightClick(point);
    const shown = await shownAfterAKey();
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
  // The page has the key pressed after them only once the window has handled them.
  await shownAfterAKey();
  assert.ok(await samePage(), "no key reloaded or replaced the page");
  const scripts = [
    "location.reload()",
    "history.back()",
    "location.href = location.href",
    "location.assign('/index.html')",
    "location.replace('about:blank')",
  ];
  // (A script that starts a navigation may get no answer from the driver when it goes through.)
  // Each is followed by a mail link, clicked after the navigation it schedules has been asked
  // for, so the guard answers the link after it; a navigation let through would have started by
  // then, and the driver waits for one that has started before it runs the next script.
  for (const [n, script] of scripts.entries()) {
    const mail = `mailto:after-${n}@example.com`;
    await session.execute(
      "const [mail] = arguments;" +
        "const click = () => { const a = document.createElement('a'); a.href = mail; document.body.append(a); a.click(); a.remove(); };" +
        `setTimeout(() => { ${script}; setTimeout(click, 0); }, 0);` +
        "return true",
      [mail],
    );
    await waitFor(() => mailsOpened().includes(mail), `the mail link after ${script} to open`, 30000);
    assert.ok(await samePage(), `the page was neither reloaded nor replaced by ${script}`);
  }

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
    await rightClick(inField);
    await waitFor(async () => (await shownWindows()).length > shownBefore.length, "the field's menu to show", 10000);
    await screenshotScreen(`text-field-menu-${key}`);
    await xdotool("key", key);
    await waitFor(async () => (await value()) === expected, `the text to become "${expected}"`, 10000);
    await waitFor(async () => (await shownWindows()).length === shownBefore.length, "the menu to close");
  }
  assert.ok(await samePage(), "the page is the same");
});
