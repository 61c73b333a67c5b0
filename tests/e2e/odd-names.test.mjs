// Names the page has to carry unchanged to the host: clips and music whose file names hold "%"
// (and folders with "#", "?", a literal "%2F" and non-ASCII letters) preview and play the very
// file chosen, and calls whose arguments hold a lone surrogate or a NUL are answered.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { BIN, waitFor } from "./driver.mjs";
import { playedPast } from "./media-play.mjs";
import { answerFileChooser, openProgram } from "./ui.mjs";

let program;

function ffmpeg(...args) {
  execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);
}

// Each clip its own size and length, so what plays tells which file was served. Decoded twice,
// "50%41.mp4" would name "50A.mp4", and "100% real.mp4" no file at all.
const CLIPS = [
  { name: "100% real.mp4", size: "320x240", seconds: 3 },
  { name: "50%41.mp4", size: "240x160", seconds: 4 },
  { name: "50A.mp4", size: "160x120", seconds: 5 },
];
const MUSIC = [
  { name: "100% real.wav", seconds: 6 },
  { name: "50%41.wav", seconds: 7 },
  { name: "50A.wav", seconds: 3 },
];

/** The clips (in a folder named with "#", "?", "%2F" and a non-ASCII letter), the music, a project. */
function makeFiles(work) {
  const folder = path.join(work, "für a%2Fb #1?x=2");
  mkdirSync(folder);
  for (const clip of CLIPS) {
    clip.path = path.join(folder, clip.name);
    ffmpeg(
      "-f", "lavfi", "-i", `testsrc2=size=${clip.size}:rate=30:duration=${clip.seconds}`,
      "-f", "lavfi", "-i", `sine=frequency=440:duration=${clip.seconds}`,
      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip.path,
    );
  }
  // Music is picked by typing its path into the chooser, so it lies in a plain folder.
  for (const track of MUSIC) {
    track.path = path.join(work, track.name);
    ffmpeg("-f", "lavfi", "-i", `sine=frequency=523:duration=${track.seconds}`, "-c:a", "pcm_s16le", track.path);
  }
  const project = path.join(work, "names.vcproj");
  const clips = CLIPS.map((c, i) => ({ id: `c-${i}`, path: c.path, display_name: c.name }));
  writeFileSync(project, JSON.stringify({ name: "Names", sections: [{ id: "s-1", name: "Hook", clips }], settings: {} }));
  return project;
}

before(async () => {
  let project;
  program = await openProgram("names", { watch: false, prepare: ({ work }) => (project = makeFiles(work)) });
  await program.page.click("Load");
  await answerFileChooser("Open File", project);
  await waitFor(
    async () => (await program.session.execute("return document.querySelectorAll('[data-testid=clip-card]').length")) === CLIPS.length,
    "the loaded clips",
  );
});

after(() => program?.stop());

/** Closes an open dialog with Escape, as a person would. */
async function closeDialog(session) {
  const open = () => session.execute("return document.querySelector('[role=dialog]') !== null");
  if (!(await open())) return;
  const escape = [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }];
  await session.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: escape }] });
  await waitFor(async () => !(await open()), "the dialog to close");
}

/** The file path an asset address names: everything after the token, decoded once. */
function servedPath(src) {
  const { pathname } = new URL(src);
  return decodeURIComponent(pathname.split("/").slice(2).join("/"));
}

