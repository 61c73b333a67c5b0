// The main path of a user, in the real window: load the demo project, pick an output folder and a
// smaller size, generate every combination while the bar shows progress, export the manifest,
// save the project, and open it again into a fresh page. Screenshots: build/e2e-screenshots/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { waitFor } from "./driver.mjs";
import {
  BOXES,
  answerFileChooser,
  atSmallestSize,
  boardShape,
  openProgram,
  pageErrors,
  pageEvents,
  restartProgram,
  setOutput,
  watchPage,
} from "./ui.mjs";

// Renders of the demo take a while on a busy machine; the waits below only bound a hang.
const RUN_LIMIT_MS = 300000;

let program;
let session;
let page;
let work;
let outputDir;

before(async () => {
  program = await openProgram("main");
  ({ session, page, work } = program);
  outputDir = path.join(work, "renders");
  execFileSync("mkdir", [outputDir]);
});

after(() => program?.stop());

/** How many board thumbnails have loaded a picture. */
function loadedThumbnails() {
  return session.execute(
    "return [...document.querySelectorAll('[data-testid=clip-card] img')].filter((i) => i.complete && i.naturalWidth > 0).length",
  );
}

test("the demo project loads with its clips and thumbnails", async () => {
  await page.click("Try the demo project");
  await page.waitForText(/8\s+combinations ready/, 60000);
  assert.deepEqual(await boardShape(session), [2, 2, 2]);
  await waitFor(async () => (await loadedThumbnails()) === 6, "six thumbnails", 30000);
  await session.screenshot("main-1-demo-loaded");
});

test("the settings take an output folder from the folder chooser and a new size", async () => {
  await setOutput(page, outputDir, { width: 360, height: 640, shot: "main-2-settings" });
});

/** The generation bar's height: what it shows must not push the board up or down. */
function barHeight() {
  return session.execute("return document.querySelector('[data-testid=generate-bar]').getBoundingClientRect().height");
}

test("generating shows progress and ends with every video in the folder", async () => {
  const idle = await barHeight();
  await page.click("Generate");
  // The bar's counter appears with the first progress event and stays until the end.
  await page.waitForText(/\b\d\/8\b/, 30000);
  await session.screenshot("main-3-generating");
  const generating = await barHeight();
  await page.waitForText(/Generated 8 videos/, RUN_LIMIT_MS);
  await session.screenshot("main-4-complete");
  assert.deepEqual([generating, await barHeight()], [idle, idle], "the bar keeps its height");

  const progress = await pageEvents(session, "generation-progress");
  assert.deepEqual(
    progress.map((p) => p.current),
    [0, 1, 2, 3, 4, 5, 6, 7, 8],
  );
  assert.ok(progress.every((p) => p.total === 8));
  const complete = await pageEvents(session, "generation-complete");
  assert.equal(complete.length, 1);
  assert.equal(complete[0].total_generated, 8);
  assert.equal(complete[0].failed_count, 0);
  assert.equal(complete[0].output_dir, outputDir);

  const files = readdirSync(outputDir).filter((f) => f.endsWith(".mp4")).sort();
  assert.equal(files.length, 8);
  assert.deepEqual(files, complete[0].records.map((r) => r.filename).sort());
  const size = execFileSync("ffprobe", [
    "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0",
    path.join(outputDir, files[0]),
  ]).toString().trim();
  assert.equal(size, "360,640");
});

test("at the window's smallest size the finished run leaves every control of the bar in the window", async () => {
  await atSmallestSize(session, async () => {
    const bar = await session.execute(
      BOXES +
        "const bar = document.querySelector('[data-testid=generate-bar]');" +
        "const parts = {};" +
        "for (const b of bar.querySelectorAll('button')) parts[b.title.startsWith('Output folder') ? 'output folder' : b.textContent.trim()] = box(b);" +
        "parts.result = box([...bar.querySelectorAll('span')].find((s) => s.textContent.startsWith('Generated')));" +
        "return { page: document.documentElement.scrollWidth, window: innerWidth, height: innerHeight, parts };",
    );
    await session.screenshot("main-5-complete-at-the-smallest-size");
    assert.equal(bar.page, bar.window, "the page is no wider than the window");
    assert.deepEqual(
      Object.keys(bar.parts).sort(),
      ["Dismiss", "Export CSV", "Generate", "Open Folder", "output folder", "result"],
    );
    for (const [part, b] of Object.entries(bar.parts)) {
      assert.ok(b.left >= 0 && b.right <= bar.window && b.bottom <= bar.height, `${part} lies in the window: ${JSON.stringify(b)}`);
    }
  });
});

test("the manifest of the run is exported as CSV", async () => {
  const csv = path.join(work, "demo manifest.csv");
  await page.click("Export CSV");
  await answerFileChooser("Save File", csv);
  await waitFor(() => existsSync(csv), "the CSV file");
  const lines = readFileSync(csv, "utf8").split("\n");
  assert.equal(lines.at(-1), "");
  assert.equal(lines.length, 1 + 8 + 1);
  assert.match(lines[0], /^filename,filepath,Hook_clip,Hook_path,Hook_variant,Hook_section_variant,Body_clip,/);
  for (const line of lines.slice(1, -1)) {
    const [filename, filepath] = line.split(",");
    assert.equal(filepath, path.join(outputDir, filename));
    assert.ok(existsSync(filepath), filepath);
  }
});

test("a saved project opens again into a fresh page", async () => {
  const file = path.join(work, "launch.vcproj");
  await page.click("Save");
  await answerFileChooser("Save File", file);
  await waitFor(() => existsSync(file), "the project file");
  const saved = JSON.parse(readFileSync(file, "utf8"));
  assert.equal(saved.name, "Demo Project");
  assert.deepEqual(Object.keys(saved), ["name", "sections", "settings"]);
  assert.equal(saved.settings.output_dir, outputDir);

  assert.deepEqual(await pageErrors(session), []);

  // A fresh start holds no project (the page itself is never reloaded); the onboarding flags in
  // the same home keep the demo offer away.
  ({ session, page } = await restartProgram(program));
  await watchPage(session);
  await waitFor(async () => (await boardShape(session)).length === 0, "an empty board");
  await page.click("Load");
  await answerFileChooser("Open File", file);
  await page.waitForText(/8\s+combinations ready/, 30000);
  assert.deepEqual(await boardShape(session), [2, 2, 2]);
  await waitFor(async () => (await loadedThumbnails()) === 6, "six thumbnails", 30000);
  assert.match(await page.text(), /Demo Project/);
  await session.screenshot("main-5-loaded");
});

test("no step after the restart wrote an error to the console", async () => {
  assert.deepEqual(await pageErrors(session), []);
});
