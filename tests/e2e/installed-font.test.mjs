// A font installed in the user's font folder, picked in the overlay editor of the real window, is
// the font burnt into the output. The font is crafted so its ink cannot be mistaken: every "A" is
// a solid block, which no fallback font draws.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { waitFor } from "./driver.mjs";
import { framePicture, greyFrame, inkBox, makeClip } from "./media-files.mjs";
import {
  addSectionWithClips,
  openProgram,
  pageErrors,
  pageEvents,
  setOutput,
} from "./ui.mjs";

const FAMILY = "Blockface Crafted";
// Blocks 400 units wide on a 500-unit advance: the text's ink fills about 0.9 of its box here,
// where the same text in the bundled Grotesk fills about half of its own.
const SOLID_FILL = 0.75;

let program;
let work;

function installCraftedFont(fontsDir) {
  const spec = path.join(work, "font-spec.json");
  writeFileSync(spec, JSON.stringify({ files: [{ path: path.join(fontsDir, "blockface.ttf"), faces: [{ name: FAMILY }] }] }));
  // Debian's interpreter, where python3-fonttools is installed (a PATH python may lack it).
  execFileSync("/usr/bin/python3", [fileURLToPath(new URL("../fonts/craft_fonts.py", import.meta.url)), spec]);
}

before(async () => {
  program = await openProgram("font", {
    // Installed before the program starts: it scans the font folders once.
    prepare: ({ work: folder, env }) => {
      work = folder;
      installCraftedFont(path.join(env.XDG_DATA_HOME, "fonts"));
    },
  });
});

after(() => program?.stop());

test("an installed font picked in the overlay editor is burnt into the output", async () => {
  const { session, page } = program;
  const clip = makeClip(path.join(work, "night.mp4"), { seconds: 3, picture: "black" });
  await addSectionWithClips(page, [clip]);
  await setOutput(page, path.join(work, "renders"));

  await page.clickNamed("Text overlays");
  await page.click("Add Text Variant");
  await page.typeInto("//textarea[@aria-label='Layer text']", "AAAA");
  // Without its shadow the ink has sharp edges to measure.
  await page.clickAt("//button[@id='fx-shadow']", "the Drop shadow checkbox");
  await page.clickNamed("Choose a font installed on this computer");
  await page.typeInto("//input[@aria-label='Search installed fonts']", "blockface");
  await page.clickAt(`//button[@role='option' and contains(normalize-space(.), '${FAMILY}')]`, `the ${FAMILY} row`);
  // The picker closes and names the family it took.
  await waitFor(
    () =>
      session.execute(
        "return !document.querySelector('input[aria-label=\"Search installed fonts\"]') &&" +
          " document.querySelector('button[title=\"Choose a font installed on this computer\"]').innerText.trim()",
      ).then((label) => label === FAMILY),
    "the picker to close showing the family",
  );
  await session.screenshot("font-1-installed-font-picked-in-editor");
  await page.click("Done");
  await waitFor(async () => !(await page.shown("//button[contains(., 'Add Text Variant')]")), "the editor to close");

  await page.click("Generate");
  // The wait only bounds a hang: a loaded machine renders slowly.
  await page.waitForText(/Generated 1 video\b/, 300000);
  const [result] = await pageEvents(session, "generation-complete");
  assert.equal(result.failed_count, 0, JSON.stringify(result.errors));

  const output = result.records[0].filepath;
  framePicture(output, 1, "font-2-output-frame-with-installed-font");
  const frame = greyFrame(output, 1);
  const box = inkBox(frame);
  assert.ok(box, "the text left ink in the frame");
  // Where the layer was placed: centred, 22 % from the top.
  const cx = (box.left + box.right) / 2 / frame.width;
  const cy = (box.top + box.bottom) / 2 / frame.height;
  assert.ok(Math.abs(cx - 0.5) < 0.05 && Math.abs(cy - 0.22) < 0.05, `ink centred at ${cx}, ${cy}`);
  const fill = box.count / ((box.right - box.left + 1) * (box.bottom - box.top + 1));
  assert.ok(fill >= SOLID_FILL, `the ink fills ${fill} of its box: not the installed font's blocks`);
  assert.deepEqual(await pageErrors(session), []);
});
