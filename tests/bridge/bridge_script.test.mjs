// The page-side bridge script, run in a fresh global with a stand-in for WebKit's message
// channel: calls, answers, events and every way they can go wrong.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const source = readFileSync(new URL("../../src/host/bridge.js", import.meta.url), "utf8");
const assetBase = "http://127.0.0.1:4321/token/";

/**
 * Runs the script as the host injects it (the marker replaced by the asset address) in a new
 * global. `post` stands in for postMessage; without it there is no channel at all.
 */
function load({ post } = {}) {
  const errors = [];
  const window = { console: { error: (...args) => errors.push(args) } };
  window.window = window;
  if (post) window.webkit = { messageHandlers: { morvale: { postMessage: post } } };
  vm.createContext(window);
  vm.runInContext(source.replace("@ASSET_BASE@", JSON.stringify(assetBase)), window);
  return { window, bridge: window.__MORVALE__, errors };
}

/** A posted message read back: the envelope, and the arguments from their own JSON text. */
function read(text) {
  const message = JSON.parse(text);
  if (typeof message.args === "string") message.args = JSON.parse(message.args);
  return message;
}

/** A channel that keeps every posted message, read back, and the texts as posted. */
function recording() {
  const sent = [];
  const texts = [];
  const loaded = load({
    post: (text) => {
      texts.push(text);
      sent.push(read(text));
    },
  });
  return { ...loaded, sent, texts, answer: (reply) => loaded.window.__morvale_receive(reply) };
}

/** Settles to "resolved: …", "rejected: …" or "pending" once pending jobs have run. */
async function state(promise) {
  const pending = Symbol("pending");
  const result = await Promise.race([
    promise.then((v) => `resolved: ${JSON.stringify(v)}`, (e) => `rejected: ${e}`),
    new Promise((resolve) => setImmediate(() => resolve(pending))),
  ]);
  return result === pending ? "pending" : result;
}

test("a call posts its id, command and arguments and settles with its answer", async () => {
  const { bridge, sent, answer } = recording();
  const first = bridge.invoke("get_clip_info", { path: "/v/a.mp4" });
  const second = bridge.invoke("get_ffmpeg_version");
  const bytes = bridge.invoke("save_project", new Uint8Array([1, 2]));
  assert.deepEqual(sent, [
    { id: 1, cmd: "get_clip_info", args: { path: "/v/a.mp4" } },
    { id: 2, cmd: "get_ffmpeg_version", args: {} },
    { id: 3, cmd: "save_project", bytes: true },
  ]);
  answer({ id: 2, ok: false, error: "not found" });
  answer({ id: 1, ok: true, value: { width: 320 } });
  assert.equal(await state(first), 'resolved: {"width":320}');
  assert.equal(await state(second), "rejected: not found");
  assert.equal(await state(bytes), "pending");
});

test("the arguments travel as JSON text of their own inside the envelope", async () => {
  const { bridge, texts } = recording();
  bridge.invoke("get_demo_clip_path", { filename: "\ud800" });
  bridge.invoke("get_ffmpeg_version");
  // The host reads the envelope even when it cannot read the arguments, so it can always answer.
  assert.deepEqual(texts, [
    String.raw`{"id":1,"cmd":"get_demo_clip_path","args":"{\"filename\":\"\\ud800\"}"}`,
    String.raw`{"id":2,"cmd":"get_ffmpeg_version","args":"{}"}`,
  ]);
});

test("without a message channel a call is rejected with a clear error", async () => {
  const { bridge } = load();
  assert.equal(await state(bridge.invoke("get_ffmpeg_version")), "rejected: The Morvale window bridge is not available");
});

test("a post that throws rejects that call only, and later calls still work", async () => {
  let fail = true;
  const sent = [];
  const { window, bridge } = load({
    post: (text) => {
      if (fail) throw new Error("channel closed");
      sent.push(read(text));
    },
  });
  const broken = bridge.invoke("get_ffmpeg_version");
  assert.equal(await state(broken), "rejected: Error: channel closed");
  fail = false;
  const next = bridge.invoke("get_ffmpeg_version");
  // A late answer for the failed call finds nothing waiting and changes nothing.
  window.__morvale_receive({ id: 1, ok: true, value: "late" });
  assert.deepEqual(sent, [{ id: 2, cmd: "get_ffmpeg_version", args: {} }]);
  window.__morvale_receive({ id: 2, ok: true, value: "7.1" });
  assert.equal(await state(next), 'resolved: "7.1"');
});

test("an answer with an unknown id is ignored and the waiting call still gets its own", async () => {
  const { bridge, answer, errors } = recording();
  const call = bridge.invoke("get_ffmpeg_version");
  for (const id of [99, 0, "1", null, undefined]) {
    assert.doesNotThrow(() => answer({ id, ok: true, value: "wrong" }), `id ${String(id)}`);
  }
  assert.equal(await state(call), "pending");
  answer({ id: 1, ok: true, value: "right" });
  answer({ id: 1, ok: true, value: "twice" });
  assert.equal(await state(call), 'resolved: "right"');
  assert.deepEqual(errors, []);
});

test("a listener that throws is reported and the other listeners still run", () => {
  const { window, bridge, errors } = recording();
  const heard = [];
  bridge.listen("generation-progress", (e) => heard.push(["a", e]));
  bridge.listen("generation-progress", () => {
    throw new Error("listener broke");
  });
  bridge.listen("generation-progress", (e) => heard.push(["c", e]));
  bridge.listen("generation-complete", (e) => heard.push(["other", e]));
  window.__morvale_event("generation-progress", { current: 1, total: 4 });
  const event = { event: "generation-progress", payload: { current: 1, total: 4 } };
  assert.deepEqual(JSON.parse(JSON.stringify(heard)), [["a", event], ["c", event]]);
  assert.equal(errors.length, 1);
  assert.equal(String(errors[0][0]), "Error: listener broke");
  assert.doesNotThrow(() => window.__morvale_event("nobody-listens", null));
});

test("unlisten stops that listener only, and calling it twice is harmless", () => {
  const { window, bridge } = recording();
  const heard = [];
  const stopA = bridge.listen("generation-complete", () => heard.push("a"));
  bridge.listen("generation-complete", () => heard.push("b"));
  window.__morvale_event("generation-complete", {});
  stopA();
  stopA();
  window.__morvale_event("generation-complete", {});
  assert.deepEqual(heard, ["a", "b", "b"]);
});

test("a listener that unlistens while the event is delivered does not stop the others", () => {
  const { window, bridge } = recording();
  const heard = [];
  const stop = bridge.listen("generation-progress", () => {
    heard.push("first");
    stop();
  });
  bridge.listen("generation-progress", () => heard.push("second"));
  window.__morvale_event("generation-progress", {});
  window.__morvale_event("generation-progress", {});
  assert.deepEqual(heard, ["first", "second", "second"]);
});

test("file addresses go through the asset server, the path encoded as one segment", () => {
  const { bridge } = recording();
  assert.equal(bridge.convertFileSrc("/home/ana/clip #1.mp4"), `${assetBase}%2Fhome%2Fana%2Fclip%20%231.mp4`);
});

test("the bridge is installed once and cannot be replaced by the page", () => {
  const { window, bridge } = recording();
  vm.runInContext(source.replace("@ASSET_BASE@", JSON.stringify("http://elsewhere/")), window);
  assert.equal(window.__MORVALE__, bridge);
  assert.throws(() => vm.runInContext('"use strict"; window.__morvale_receive = null;', window), { name: "TypeError" });
  assert.ok(Object.isFrozen(bridge));
});
