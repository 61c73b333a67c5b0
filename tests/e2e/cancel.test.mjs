// Cancelling a run from the bar in the real window, while its renders are writing: the bar returns
// to its idle look, every ffmpeg stops, and the output folder holds no partial file.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { ffmpegsWritingInto, niceOf, waitFor } from "./driver.mjs";
import { makeClip } from "./media-files.mjs";
import {
  addSectionWithClips,
  closeDialog,
  openProgram,
  pageErrors,
  pageEvents,
  setOutput,
} from "./ui.mjs";

// A loaded machine takes long to start and stop full-HD renders; the waits below only bound a hang.
const RUN_LIMIT_MS = 300000;

let program;
let work;

before(async () => {
  program = await openProgram("cancel");
  work = program.work;
});

after(() => program?.stop());


const mp4sIn = (dir) => (existsSync(dir) ? readdirSync(dir).filter((n) => n.endsWith(".mp4")).sort() : []);

test("Cancel during a run stops the renders, leaves no partial file and returns the bar to idle", async () => {
  const { session, page } = program;
  // Long clips rendered at full HD: a run that is still rendering when Cancel is pressed.
  const first = makeClip(path.join(work, "hook-a.mp4"), { seconds: 30 });
  const clips = ["hook-b", "hook-c", "cta-a", "cta-b"].map((n) => {
    const copy = path.join(work, `${n}.mp4`);
    copyFileSync(first, copy);
    return copy;
  });
  await addSectionWithClips(page, [first, clips[0], clips[1]]);
  await addSectionWithClips(page, clips.slice(2));
  await page.waitForText(/6\s+combinations ready/);

  const out = path.join(work, "renders");
  await setOutput(page, out, { width: 1920, height: 1080 });

  await page.click("Generate");
  await waitFor(() => ffmpegsWritingInto(program.pid, out).length > 0 && mp4sIn(out).length > 0, "a render writing its file", RUN_LIMIT_MS);
  await page.waitForText(/\b\d\/6\b/);
  await session.screenshot("cancel-1-rendering");
  // The renders run below the window, so that it keeps painting while they take every core.
  const renders = ffmpegsWritingInto(program.pid, out).map((pid) => ({ pid, nice: niceOf(pid) }));
  const window = niceOf(program.pid);
  const seen = renders.filter((r) => r.nice !== null);
  assert.ok(seen.length > 0 && seen.every((r) => r.nice > window), `window ${window}, renders ${JSON.stringify(renders)}`);

  await page.click("Cancel");
  const [result] = await waitFor(async () => {
    const complete = await pageEvents(session, "generation-complete");
    return complete.length ? complete : null;
  }, "the end of the cancelled run", RUN_LIMIT_MS);

  assert.equal(result.cancelled, true);
  assert.ok(result.failed_count > 0, "the render seen running was stopped");
  assert.ok(result.errors.every((e) => e === "Generation cancelled"), JSON.stringify(result.errors));
  assert.ok(result.total_generated + result.failed_count < 6, "the jobs not yet begun were skipped");
  // Only a render that had already finished may leave its file; a stopped one leaves nothing.
  assert.deepEqual(mp4sIn(out), result.records.map((r) => r.filename).sort());
  await waitFor(() => ffmpegsWritingInto(program.pid, out).length === 0, "every render to end", RUN_LIMIT_MS);

  // The idle bar: Generate again, no Cancel, no progress, no result.
  await page.button("Generate");
  const bar = await session.execute("return document.querySelector('footer').innerText");
  assert.match(bar, /6\s+combinations ready/);
  assert.doesNotMatch(bar, /\d\/6|Cancel|Generated/);
  // The stopped renders count as failures, and the errors dialog says why.
  await page.waitForText(/Generation cancelled/);
  await session.screenshot("cancel-2-idle-after-cancel");
  await closeDialog(page, "OK");
  assert.deepEqual(await pageErrors(session), []);
});