test("clips named with % preview and play the file chosen", async () => {
  const { session, page } = program;
  for (const [i, clip] of CLIPS.entries()) {
    // The wait bounds a hang only: a loaded machine probes the clips slowly.
    await page
      .clickAt(`(//button[@title='Preview and trim'])[${i + 1}]`, `the preview of ${clip.name}`, 60000)
      .catch(async (error) => {
        await session.screenshot(`odd-names-no-preview-${i + 1}`);
        throw error;
      });
    await page.waitForElement("//video[@data-testid='preview-video']", "the preview's video");
    // A later preview in the same window may not start on its own (seen with plain names
    // too); it is started as its play control would.
    await waitFor(() => session.execute("return document.querySelector('[data-testid=preview-video]').readyState >= 1"), "the preview to load");
    await session.execute("const v = document.querySelector('[data-testid=preview-video]'); if (v.paused) v.play();");
    const state = await playedPast(session, "[data-testid=preview-video]", 0.5, `${clip.name} to play`);
    assert.equal(servedPath(state.src), clip.path, state.src);
    assert.equal(state.width, Number(clip.size.split("x")[0]), `${clip.name}: ${JSON.stringify(state)}`);
    assert.ok(Math.abs(state.duration - clip.seconds) < 0.5, `${clip.name}: ${JSON.stringify(state)}`);
    await closeDialog(session);
  }
});

test("music named with % plays in the music panel's preview", async () => {
  const { session, page } = program;
  await closeDialog(session);
  await page.click("Settings");
  await page.waitForText(/Background Music/i);
  for (const track of MUSIC) {
    const remove = await page.find("//button[@aria-label='Remove music']");
    if (remove.length) await session.post(`/element/${remove[0]}/click`);
    await page.click("Select background music");
    await answerFileChooser("Open File", track.path);
    // The probe's line shows the track is the one chosen.
    const name = track.name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    await page.waitForText(new RegExp(`${name}[\\s\\S]*0:0(${track.seconds - 1}|${track.seconds}) · pcm_s16le`));
    await page.clickNamed("Preview");
    const state = await playedPast(session, "audio", 0.5, `${track.name} to play`);
    assert.equal(servedPath(state.src), track.path, state.src);
    assert.ok(Math.abs(state.duration - track.seconds) < 0.5, `${track.name}: ${JSON.stringify(state)}`);
    await page.clickNamed("Pause");
    await page.waitForElement("//button[@aria-label='Preview']", "the play button back");
  }
  await closeDialog(session);
});

/**
 * Calls a command from the page and answers how it settled: {ok, value} or {ok: false, error}.
 * The arguments reach the page as JSON text and are read there, so a lone surrogate arrives as
 * one (on its way through the driver it could become U+FFFD). A call the host never answers
 * ends in the driver's script timeout.
 */
function callFromPage(session, cmd, args) {
  return session.executeAsync(
    "const done = arguments[arguments.length - 1];" +
      "window.__MORVALE__.invoke(arguments[0], JSON.parse(arguments[1]))" +
      "  .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));",
    [cmd, JSON.stringify(args)],
  );
}

test("calls whose arguments hold a lone surrogate, a NUL or too deep a value are answered", async () => {
  const { session } = program;
  const demo = path.join(path.dirname(BIN), "demo");
  let deep = {};
  for (let i = 0; i < 200; i++) deep = { deep };
  const cases = [
    // The lone surrogate reads as U+FFFD, and the command runs on that.
    ["get_demo_clip_path", { filename: "\ud800" }, { ok: false, error: `Demo clip not found: ${demo}/\ufffd` }],
    ["get_demo_clip_path", { filename: "hook-1.mp4\0" }, { ok: false, error: "Failed to find demo clip: the path contains a NUL character" }],
    ["plugin:fs|exists", { path: `${program.work}/\0` }, { ok: false, error: "Failed to check whether the path exists: the path contains a NUL character" }],
    ["plugin:fs|exists", { path: `${CLIPS[0].path}\udc00` }, { ok: true, value: false }],
    ["plugin:fs|exists", { path: CLIPS[1].path }, { ok: true, value: true }],
  ];
  for (const [cmd, args, expected] of cases) {
    assert.deepEqual(await callFromPage(session, cmd, args), expected, `${cmd} ${JSON.stringify(args)}`);
  }
  const refused = await callFromPage(session, "load_project", { path: deep });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /^invalid args for command `load_project`: recursion limit exceeded at line 1 column \d+$/);
});
