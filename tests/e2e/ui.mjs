// What a person does in the window: find things by their visible text, click, type, and answer
// the native file choosers (xdotool: ctrl+L, the path, Return).
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import path from "node:path";

import { SHOTS, waitFor } from "./driver.mjs";

const run = promisify(execFile);
export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** A literal for XPath: the text inside quotes it does not contain. */
export function xpathLiteral(text) {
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
    const found = await this.session.post("/elements", { using: "xpath", value: xpath });
    return found.map((e) => e[ELEMENT]);
  }

  /** Waits for the first element matching xpath that is shown, and answers its id. */
  async waitForElement(xpath, what, timeoutMs) {
    return waitFor(
      async () => {
        for (const id of await this.find(xpath)) {
          if (await this.session.get(`/element/${id}/displayed`)) return id;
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
    const id = await this.button(label, timeoutMs);
    await this.session.post(`/element/${id}/click`);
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
    await this.session.post(`/element/${id}/click`);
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

/**
 * Answers the native file chooser titled title with path: waits for it, gives it the keyboard,
 * goes to the home folder, opens its location field, types the path and presses Return.
 */
export async function answerFileChooser(title, path) {
  const window = await waitFor(
    async () => {
      try {
        return (await xdotool("search", "--onlyvisible", "--name", `^${title}$`)).split("\n")[0];
      } catch {
        return null; // not shown yet
      }
    },
    `the "${title}" dialog`,
  );
  await xdotool("windowfocus", "--sync", window);
  // Keys are paced like a person's: the chooser completes a typed path as it comes, and a
  // Return pressed inside that work can be lost.
  const pause = () => new Promise((r) => setTimeout(r, 300));
  // A chooser opened without a folder starts in its "Recent" view, where a typed folder is not
  // taken; the home folder first, as a person would click it.
  for (const keys of ["alt+Home", "ctrl+l", "ctrl+a"]) {
    await xdotool("key", "--clearmodifiers", keys);
    await pause();
  }
  await xdotool("type", "--delay", "20", path);
  await pause();
  await xdotool("key", "--clearmodifiers", "Return");
  const closed = async () => {
    try {
      await xdotool("search", "--onlyvisible", "--name", `^${title}$`);
      return false;
    } catch {
      return true;
    }
  };
  try {
    await waitFor(closed, `the "${title}" dialog to close`, 5000).catch(async () => {
      // Lost in the completion after all: pressed again, as a person would.
      await xdotool("key", "--clearmodifiers", "Return");
      await waitFor(closed, `the "${title}" dialog to close`, 10000);
    });
  } catch (error) {
    await screenshotScreen(`dialog-left-open-${title.replace(/\W+/g, "-")}`);
    throw error;
  }
}
