// What a person does in the window: find things by their visible text, click, type, and answer
// the native file choosers (xdotool: the chooser's keys, then the keyboard back to the window).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { promisify } from "node:util";

import path from "node:path";

import {
  SHOTS,
  Session,
  descendants,
  describeProcesses,
  isAlive,
  privateHome,
  programPids,
  startDriver,
  stopDriver,
  waitFor,
} from "./driver.mjs";

const run = promisify(execFile);
export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** A literal for XPath: the text inside quotes it does not contain. */
function xpathLiteral(text) {
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text
    .split('"')
    .map((part) => `"${part}"`)
    .join(`, '"', `)})`;
}

export class Page {
  constructor(session) {
    this.session = session;
  }

  async find(xpath) {
    // WebKitWebDriver answers "stale element reference" when an element it found leaves the
    // page before it has made a handle for it (a dialog at the end of its closing animation):
    // the page moved on, so the search is simply made again.
    for (let tries = 1; ; tries++) {
      try {
        const found = await this.session.post("/elements", { using: "xpath", value: xpath });
        return found.map((e) => e[ELEMENT]);
      } catch (error) {
        if (tries === 5 || !/stale element reference/.test(error.message)) throw error;
      }
    }
  }

  /** Waits for the first element matching xpath that is shown, and answers its id. */
  async waitForElement(xpath, what, timeoutMs) {
    return waitFor(
      async () => {
        for (const id of await this.find(xpath)) {
          if (await this.displayed(id)) return id;
        }
        return null;
      },
      what ?? xpath,
      timeoutMs,
    );
  }

  /** The enabled button whose text holds label. */
  button(label, timeoutMs) {
    const xpath = `//button[contains(normalize-space(.), ${xpathLiteral(label)}) and not(@disabled)]`;
    return this.waitForElement(xpath, `the button "${label}"`, timeoutMs);
  }

  async click(label, timeoutMs) {
    await this.clickElement(await this.button(label, timeoutMs));
  }

  /** Clicks the first shown element matching xpath. */
  async clickAt(xpath, what, timeoutMs) {
    await this.clickElement(await this.waitForElement(xpath, what, timeoutMs));
  }

  /**
   * Clicks the element once it stands still, as a person aims at a control they see: a dialog
   * still zooming in moves its buttons between the press and the release, and a press and a
   * release on different spots make no click.
   */
  async clickElement(id) {
    let last = "";
    await waitFor(async () => {
      const rect = JSON.stringify(await this.session.get(`/element/${id}/rect`));
      const still = rect === last;
      last = rect;
      return still;
    }, "the control to stand still");
    await this.session.post(`/element/${id}/click`);
  }

  /** Clicks the enabled control whose tooltip or accessible name is name (icon buttons). */
  clickNamed(name, timeoutMs) {
    const n = xpathLiteral(name);
    return this.clickAt(`//*[(@title=${n} or @aria-label=${n}) and not(@disabled)]`, `the control "${name}"`, timeoutMs);
  }

  /** Whether an element matching xpath is shown now. */
  async shown(xpath) {
    for (const id of await this.find(xpath)) {
      if (await this.displayed(id)) return true;
    }
    return false;
  }

  /** Whether the element is shown; one that has left the page since it was found is not. */
  async displayed(id) {
    try {
      return await this.session.get(`/element/${id}/displayed`);
    } catch (error) {
      if (/stale element reference/.test(error.message)) return false;
      throw error;
    }
  }

  /** Waits until the body's text matches pattern; answers the match. */
  waitForText(pattern, timeoutMs) {
    return waitFor(
      async () => pattern.exec(await this.session.execute("return document.body.innerText")),
      `text ${pattern}`,
      timeoutMs,
    );
  }

  text() {
    return this.session.execute("return document.body.innerText");
  }

  /** The middle of the first shown element matching xpath, in the web view's pixels. */
  async centreOf(xpath) {
    const id = await this.waitForElement(xpath);
    const r = await this.session.get(`/element/${id}/rect`);
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
  }

  /** Replaces the text of an input as a person does: focus it, select all, type. */
  async typeInto(xpath, text) {
    const id = await this.waitForElement(xpath);
    await this.clickElement(id);
    const keys = [
      { type: "keyDown", value: "\uE009" },
      { type: "keyDown", value: "a" },
      { type: "keyUp", value: "a" },
      { type: "keyUp", value: "\uE009" },
      ...[...text].flatMap((c) => [
        { type: "keyDown", value: c },
        { type: "keyUp", value: c },
      ]),
    ];
    await this.session.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: keys }] });
  }
}

