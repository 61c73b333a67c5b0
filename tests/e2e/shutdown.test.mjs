// Closing the window while a generation runs: the renders are stopped, their partial files and
// the run's overlay work folder are removed, and the process ends with no child left. Closing it
// while a save is being written: the program ends once the file is whole.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { descendants, isAlive, waitFor } from "./driver.mjs";
import { handOverSave, longRunConfig, overlayFolders, startRunWriting } from "./long-run.mjs";
import { makeClip } from "./media-files.mjs";
import { openProgram } from "./ui.mjs";

let program;
let session;
let dir;


before(async () => {
  program = await openProgram("run", { watch: false });
  ({ session, work: dir } = program);
});

after(() => program?.stop());

// Closes the window as its close button does and waits for the program and its children to end.
async function closeWindow() {
  const family = [program.pid, ...descendants(program.pid)];
  await session.delete();
  program.session = undefined;
  await waitFor(() => family.every((p) => !isAlive(p)), "the program and every render to end", 30000);
}

test("closing the window during a run stops it and leaves nothing behind", async () => {
  const clips = ["a", "b", "c"].map((n) => makeClip(path.join(dir, `${n}.mp4`), { seconds: 40 }));
  const out = path.join(dir, "out");
  const config = longRunConfig(clips, out);

  const before = overlayFolders();
  const { pid } = program;
  assert.ok(pid, "the program is running");
  await startRunWriting(session, pid, config);
  assert.equal(overlayFolders().length, before.length + 1, "the run has its overlay work folder");

  await closeWindow();

  assert.deepEqual(readdirSync(out).filter((n) => n.endsWith(".mp4")), [], "no partial output file is left");
  assert.deepEqual(overlayFolders(), before, "the overlay work folder is removed");
});

test("closing the window while a save is written ends the program once the file is whole", async () => {
  await program.stop();
  program = await openProgram("save", { watch: false });
  ({ session, work: dir } = program);
  const file = path.join(dir, "big.vcproj");
  // The window closes as soon as the page has handed the save over.
  const clips = await handOverSave(session, file);
  await closeWindow();

  const saved = JSON.parse(readFileSync(file, "utf8"));
  assert.equal(saved.sections[0].clips.length, clips);
  assert.equal(saved.sections[0].clips.at(-1).display_name, `${clips - 1}.mp4`);
  assert.deepEqual(readdirSync(dir), ["big.vcproj"], "no scratch file is left");
});
