// The real program in a real window: the page comes from the embedded table, a command makes the
// round trip through the bridge, and closing the session ends the process and all its children.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { Session, descendants, isAlive, programPids, startDriver, stopDriver, waitFor } from "./driver.mjs";

// A 2 x 3 pixel PNG.
const PNG_2X3 =
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAIAAAA2iEnWAAAAEElEQVR4nGN4UW0KRAwoFABorwmRGBs1sgAAAABJRU5ErkJggg==";

let driver;
let session;

before(async () => {
  driver = await startDriver();
  session = await Session.create(driver);
});

after(async () => {
  if (session) await session.delete().catch(() => {});
  await stopDriver(driver);
});

test("the window shows the embedded start page", async () => {
  await waitFor(() => session.execute("return document.readyState === 'complete'"), "the page to load");
  assert.equal(await session.get("/title"), "Morvale");
  assert.equal(await session.get("/url"), "morvale://localhost/index.html");
  const root = await session.execute("return document.getElementById('root') !== null");
  assert.equal(root, true);
  const rect = await session.get("/window/rect");
  assert.equal(rect.width, 1200);
  assert.equal(rect.height, 800);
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
  rmSync(dir, { recursive: true, force: true });
  assert.match(answer.src, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/%2Ftmp%2F/);
  assert.equal(answer.w, 2);
  assert.equal(answer.h, 3);
});

test("closing the session ends the program with no child left", async () => {
  const [pid] = programPids();
  assert.ok(pid, "the program is running");
  const family = [pid, ...descendants(pid)];
  await session.delete();
  session = undefined;
  await waitFor(() => family.every((p) => !isAlive(p)), "the program and its children to end", 20000);
});
