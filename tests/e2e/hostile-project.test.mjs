// A project file from someone else, opened in the real window: clip ids that climb out of the
// thumbnail folder (one to a new folder tree, one onto a picture of the user's) must not make the
// program write anywhere but the user's thumbnail folder. Opening the project is all it takes:
// its thumbnails are remade on load.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { waitFor } from "./driver.mjs";
import { makeClip } from "./media-files.mjs";
import { answerFileChooser, boardShape, openProgram } from "./ui.mjs";

const CLIMB = "../../../../../../../../..";
const VICTIM_BYTES = "the user's own picture, not a frame of a clip";

let program;
let home;
let work;
let base;
let thumbs;

/** Every file and folder below dir, as paths relative to it. */
function tree(dir) {
  return readdirSync(dir, { recursive: true }).map(String).sort();
}

// The base folder, the clips and the project, made in the work folder before the program starts.
function makeHostileProject() {
  base = path.join(work, "base");
  mkdirSync(base);
  writeFileSync(path.join(base, "victim-photo.jpg"), VICTIM_BYTES);
  const clips = path.join(work, "clips");
  mkdirSync(clips);
  const first = makeClip(path.join(clips, "a.mp4"), { seconds: 1, size: "320x180" });
  const second = makeClip(path.join(clips, "b.mp4"), { seconds: 1, size: "320x180" });
  const project = path.join(work, "hostile.vcproj");
  writeFileSync(
    project,
    JSON.stringify({
      name: "Hostile",
      sections: [
        {
          id: "section_1_1",
          name: "Hook",
          clips: [
            { id: `${CLIMB}${base}/pwned/new/folder/evil`, path: first, display_name: "a.mp4" },
            { id: `${CLIMB}${base}/victim-photo`, path: second, display_name: "b.mp4" },
          ],
        },
      ],
      settings: {},
    }),
  );
  return project;
}

before(async () => {
  let project;
  program = await openProgram("hostile", {
    prepare: (fresh) => {
      ({ work, home } = fresh);
      thumbs = path.join(fresh.env.XDG_CACHE_HOME, "com.tallowick.morvale", "thumbnails");
      project = makeHostileProject();
    },
  });
  await program.page.click("Load");
  await answerFileChooser("Open File", project);
  await waitFor(async () => (await boardShape(program.session))[0] === 2, "the two loaded clips", 30000);
});

after(() => program?.stop());

test("the loaded clips get their thumbnails, under names of their own in the thumbnail folder", async () => {
  const loaded = () =>
    program.session.execute(
      "return [...document.querySelectorAll('[data-testid=clip-card] img')].filter((i) => i.complete && i.naturalWidth > 0).length",
    );
  await waitFor(async () => (await loaded()) === 2, "two thumbnails on the board", 30000);
  const names = readdirSync(thumbs).sort();
  assert.equal(names.length, 2, names.join(", "));
  for (const name of names) {
    assert.match(name, /^id\.[0-9a-f]{16}\.jpg$/);
    // A JPEG: a frame of the clip.
    assert.deepEqual([...readFileSync(path.join(thumbs, name)).subarray(0, 2)], [0xff, 0xd8]);
  }
  await program.session.screenshot("hostile-project-loaded");
});

test("nothing was written outside the thumbnail folder", () => {
  assert.equal(existsSync(path.join(base, "pwned")), false);
  assert.equal(readFileSync(path.join(base, "victim-photo.jpg"), "utf8"), VICTIM_BYTES);
  assert.deepEqual(tree(base), ["victim-photo.jpg"]);
  assert.deepEqual(tree(work), ["base", "base/victim-photo.jpg", "clips", "clips/a.mp4", "clips/b.mp4", "hostile.vcproj"]);
  // Nor anywhere in the home folder (the web view keeps caches of its own there).
  assert.deepEqual(tree(home).filter((p) => /evil|pwned|victim/.test(p)), []);
});
