// The real program in a real window: the page comes from the embedded table, a command makes the
// round trip through the bridge, and closing the session ends the process and all its children.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { descendants, isAlive, waitFor } from "./driver.mjs";
import { answerChooser, answerFileChooser, openProgram } from "./ui.mjs";

// A 2 x 3 pixel PNG.
const PNG_2X3 =
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAIAAAA2iEnWAAAAEElEQVR4nGN4UW0KRAwoFABorwmRGBs1sgAAAABJRU5ErkJggg==";

let program;
let session;

before(async () => {
  program = await openProgram("app", { watch: false });
  session = program.session;
});

after(() => program?.stop());

test("the window shows the embedded start page", async () => {
  await waitFor(() => session.execute("return document.readyState === 'complete'"), "the page to load");
  assert.equal(await session.get("/title"), "Morvale");
  assert.equal(await session.get("/url"), "morvale://localhost/index.html");
  const root = await session.execute("return document.getElementById('root') !== null");
  assert.equal(root, true);
  const rect = await session.get("/window/rect");
  assert.equal(rect.width, 1200);
  assert.equal(rect.height, 800);
  const shrunk = await session.post("/window/rect", { width: 500, height: 400 });
  assert.deepEqual([shrunk.width, shrunk.height], [900, 600], "no smaller than its minimum size");
  const grown = await session.post("/window/rect", { width: 1200, height: 800 });
  assert.deepEqual([grown.width, grown.height], [1200, 800]);
  await session.screenshot("start-page");
});

test("a command makes the round trip through the bridge", async () => {
  const answer = await session.executeAsync(
    "const done = arguments[arguments.length - 1];" +
      "window.__MORVALE__.invoke('get_ffmpeg_version', {}).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e }));",
  );
  assert.equal(answer.ok, true);
  assert.equal(typeof answer.v, "string");
  assert.notEqual(answer.v, "");

  const unknown = await session.executeAsync(
    "const done = arguments[arguments.length - 1];" +
      "window.__MORVALE__.invoke('Export_csv', {}).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e }));",
  );
  assert.deepEqual(unknown, { ok: false, e: "Command Export_csv not found" });
});

test("plugin calls are checked before they run", async () => {
  const call = (cmd, args) =>
    session.executeAsync(
      "const [cmd, args, done] = arguments;" +
        "window.__MORVALE__.invoke(cmd, args).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e }));",
      [cmd, args],
    );
  assert.deepEqual(await call("plugin:fs|exists", { path: "/tmp" }), { ok: true, v: true });
  assert.deepEqual(await call("plugin:fs|exists", { path: "/etc/passwd" }), {
    ok: false,
    e: "forbidden path: /etc/passwd",
  });
  assert.deepEqual(await call("plugin:shell|execute", { program: "sh" }), {
    ok: false,
    e: "Program not allowed on the configured shell scope",
  });
  assert.deepEqual(await call("plugin:window|close", {}), {
    ok: false,
    e: "Command plugin:window|close not allowed on window main",
  });
});

test("a local file reaches the page through the asset server", async () => {
  const dir = mkdtempSync(path.join(tmpdir(), "morvale-e2e-"));
  const file = path.join(dir, "dot image.png");
  writeFileSync(file, Buffer.from(PNG_2X3, "base64"));
  const answer = await session.executeAsync(
    "const [file, done] = arguments;" +
      "const img = new Image();" +
      "img.onload = () => done({ w: img.naturalWidth, h: img.naturalHeight, src: img.src });" +
      "img.onerror = () => done({ error: 'not loaded', src: img.src });" +
      "img.src = window.__MORVALE__.convertFileSrc(file);",
    [file],
  );
  rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  assert.match(answer.src, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/%2Ftmp%2F/);
  assert.equal(answer.w, 2);
  assert.equal(answer.h, 3);
});

test("the native open and save dialogs answer the chosen paths", async () => {
  const dir = mkdtempSync(path.join(tmpdir(), "morvale-e2e-dialog-"));
  const clip = path.join(dir, "hook.mp4");
  writeFileSync(clip, "not really a video");
  const ask = (cmd, args) =>
    session.executeAsync(
      "const [cmd, args, done] = arguments;" +
        "window.__MORVALE__.invoke(cmd, args).then((v) => done({ ok: true, v }), (e) => done({ ok: false, e }));",
      [cmd, args],
    );
  const opened = ask("plugin:dialog|open", { multiple: true, filters: [{ name: "Video", extensions: ["mp4", "mov"] }] });
  await answerFileChooser("Open File", clip);
  assert.deepEqual(await opened, { ok: true, v: [clip] });
  await session.screenshot("after-open-dialog");

  const target = path.join(dir, "My Ad.vcproj");
  const saved = ask("plugin:dialog|save", { defaultPath: target, filters: [{ name: "Project", extensions: ["vcproj"] }] });
  await answerChooser("Save File", ["Return"]);
  assert.deepEqual(await saved, { ok: true, v: target });

  const cancelled = ask("plugin:dialog|open", { directory: true });
  await answerChooser("Select Folder", ["Escape"]);
  assert.deepEqual(await cancelled, { ok: true, v: null });
  rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

test("closing the session ends the program with no child left", async () => {
  const { pid } = program;
  assert.ok(pid, "the program is running");
  const family = [pid, ...descendants(pid)];
  await session.delete();
  program.session = undefined;
  await waitFor(() => family.every((p) => !isAlive(p)), "the program and its children to end", 20000);
});
