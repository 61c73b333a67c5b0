// What the user sees when a clip's file is missing or cannot be played, in the real window: a
// project opened after one of its clips has left the disk marks that clip's card; the preview of
// a clip that does not load tries once more and then says in the preview why it cannot play.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { waitFor } from "./driver.mjs";
import { makeClip } from "./media-files.mjs";
import { playedPast } from "./media-play.mjs";
import { BOXES, answerFileChooser, openProgram, pressKeys } from "./ui.mjs";

let program;
let session;
let page;
let clips;
let files;

// The clips live in the user's home, where the page may ask whether a file is there.
before(async () => {
  program = await openProgram("missing", {
    prepare: ({ home }) => {
      clips = path.join(home, "Videos", "campaign");
      mkdirSync(clips, { recursive: true });
      files = {
        there: makeClip(path.join(clips, "there.mp4"), { seconds: 2, size: "320x240" }),
        broken: path.join(clips, "broken.mp4"),
        gone: path.join(clips, "gone.mp4"),
      };
      writeFileSync(files.broken, "not a video at all, only text with the name of one\n".repeat(50));
    },
  });
  ({ session, page } = program);
  // Each load the page's media elements start, by the file they load.
  await session.execute(
    "window.__loads = []; document.addEventListener('loadstart', (e) => window.__loads.push(decodeURIComponent(e.target.currentSrc || e.target.src)), true);",
  );
});

after(() => program?.stop());

const card = (name) => `//*[@data-testid='clip-card'][.//*[@title=${JSON.stringify(name)}]]`;
const loadsOf = async (file) => (await session.execute("return window.__loads")).filter((src) => src.endsWith(file)).length;

test("a project whose clip has left the disk says so on that clip's card", async () => {
  const project = path.join(path.dirname(clips), "spring.vcproj");
  const clip = (id, file, extra = {}) => ({ id, path: file, display_name: path.basename(file), ...extra });
  const info = { path: files.gone, duration_secs: 2, width: 320, height: 240, fps: 30, codec: "h264", has_audio: true };
  writeFileSync(
    project,
    JSON.stringify({
      name: "Spring",
      sections: [
        {
          id: "section_1_1",
          name: "Hook",
          clips: [clip("clip_1_1", files.there), clip("clip_1_2", files.gone, { info }), clip("clip_1_3", files.broken)],
        },
      ],
      settings: { output_dir: "", naming_pattern: "ad_{index}.mp4", target_width: 320, target_height: 240, thumbnail_path: null },
    }),
  );
  await page.click("Load");
  await answerFileChooser("Open File", project);
  await page.waitForElement(`${card("gone.mp4")}//*[@data-testid='clip-missing']`, "the missing clip's sign", 60000);
  const sign = await session.execute(
    BOXES +
      "const el = document.querySelector('[data-testid=clip-missing]');" +
      "return { text: el.textContent, title: el.title, sight: sight(el.lastElementChild) }",
  );
  assert.equal(sign.text, "File missing");
  assert.equal(sign.title, `The file is missing: ${files.gone}`);
  assert.ok(sign.sight.seen && sign.sight.seen.right - sign.sight.seen.left > 20, `the sign's words are in sight: ${JSON.stringify(sign)}`);
  // The clip that is there is probed and shows no sign; neither does the one that is there but broken.
  await page.waitForElement(`${card("there.mp4")}[contains(., '320x240')]`, "the probed clip", 60000);
  const signs = await session.execute(
    "return [...document.querySelectorAll('[data-testid=clip-card]')].map((c) => c.querySelector('[data-testid=clip-missing]') !== null)",
  );
  assert.deepEqual(signs, [false, true, false]);
  await session.screenshot("missing-media-1-card");
});

test("the preview of a missing clip tries once more, then says it could not be played and why", async () => {
  await page.clickAt(`${card("gone.mp4")}//button[@title='Preview and trim']`, "the missing clip's preview");
  const failure = await page.waitForElement("//*[@data-testid='preview-failure']", "the preview's message", 60000);
  const text = await session.get(`/element/${failure}/text`);
  assert.match(text, /This clip could not be played/);
  assert.match(text, new RegExp(`The file is missing: ${files.gone.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}`));
  assert.ok((await loadsOf("gone.mp4")) >= 2, `the video was loaded twice: ${JSON.stringify(await session.execute("return window.__loads"))}`);
  await session.screenshot("missing-media-2-preview-missing");
  await pressKeys("Escape");
  await waitFor(async () => !(await session.execute("return document.querySelector('[role=dialog]') !== null")), "the preview to close");
});

test("the preview of a file that is no video says why it cannot play it, and a good clip plays", async () => {
  await page.clickAt(`${card("broken.mp4")}//button[@title='Preview and trim']`, "the broken clip's preview");
  const failure = await page.waitForElement("//*[@data-testid='preview-failure']", "the preview's message", 60000);
  const text = await session.get(`/element/${failure}/text`);
  assert.match(text, /This clip could not be played/);
  assert.doesNotMatch(text, /missing/);
  assert.match(text, /format|decoded|read/);
  assert.ok((await loadsOf("broken.mp4")) >= 2, "the video was loaded twice");
  await session.screenshot("missing-media-3-preview-broken");
  await pressKeys("Escape");
  await waitFor(async () => !(await session.execute("return document.querySelector('[role=dialog]') !== null")), "the preview to close");

  await page.clickAt(`${card("there.mp4")}//button[@title='Preview and trim']`, "the good clip's preview");
  await playedPast(session, "[data-testid=preview-video]", 0.3, "the good clip to play");
  assert.equal(await session.execute("return document.querySelector('[data-testid=preview-failure]') !== null"), false);
  assert.equal(await loadsOf("there.mp4"), 1, "a clip that plays is loaded once");
});