/** A literal for XPath, for tests that build their own expressions. */
export { xpathLiteral };

/**
 * The program of one test file: a work folder and a home of the file's own (so what one file
 * stores or installs reaches no other), the program started in a fresh window with the page
 * watched (see watchPage). prepare({work, home, env}) runs before the start, for files that
 * install or store something the program reads at start. Answers {driver, session, page, work,
 * home, env, pid, stop}: pid is this file's program (a program of an earlier file may still be
 * ending); stop() ends the session and the driver and removes both folders. A start that fails
 * half-way cleans up after itself.
 */
export async function openProgram(prefix, { env: extraEnv = {}, prepare, watch = true } = {}) {
  const work = mkdtempSync(path.join(tmpdir(), `morvale-e2e-${prefix}-`));
  const { home, env } = privateHome(extraEnv);
  const program = { work, home, env, driver: undefined, session: undefined, page: undefined, pid: undefined };
  program.stop = async () => {
    // The web view's processes write their caches into the home as they end, so the folders are
    // removed only once every process of the program has gone.
    const family = [program.pid, ...programPids()]
      .filter((pid) => pid !== undefined)
      .flatMap((pid) => [pid, ...descendants(pid)]);
    if (program.session) await program.session.delete().catch(() => {});
    program.session = undefined;
    await stopDriver(program.driver);
    await waitFor(() => family.every((pid) => !isAlive(pid)), "the program's processes to end", 30000).catch(() =>
      // Not this file's failure, but the next file would meet a program that does not end.
      console.error(`processes still running after the program's end: ${describeProcesses(family.filter(isAlive))}`),
    );
    for (const dir of [work, home]) rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  try {
    await prepare?.(program);
    program.driver = await startDriver(program.env);
    await startSession(program);
    if (watch) await watchPage(program.session);
  } catch (error) {
    await program.stop();
    throw error;
  }
  return program;
}

/** Ends the program's session and starts a fresh one: a restart that keeps the program's home. */
export async function restartProgram(program) {
  await program.session.delete();
  await startSession(program);
  return program;
}

async function startSession(program) {
  const earlier = new Set(programPids());
  program.session = await Session.create(program.driver);
  program.page = new Page(program.session);
  [program.pid] = programPids().filter((pid) => !earlier.has(pid));
  if (program.pid === undefined) throw new Error("the session started no program of its own");
  await pageLoaded(program.session);
}


function pageLoaded(session) {
  return waitFor(
    () => session.execute("return document.readyState === 'complete' && !!window.__MORVALE__"),
    "the page to load",
    60000, // bounds a hang only: a loaded machine starts slowly
  );
}

// Every console error of the page is kept, and the two generation events: a step that failed
// quietly shows up here.
const WATCH_PAGE =
  "window.__e2eErrors = []; const original = console.error;" +
  "console.error = (...a) => { window.__e2eErrors.push(a.map(String).join(' ')); original(...a); };" +
  "window.__e2eEvents = [];" +
  "for (const name of ['generation-progress', 'generation-complete'])" +
  "  window.__MORVALE__.listen(name, (e) => window.__e2eEvents.push(e));" +
  // The last input the page saw, for the failure message of a step that went astray.
  "window.__e2eInput = [];" +
  "const describe = (t) => t instanceof Element ? t.tagName.toLowerCase() + (t.getAttribute('aria-label') ? `[${t.getAttribute('aria-label')}]` : '') + ` \"${(t.textContent ?? '').trim().slice(0, 30)}\"` : String(t);" +
  "document.addEventListener('visibilitychange', () => window.__e2eInput.push(`${Math.round(performance.now())} visibility ${document.visibilityState}`));" +
  "for (const type of ['keydown', 'pointerdown', 'pointerup', 'click', 'focusin', 'focusout'])" +
  "  document.addEventListener(type, (e) => {" +
  "    window.__e2eInput.push(`${Math.round(performance.now())} ${type} ${e.key ?? ''} ${describe(e.target)}`);" +
  "    window.__e2eInput.splice(0, window.__e2eInput.length - 40);" +
  "  }, true);";

/** Starts keeping the page's console errors and generation events (see pageErrors, pageEvents). */
export function watchPage(session) {
  return session.execute(WATCH_PAGE);
}

export function pageErrors(session) {
  return session.execute("return window.__e2eErrors");
}

/** What the page last saw of the keyboard, pointer and focus, and whether a dialog is open. */
export async function inputTrace(session) {
  return session.execute(
    "const d = document.querySelector('[role=dialog]');" +
      "return { dialog: d?.innerText.slice(0, 40) ?? null, opacity: d ? getComputedStyle(d).opacity : null," +
      " animations: d ? d.getAnimations().map((a) => `${a.animationName} ${a.playState} ${Math.round(a.currentTime)}`) : []," +
      " visibility: document.visibilityState, hasFocus: document.hasFocus(), now: Math.round(performance.now())," +
      " focused: document.activeElement?.outerHTML.slice(0, 120) ?? null, input: window.__e2eInput ?? [] }",
  );
}

/** The payloads of the generation events named name that the page has received. */
export async function pageEvents(session, name) {
  const events = await session.execute("return window.__e2eEvents");
  return events.filter((e) => e.event === name).map((e) => e.payload);
}

/**
 * How many clip thumbnails the program has made in its thumbnail folder (a column draws only the
 * cards in its sight, so the board's pictures cannot tell).
 */
export function thumbnailsMade(program) {
  const cache = program.env.XDG_CACHE_HOME;
  return readdirSync(cache, { recursive: true }).filter((f) => /(^|\/)thumbnails\/[^/]+\.jpg$/.test(f)).length;
}

/** How many clips each column of the board holds. */
export function boardShape(session) {
  return session.execute(
    "return [...document.querySelectorAll('[data-testid=section-column]')]" +
      ".map((s) => s.querySelectorAll('[data-testid=clip-card]').length)",
  );
}

/**
 * Page script to put before the one given to session.execute. It defines box(el), el's box as
 * plain numbers, and sight(el): that box and the part of it that el's clipping ancestors and the
 * window leave in sight (`seen`, null when none is), so a test can tell a control cut at an edge.
 */
export const BOXES = `
  const box = (el) => { const b = el.getBoundingClientRect(); return { left: b.left, right: b.right, top: b.top, bottom: b.bottom }; };
  const sight = (el) => {
    const whole = box(el);
    let { left, right, top, bottom } = whole;
    for (let a = el.parentElement; a; a = a.parentElement) {
      const style = getComputedStyle(a);
      if (style.overflowX === "visible" && style.overflowY === "visible") continue;
      const b = a.getBoundingClientRect();
      left = Math.max(left, b.left); right = Math.min(right, b.right);
      top = Math.max(top, b.top); bottom = Math.min(bottom, b.bottom);
    }
    left = Math.max(left, 0); top = Math.max(top, 0);
    right = Math.min(right, innerWidth); bottom = Math.min(bottom, innerHeight);
    return { box: whole, seen: right > left && bottom > top ? { left, right, top, bottom } : null };
  };
`;

/**
 * Runs body with the window at its smallest size (900 × 600) once the page has taken that size,
 * and gives the window its former size back afterwards, whatever body does. Answers body's answer.
 */
export async function atSmallestSize(session, body) {
  const full = await session.get("/window/rect");
  await session.post("/window/rect", { width: 900, height: 600 });
  try {
    await waitFor(
      async () => (await session.execute("return innerWidth === 900 && innerHeight <= 600")) === true,
      "the window to shrink",
    );
    return await body();
  } finally {
    await session.post("/window/rect", { width: full.width, height: full.height });
  }
}

/** Adds a section at the end of the board and puts the clips into it, one chooser each. */
export async function addSectionWithClips(page, clips) {
  const columns = (await boardShape(page.session)).length;
  await page.click("Add Section");
  await waitFor(async () => (await boardShape(page.session)).length === columns + 1, "the new section");
  const column = `(//*[@data-testid='section-column'])[${columns + 1}]`;
  for (const [i, clip] of clips.entries()) {
    await page.clickAt(`${column}//button[contains(normalize-space(.), 'Add Clips')]`, "Add Clips");
    await answerFileChooser("Open File", clip);
    // A clip reaches the board once it has been probed and has its thumbnail.
    await waitFor(async () => (await boardShape(page.session))[columns] === i + 1, `clip ${clip} on the board`, 30000);
  }
}

/**
 * Sets the output folder in the Settings dialog through the folder chooser (making the folder
 * first, as the chooser picks only one that exists); leaves the dialog open.
 */
export async function chooseOutputFolder(page, dir) {
  mkdirSync(dir, { recursive: true });
  try {
    await page.click("Settings");
    await page.waitForText(/Output Directory/i);
    await page.clickNamed("Choose folder");
    await answerFileChooser("Select Folder", dir);
  } catch (error) {
    const trace = await inputTrace(page.session).catch((e) => String(e));
    await screenshotScreen("settings-chooser-lost").catch(() => {});
    throw new Error(`${error.message}; the page: ${JSON.stringify(trace, null, 1)}`);
  }
  await page.waitForText(new RegExp(dir.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")));
}

/**
 * Sets the output folder in the Settings dialog (see chooseOutputFolder) and, when given, the
 * width and height of the videos, checks that the size fields hold what was typed, takes the
 * picture named shot if one is, and closes the dialog.
 */
export async function setOutput(page, dir, { width, height, shot } = {}) {
  await chooseOutputFolder(page, dir);
  const size = { Width: width, Height: height };
  for (const [label, value] of Object.entries(size)) {
    if (value !== undefined) await page.typeInto(`//input[@aria-label='${label}']`, String(value));
  }
  const shown = await page.session.execute(
    "return ['Width', 'Height'].map((l) => document.querySelector(`input[aria-label=${l}]`).value)",
  );
  for (const [i, value] of Object.values(size).entries()) {
    if (value !== undefined) assert.equal(shown[i], String(value), `the ${Object.keys(size)[i]} field`);
  }
  if (shot) await page.session.screenshot(shot);
  await closeDialog(page);
}

/** Closes the open dialog with its "Done" button and waits until it is gone. */
export async function closeDialog(page, label = "Done") {
  await page.click(label);
  await waitFor(
    async () => !(await page.session.execute("return document.querySelector('[role=dialog]') !== null")),
    "the dialog to close",
  );
}

async function xdotool(...args) {
  const { stdout } = await run("xdotool", args);
  return stdout.trim();
}

/** The program's main window, given the keyboard (there is no window manager to do it). */
export async function focusProgramWindow() {
  const window = (await xdotool("search", "--onlyvisible", "--name", "^Morvale$")).split("\n")[0];
  await xdotool("windowfocus", "--sync", window);
  return window;
}

/**
 * Types text with real key events from the X server, a key every delayMs as a quick typist
 * does; a text with "+" and no blank (ctrl+a) is pressed as one chord instead.
 */
export async function typeKeys(text, delayMs = 12) {
  if (/^\w+(\+\w+)+$/.test(text)) await xdotool("key", "--clearmodifiers", text);
  else await xdotool("type", "--delay", String(delayMs), text);
}

/** Presses the keys that xdotool names (Up, Return, space), one after another. */
export async function pressKeys(...names) {
  await xdotool("key", "--clearmodifiers", ...names);
}

/** A real click of the primary button at a point of the window (see Page.centreOf). */
export async function clickAt(window, point) {
  await xdotool("mousemove", "--window", window, String(point.x), String(point.y), "click", "1");
}

/** A picture of the whole screen (the web view's own screenshots leave out native dialogs). */
export async function screenshotScreen(name) {
  const file = path.join(SHOTS, `${name}.png`);
  await run("ffmpeg", ["-v", "error", "-y", "-f", "x11grab", "-i", process.env.DISPLAY, "-frames:v", "1", file]);
  return file;
}

/** Whether a window titled title is shown now; answers the first such window, or null. */
async function shownWindow(title) {
  try {
    return (await xdotool("search", "--onlyvisible", "--name", `^${title}$`)).split("\n")[0];
  } catch {
    return null; // xdotool fails when it finds none
  }
}

/**
 * Answers the native chooser titled title with keys, as a person would: waits for it, gives it
 * the keyboard (there is no window manager to do it), presses the keys one after another (an
 * xdotool key name or chord, or {type: text}) and waits for it to close; then gives the keyboard
 * back to the main window. When it is still open after a while (a Return lost in the completion
 * of a long path typed on a busy machine), the chooser is given the keyboard again and the last
 * `again` keys are pressed once more, unless it has closed meanwhile (they would then reach the
 * main window).
 */
export async function answerChooser(title, keys, { again = 0 } = {}) {
  const window = await waitFor(
    () => shownWindow(title),
    `the "${title}" dialog`,
    // GTK builds a chooser's first view of a fresh home slowly on a busy machine.
    45000,
  ).catch(async (error) => {
    await screenshotScreen(`no-${title.toLowerCase().replace(/\W+/g, "-")}-dialog`).catch(() => {});
    throw error;
  });
  // Keys are paced like a person's: the chooser completes a typed path as it comes, and a
  // Return pressed inside that work can be lost.
  const pause = () => new Promise((r) => setTimeout(r, 300));
  const press = async (some) => {
    await xdotool("windowfocus", "--sync", window);
    for (const key of some) {
      await pause();
      if (typeof key === "string") await xdotool("key", "--clearmodifiers", key);
      else await xdotool("type", "--delay", "20", key.type);
    }
  };
  await press(keys);
  const closed = async () => (await shownWindow(title)) === null;
  try {
    await waitFor(closed, `the "${title}" dialog to close`, again ? 5000 : 20000).catch(async (error) => {
      if (await closed()) return;
      if (!again) throw error;
      console.error(`the "${title}" dialog stayed open after its keys: the last ${again} are pressed again`);
      await press(keys.slice(-again));
      await waitFor(closed, `the "${title}" dialog to close`, 15000);
    });
  } catch (error) {
    await screenshotScreen(`dialog-left-open-${title.replace(/\W+/g, "-")}`);
    throw error;
  }
  // A window manager gives the keyboard back to the main window when its dialog closes; without
  // one the X server gives it to the root window, and keys then reach whatever lies under the
  // pointer, which a later resize of the window can leave outside it.
  await focusProgramWindow();
}

/**
 * Answers the native file chooser titled title with path: goes to the home folder, opens the
 * location field, types the path and presses Return (typed again if the Return was lost).
 */
export function answerFileChooser(title, path) {
  // A chooser opened without a folder starts in its "Recent" view, where a typed folder is not
  // taken; the home folder first, as a person would click it.
  return answerChooser(title, ["alt+Home", "ctrl+l", "ctrl+a", { type: path }, "Return"], { again: 3 });
}
