// Background music chosen in the Settings dialog of the real window, through the native chooser,
// is heard in the rendered video: its tone is in the output's sound beside the clip's own.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { bandLevel, makeClip, makeTone } from "./media-files.mjs";
import {
  addSectionWithClips,
  answerFileChooser,
  chooseOutputFolder,
  closeDialog,
  openProgram,
  pageErrors,
  pageEvents,
} from "./ui.mjs";

const CLIP_TONE_HZ = 440;
const MUSIC_TONE_HZ = 1500;
// Where neither tone is: the level of what the band passes from the others and the encoder.
const EMPTY_BAND_HZ = 5000;
// A tone that is there stands this far above the empty band (about 50 dB here); the clip's tone
// leaking into the music's band, with no music, about 15 dB.
const HEARD_DB = 30;

let program;
let work;

before(async () => {
  program = await openProgram("music");
  work = program.work;
});

after(() => program?.stop());

test("music chosen in Settings is mixed under the clip's sound in the output", async () => {
  const { session, page } = program;
  const clip = makeClip(path.join(work, "hook.mp4"), { seconds: 4, tone: CLIP_TONE_HZ });
  const music = makeTone(path.join(work, "music bed.wav"), { seconds: 6, frequency: MUSIC_TONE_HZ });
  await addSectionWithClips(page, [clip]);
  const out = path.join(work, "renders");
  await chooseOutputFolder(page, out);

  await page.click("Select background music");
  await answerFileChooser("Open File", music);
  // The panel shows the chosen file and what the probe found in it.
  await page.waitForText(/music bed\.wav/);
  await page.waitForText(/0:06 · pcm_s16le/);
  assert.match(await page.text(), /Music Volume\s*30%/);
  await session.screenshot("music-1-chosen-in-settings");
  await closeDialog(page);

  await page.click("Generate");
  // The wait only bounds a hang: a loaded machine renders slowly.
  await page.waitForText(/Generated 1 video\b/, 300000);
  const [result] = await pageEvents(session, "generation-complete");
  assert.equal(result.failed_count, 0, JSON.stringify(result.errors));
  const file = result.records[0].filepath;

  // Measured before the fade of the last two seconds.
  const span = { from: 0.2, to: 1.8 };
  const empty = bandLevel(file, EMPTY_BAND_HZ, span);
  for (const { sound, hz } of [
    { sound: "the music's tone", hz: MUSIC_TONE_HZ },
    { sound: "the clip's own tone", hz: CLIP_TONE_HZ },
  ]) {
    const level = bandLevel(file, hz, span);
    assert.ok(level >= empty + HEARD_DB, `${sound} at ${hz} Hz: ${level} dB, empty band ${empty} dB`);
  }
  assert.deepEqual(await pageErrors(session), []);
});
