// A run whose output names are taken already, in the real window: Generate asks once, naming the
// folder and the count; Cancel starts nothing and leaves the user's files as they were, Replace
// renders over them. Then the errors dialog of a failed run, and Open Folder where no program
// can show folders.
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { ffmpegsWritingInto, waitFor } from "./driver.mjs";
import { makeClip } from "./media-files.mjs";
import {
  BOXES,
  addSectionWithClips,
  focusProgramWindow,
  openProgram,
  pageEvents,
  pressKeys,
  setOutput,
} from "./ui.mjs";

const run = promisify(execFile);
// Renders on a busy machine take a while; the waits below only bound a hang.
const RUN_LIMIT_MS = 300000;

let program;
let work;
let out;

before(async () => {
  program = await openProgram("existing-files");
  work = program.work;
  out = path.join(work, "Camera");
});

after(() => program?.stop());

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const videosIn = (dir) => readdirSync(dir).filter((n) => n.endsWith(".mp4")).sort();

async function completedRuns() {
  return (await pageEvents(program.session, "generation-complete")).length;
}

test("Generate asks before replacing files: Cancel keeps them and starts nothing, Replace renders", async () => {
  const { session, page } = program;
  const clips = ["a", "b"].map((n) => makeClip(path.join(work, `${n}.mp4`), { seconds: 1, size: "320x240" }));
  await addSectionWithClips(page, clips);
  await page.waitForText(/2\s+combinations ready/);
  await setOutput(page, out, { width: 320, height: 240 });

  // Into an empty folder the run starts at once.
  await page.click("Generate");
  await page.waitForText(/Generated 2 videos/, RUN_LIMIT_MS);
  const names = videosIn(out);
  assert.equal(names.length, 2);
  await page.click("Dismiss");

  // The user's own files now stand under the names the next run writes.
  for (const name of names) writeFileSync(path.join(out, name), `the user's ${name}`);
  await page.click("Generate");
  const dialog = await page.waitForElement("//*[@role='dialog'][contains(., 'Replace existing files?')]", "the question");
  const asked = await session.execute("return document.querySelector('[role=dialog]').innerText");
  assert.match(asked, new RegExp(`2 files in ${escaped(out)} will be replaced`));
  for (const name of names) assert.match(asked, new RegExp(escaped(name)));
  assert.ok(dialog);
  await session.screenshot("existing-files-1-question");

  await page.click("Cancel");
  await waitFor(async () => !(await page.shown("//*[@role='dialog']")), "the question to close");
  // Nothing started: no render, no event, the files as the user left them.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.deepEqual(ffmpegsWritingInto(program.pid, out), []);
  assert.equal(await completedRuns(), 1);
  assert.deepEqual(videosIn(out), names);
  for (const name of names) assert.equal(readFileSync(path.join(out, name), "utf8"), `the user's ${name}`);
  const bar = await session.execute("return document.querySelector('[data-testid=generate-bar]').innerText");
  assert.doesNotMatch(bar, /Cancel|\d\/2|Generated/);

  // Asked again, Replace renders over them.
  await page.click("Generate");
  await page.waitForElement("//*[@role='dialog'][contains(., 'Replace existing files?')]", "the question again");
  await page.click("Replace");
  await page.waitForText(/Generated 2 videos/, RUN_LIMIT_MS);
  assert.equal(await completedRuns(), 2);
  assert.deepEqual(videosIn(out), names);
  for (const name of names) {
    const size = execFileSync("ffprobe", [
      "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0",
      path.join(out, name),
    ]).toString().trim();
    assert.equal(size, "320,240", `${name} is a rendered video`);
  }
  await session.screenshot("existing-files-2-replaced");
});

