// Playback in the real window: the clip preview plays an H.264 clip with AAC sound, and the music
// panel's preview plays the music formats it offers. The web view decodes through the system's media
// plugins, so this is what shows whether the set-up installed the decoders users' files need.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { waitFor } from "./driver.mjs";
import { playedPast } from "./media-play.mjs";
import { BOXES, answerFileChooser, atSmallestSize, openProgram } from "./ui.mjs";

let program;
let session;
let page;
let work;
let clip;

function ffmpeg(...args) {
  execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);
}

/** A short tone in the given container and codec. */
function makeMusic(name, codecArgs) {
  const file = path.join(work, name);
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=523:sample_rate=44100:duration=10", "-ac", "2", ...codecArgs, file);
  return file;
}

before(async () => {
  program = await openProgram("playback", { watch: false });
  ({ session, page, work } = program);
  // What a phone or an editor exports: H.264 video with AAC sound in MP4.
  clip = path.join(work, "h264 with sound.mp4");
  ffmpeg(
    "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=12",
    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=12",
    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k",
    "-movflags", "+faststart", "-shortest", clip,
  );
  const project = path.join(work, "playback.vcproj");
  writeFileSync(
    project,
    JSON.stringify({
      name: "Playback",
      sections: [{ id: "s-hook", name: "Hook", clips: [{ id: "c-1", path: clip, display_name: "h264 with sound.mp4" }] }],
      settings: {},
    }),
  );

  await page.click("Load");
  await answerFileChooser("Open File", project);
  await page.waitForElement("//*[@data-testid='clip-card']", "the loaded clip");
});

after(() => program?.stop());

test("the clip preview plays an H.264 clip with AAC sound", async () => {
  const preview = await page.waitForElement("//button[@title='Preview and trim']");
  await session.post(`/element/${preview}/click`);
  await page.waitForElement("//video[@data-testid='preview-video']", "the preview's video");
  const state = await playedPast(session, "[data-testid=preview-video]", 0.5, "the clip to play");
  // Frames are decoded (a clip whose video cannot be decoded plays its sound alone), and the
  // sound track is there (one that cannot be decoded is left out of the list).
  assert.equal(state.width, 320, `decoded frames: ${JSON.stringify(state)}`);
  assert.equal(state.audioTracks, 1, `a decoded sound track: ${JSON.stringify(state)}`);
  await session.screenshot("playback-clip-preview");
});

test("at the window's smallest size the clip preview shows its picture, trim bar, times, properties and buttons whole", async () => {
  // Opened afresh once the clip has been probed, so that the preview has its properties to show.
  await closeDialog();
  await page.waitForElement("//*[@data-testid='clip-card'][contains(., '320x240')]", "the probed clip", 60000);
  await page.clickAt("//button[@title='Preview and trim']", "the preview button");
  await page.waitForElement("//*[@data-testid='clip-properties']", "the clip's properties");
  await atSmallestSize(session, async () => {
    const parts = await session.execute(
      BOXES +
        "const dialog = document.querySelector('[role=dialog]');" +
        "const button = (label) => [...dialog.querySelectorAll('button')].find((b) => b.textContent.includes(label));" +
        "const parts = { picture: dialog.querySelector('[data-testid=preview-video]'), 'trim bar': dialog.querySelector('[data-testid=trim-bar]')," +
        "  'trim start time': dialog.querySelector('[data-testid=trim-start-time]'), 'trim end time': dialog.querySelector('[data-testid=trim-end-time]')," +
        "  properties: dialog.querySelector('[data-testid=clip-properties]'), 'Text Overlays': button('Text Overlays'), 'Save Trim': button('Save Trim') };" +
        "return Object.fromEntries(Object.entries(parts).map(([name, el]) => [name, el ? sight(el) : null]));",
    );
    await session.screenshot("playback-clip-preview-at-the-smallest-size");
    for (const [name, part] of Object.entries(parts)) {
      assert.ok(part, `the preview shows ${name}`);
      assert.ok(part.seen, `${name} is in sight: ${JSON.stringify(part)}`);
      const cut = ["left", "right", "top", "bottom"].filter((side) => Math.abs(part.box[side] - part.seen[side]) > 0.5);
      assert.deepEqual(cut, [], `${name} shows whole: ${JSON.stringify(part)}`);
    }
    assert.ok(parts.picture.box.bottom - parts.picture.box.top >= 120, `the picture keeps a useful height: ${JSON.stringify(parts.picture)}`);
  });
});

/** Closes an open dialog with Escape, as a person would. */
async function closeDialog() {
  const open = () => session.execute("return document.querySelector('[role=dialog]') !== null");
  if (!(await open())) return;
  const escape = [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }];
  await session.post("/actions", { actions: [{ type: "key", id: "keyboard", actions: escape }] });
  await waitFor(async () => !(await open()), "the dialog to close");
}

/** Clicks the button that shows only an icon with the given label. */
async function clickLabelled(label) {
  await page.clickElement(await page.waitForElement(`//button[@aria-label='${label}']`, `the button "${label}"`));
}

const MUSIC = [
  { name: "MP3", file: "tone.mp3", codec: ["-c:a", "libmp3lame", "-b:a", "128k"], probed: "mp3" },
  { name: "AAC in M4A", file: "tone.m4a", codec: ["-c:a", "aac", "-b:a", "128k"], probed: "aac" },
  { name: "raw AAC", file: "tone.aac", codec: ["-c:a", "aac", "-b:a", "128k"], probed: "aac" },
  { name: "WAV", file: "tone.wav", codec: ["-c:a", "pcm_s16le"], probed: "pcm_s16le" },
];

test("the music panel's preview plays MP3, AAC and WAV music", async () => {
  await closeDialog();
  await page.click("Settings");
  await page.waitForText(/Background Music/i);
  for (const row of MUSIC) {
    const file = makeMusic(row.file, row.codec);
    const remove = await page.find("//button[@aria-label='Remove music']");
    if (remove.length) await session.post(`/element/${remove[0]}/click`);
    await page.click("Select background music");
    await answerFileChooser("Open File", file);
    // The probe's line shows the track is the one chosen.
    await page.waitForText(new RegExp(`${row.file.replace(".", "\\.")}[\\s\\S]*0:(09|10) · ${row.probed}`));
    await clickLabelled("Preview");
    const state = await playedPast(session, "audio", 0.5, `${row.name} to play`);
    assert.ok(state.src.endsWith(row.file), `${row.name}: ${state.src}`);
    // The bar follows the track's time updates, which come a little after the time itself.
    const barWidth = () =>
      session.execute("return document.querySelector('[data-testid=music-progress]').firstElementChild.style.width");
    await waitFor(async () => parseFloat(await barWidth()) > 0, `${row.name}: the progress bar to move`).catch(
      async (error) => assert.fail(`${error.message} (${await barWidth()})`),
    );
    await clickLabelled("Pause");
    await page.waitForElement("//button[@aria-label='Preview']", "the play button back");
  }
  await session.screenshot("playback-music-preview");
});
