// The web view stores only into the program's own checked folders: with the program's cache
// folder and the web view's data folder each a link to a folder elsewhere (as another user could
// leave them), the program refuses both, and the web view writes nothing there (no HSTS store,
// no cache salt, no local storage) while the window works as usual, its data kept in memory.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { openProgram } from "./ui.mjs";

const elsewhere = mkdtempSync(path.join(tmpdir(), "morvale-e2e-elsewhere-"));
const cacheTarget = path.join(elsewhere, "cache");
const dataTarget = path.join(elsewhere, "data");
let program;

before(async () => {
  mkdirSync(cacheTarget);
  mkdirSync(dataTarget);
  program = await openProgram("web-storage", {
    prepare: async ({ env }) => {
      symlinkSync(cacheTarget, path.join(env.XDG_CACHE_HOME, "com.tallowick.morvale"));
      const appData = path.join(env.XDG_DATA_HOME, "com.tallowick.morvale");
      mkdirSync(appData, { recursive: true });
      symlinkSync(dataTarget, path.join(appData, "webview"));
    },
  });
});

after(async () => {
  try {
    await program?.stop();
  } finally {
    rmSync(elsewhere, { recursive: true, force: true });
  }
});

test("with its folders refused, the web view works and writes nothing into the folders they lead to", async () => {
  const { session, page } = program;
  // Storage the page may use, and a load through the asset server, which the cache would keep.
  const stored = await session.executeAsync(
    "const done = arguments[arguments.length - 1];" +
      "try { localStorage.setItem('probe', 'kept'); } catch (e) {}" +
      "const open = indexedDB.open('probe', 1);" +
      "open.onupgradeneeded = () => open.result.createObjectStore('s');" +
      "open.onsuccess = () => done(localStorage.getItem('probe'));" +
      "open.onerror = () => done('indexedDB: ' + open.error);",
  );
  assert.equal(stored, "kept");
  assert.match(await page.text(), /Untitled Project/);
  await program.stop();
  program = undefined;
  assert.deepEqual(readdirSync(cacheTarget), []);
  assert.deepEqual(readdirSync(dataTarget), []);
});