test("Open Folder where no program can show folders tells why, with the folder", async (t) => {
  const handler = execFileSync("xdg-mime", ["query", "default", "inode/directory"]).toString().trim();
  if (handler) return t.skip(`this machine shows folders with ${handler}`);
  const { page } = program;
  await page.click("Open Folder");
  await page.waitForText(
    new RegExp(`Failed to open Explorer: no program to show folders is installed \\(xdg-open exit 3\\): ${escaped(out)}`),
    30000,
  );
  await program.session.screenshot("existing-files-3-open-folder-failed");
  // Read whole where it is shown, folder and all: in sight from its first to its last character.
  const shown = await program.session.execute(
    BOXES +
      "const el = document.querySelector('[data-testid=folder-error]');" +
      "return { text: el.innerText, sight: sight(el), overflows: el.scrollWidth > el.clientWidth || el.scrollHeight > el.clientHeight }",
  );
  assert.match(shown.text, new RegExp(`${escaped(out)}$`));
  assert.equal(shown.overflows, false, `the text is not cut: ${JSON.stringify(shown)}`);
  assert.ok(shown.sight.seen, `the text is in sight: ${JSON.stringify(shown)}`);
  for (const side of ["left", "right", "top", "bottom"]) {
    assert.ok(Math.abs(shown.sight.box[side] - shown.sight.seen[side]) <= 0.5, `the text shows whole: ${JSON.stringify(shown)}`);
  }
  // Selected with a triple click and copied with Ctrl+C, it pastes whole into a field.
  const window = await focusProgramWindow();
  const at = await page.centreOf("//*[@data-testid='folder-error']");
  await run("xdotool", ["mousemove", "--window", window, String(at.x), String(at.y), "click", "--repeat", "3", "--delay", "80", "1"]);
  await waitFor(async () => (await program.session.execute("return getSelection().toString()")).includes(out), "the text selected");
  await pressKeys("ctrl+c");
  // A real click: WebDriver takes the truncated name button for one not shown.
  const name = await program.session.execute(
    "const r = document.querySelector('[title=\"Rename project\"]').getBoundingClientRect();" +
      "return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) }",
  );
  await run("xdotool", ["mousemove", "--window", window, String(name.x), String(name.y), "click", "1"]);
  await page.waitForElement("//header//input", "the project name field");
  await pressKeys("ctrl+a", "ctrl+v");
  const pasted = await waitFor(async () => {
    const value = await program.session.execute("return document.querySelector('header input')?.value ?? ''");
    return value.includes(out) ? value : null;
  }, "the copied text pasted");
  assert.match(pasted, new RegExp(`Failed to open Explorer: .*: ${escaped(out)}`));
  await pressKeys("Escape");
  await page.click("Dismiss");
});

test("the errors dialog of a failed run starts on Close with its focus ring, and names the missing clip", async () => {
  const { session, page } = program;
  // The clips leave the disk after they were added: every combination fails.
  rmSync(path.join(work, "a.mp4"));
  rmSync(path.join(work, "b.mp4"));
  await page.click("Generate");
  await page.waitForElement("//*[@role='dialog'][contains(., 'Replace existing files?')]", "the question");
  await page.click("Replace");
  await page.waitForElement("//*[@role='dialog'][contains(., 'Generation Errors')]", "the errors dialog", RUN_LIMIT_MS);
  const focus = await waitFor(async () => {
    const f = await session.execute(
      "const el = document.activeElement;" +
        "return el && el.closest('[role=dialog]') ? { text: el.textContent.trim(), ring: getComputedStyle(el).boxShadow } : null;",
    );
    return f && f.text === "Close" ? f : null;
  }, "the focus on Close");
  assert.match(focus.ring, /\b3px\b/, `the focused Close shows its ring (box-shadow: ${focus.ring})`);
  const listed = await session.execute("return document.querySelector('[role=dialog]').innerText");
  assert.match(listed, /a\.mp4: No such file or directory/);
  assert.doesNotMatch(listed, /configuration:|libavutil/);
  await session.screenshot("existing-files-4-errors-dialog");
  // Enter closes the dialog.
  await session.post("/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE007" }, { type: "keyUp", value: "\uE007" }] }],
  });
  await waitFor(async () => !(await page.shown("//*[@role='dialog']")), "the errors dialog to close");
});
