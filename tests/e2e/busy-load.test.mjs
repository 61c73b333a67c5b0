// Loading a project whose 24 clips have never been probed nor thumbnailed, in the real window:
// the probes and thumbnails take seconds together, and one clip names a live playlist whose next
// part has not come yet, so its probe runs until the stream delivers. Meanwhile the window answers
// a real click and a real key, and the other clips get their pictures. A press on a clip whose
// picture arrives before the release is still a click.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, renameSync, writeFileSync } from "node:fs";
import path from "node:path";
import { execFileSync, spawnSync } from "node:child_process";
import { after, before, test } from "node:test";

import { commandLine, descendants, waitFor } from "./driver.mjs";
import { makeClip } from "./media-files.mjs";
import { answerFileChooser, boardShape, clickAt, focusProgramWindow, openProgram, pageErrors, pressKeys } from "./ui.mjs";

const CLIPS = 24;

let program;
let playlist;

/**
 * The playlist of a live stream at one of its parts: before the stream delivers, its first part
 * is announced but not there yet; once it delivers, the playlist has moved on to a part that is
 * there, and the stream has ended.
 */
function livePlaylist(dir, delivered) {
  const part = delivered ? 1 : 0;
  const lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:2", `#EXT-X-MEDIA-SEQUENCE:${part}`, "#EXTINF:2.0,", `part-${part}.ts`];
  const file = path.join(dir, "live.m3u8");
  writeFileSync(`${file}.new`, [...lines, ...(delivered ? ["#EXT-X-ENDLIST"] : []), ""].join("\n"));
  renameSync(`${file}.new`, file);
  return file;
}

// The stream delivers, so the probe that waits for it finishes.
function deliverStream(dir) {
  const part = path.join(dir, "part-1.tmp");
  const r = spawnSync("ffmpeg", [
    "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=30:duration=2",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mpegts", part,
  ]);
  assert.equal(r.status, 0, String(r.stderr));
  renameSync(part, path.join(dir, "part-1.ts"));
  livePlaylist(dir, true);
}

function makeProject(work) {
  const clips = path.join(work, "clips");
  mkdirSync(clips);
  const first = makeClip(path.join(clips, "clip-1.mp4"), { seconds: 3, size: "1920x1080" });
  const paths = [first];
  for (let i = 2; i <= CLIPS; i++) {
    const copy = path.join(clips, `clip-${i}.mp4`);
    copyFileSync(first, copy);
    paths.push(copy);
  }
  playlist = livePlaylist(clips, false);
  const clip = (p, i) => ({ id: `clip_1_${i + 1}`, path: p, display_name: path.basename(p) });
  const project = path.join(work, "busy.vcproj");
  writeFileSync(
    project,
    JSON.stringify({
      name: "Busy",
      sections: [
        // The live playlist first, so its probe takes a place in the queue from the start.
        { id: "section_1_1", name: "Hook", clips: [playlist, ...paths.slice(0, 12)].map(clip) },
        { id: "section_1_2", name: "Body", clips: paths.slice(12).map((p, i) => clip(p, i + 13)) },
      ],
      settings: {},
    }),
  );
  return project;
}

/** The program's ffprobe or ffmpeg runs that read the live playlist. */
function playlistRuns() {
  return descendants(program.pid).filter((pid) => commandLine(pid).includes(playlist));
}

const thumbnailsShown = () =>
  program.session.execute(
    "return [...document.querySelectorAll('[data-testid=clip-card] img')].filter((i) => i.complete && i.naturalWidth > 0).length",
  );

const dialogOpen = () => program.session.execute("return document.querySelector('[role=dialog]') !== null");

before(async () => {
  let project;
  program = await openProgram("busy-load", { prepare: ({ work }) => (project = makeProject(work)) });
  await program.page.click("Load");
  await answerFileChooser("Open File", project);
  await waitFor(async () => (await boardShape(program.session)).join() === "13,12", "the loaded clips on the board", 30000);
});

after(() => program?.stop());

test("the window answers a click and a key while the clips are probed and a probe waits for its stream", async () => {
  await waitFor(() => playlistRuns().length > 0, "the probe of the live playlist", 30000);
  const window = await focusProgramWindow();
  const settings = await program.page.centreOf("//button[contains(normalize-space(.), 'Settings')]");
  // Bounds a hang only: a probe held on the window's thread would keep the click waiting for the
  // probe's whole time limit of a minute.
  await clickAt(window, settings);
  await waitFor(dialogOpen, "the Settings dialog opened by the click", 20000);
  assert.ok(playlistRuns().length > 0, "the probe of the live playlist was still running when the click was answered");
  await pressKeys("Escape");
  await waitFor(async () => !(await dialogOpen()), "the Settings dialog closed by the key", 20000);
  assert.ok(playlistRuns().length > 0, "the probe of the live playlist was still running when the key was answered");

  // The clip that waits holds one place of the few: the others still get their pictures.
  await waitFor(async () => (await thumbnailsShown()) === CLIPS, "the thumbnails of the 24 clips", 50000);
  assert.ok(playlistRuns().length > 0, "the probe of the live playlist was still running");
});

test("the probe that waited is answered once the stream delivers, and a press on its clip made before opens the preview", async () => {
  // The button is held on the live clip's film icon while its picture comes in its place.
  const window = await focusProgramWindow();
  const picture = await program.page.centreOf("(//*[@data-testid='clip-card'])[1]//button[@title='Preview and trim']");
  execFileSync("xdotool", ["mousemove", "--window", window, String(picture.x), String(picture.y), "mousedown", "1"]);
  deliverStream(path.dirname(playlist));
  await waitFor(async () => (await thumbnailsShown()) === CLIPS + 1, "the live clip's thumbnail", 60000);
  execFileSync("xdotool", ["mouseup", "1"]);
  await waitFor(dialogOpen, "the live clip's preview opened by the press and release", 20000);
  await pressKeys("Escape");
  await waitFor(async () => !(await dialogOpen()), "the preview closed", 20000);
  const probed = await program.session.execute(
    "return [...document.querySelectorAll('[data-testid=clip-card]')].filter((c) => /1920x1080 · h264/.test(c.innerText)).length",
  );
  assert.equal(probed, CLIPS + 1, "every clip shows its size and codec");
  assert.deepEqual(await pageErrors(program.session), []);
  assert.deepEqual(playlistRuns(), []);
});
