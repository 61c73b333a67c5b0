// The program started from a real terminal (tmux running bash), as a user starts it: Ctrl+C,
// kill and the terminal closing end it as closing its window does (the run stopped, its partial
// files deleted, its work folder removed, a save handed over finished), and Ctrl+Z stops its
// renders with it until fg lets them all go on.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import {
  BIN,
  Session,
  cpuTicks,
  descendants,
  describeProcesses,
  ffmpegsWritingInto,
  isAlive,
  parentOf,
  privateHome,
  programPids,
  startDriver,
  stateOf,
  stopDriver,
  waitFor,
} from "./driver.mjs";
import { handOverSave, longRunConfig, overlayFolders, startRunWriting } from "./long-run.mjs";
import { makeClip } from "./media-files.mjs";

let clips;
let clipDir;

before(() => {
  clipDir = mkdtempSync(path.join(tmpdir(), "morvale-e2e-terminal-clips-"));
  clips = ["a", "b", "c"].map((n) => makeClip(path.join(clipDir, `${n}.mp4`), { seconds: 40 }));
});

after(() => rmSync(clipDir, { recursive: true, force: true }));


let terminals = 0;

/**
 * Starts bash in a terminal of its own and the program from its prompt, as a user types it; the
 * driver gets to the program through the inspector address it would have handed the program
 * itself. Answers the terminal, the session and the pids of the process bash started (the
 * program's stand-in in the job) and of the program.
 */
async function startInTerminal() {
  const work = mkdtempSync(path.join(tmpdir(), "morvale-e2e-terminal-"));
  const { home, env } = privateHome();
  const socket = `morvale-e2e-${process.pid}-${++terminals}`;
  const tmux = (...args) => execFileSync("tmux", ["-L", socket, ...args], { encoding: "utf8", env });
  tmux("-f", "/dev/null", "new-session", "-d", "-s", "term", "-x", "160", "-y", "40", "bash --norc --noprofile");
  const shell = Number(tmux("display-message", "-p", "-t", "term", "#{pane_pid}").trim());
  // What the driver starts in the program's place: it types the command line into the terminal
  // and lives as long as the terminal does.
  const typist = path.join(work, "type-command.sh");
  writeFileSync(
    typist,
    "#!/bin/bash\n" +
      `tmux -L ${socket} send-keys -t term "WEBKIT_INSPECTOR_SERVER=$WEBKIT_INSPECTOR_SERVER ${BIN} $*; echo ended \\$?" Enter\n` +
      `while tmux -L ${socket} has-session -t term 2>/dev/null; do sleep 0.2; done\n`,
  );
  chmodSync(typist, 0o755);
  const terminal = {
    work, home, tmux, shell, driver: undefined, session: undefined,
    screen: () => tmux("capture-pane", "-p", "-t", "term"),
    keys: (...keys) => tmux("send-keys", "-t", "term", ...keys),
  };
  terminal.close = async () => {
    const family = [shell, ...descendants(shell)];
    try {
      tmux("kill-server");
    } catch {
      /* the terminal has gone already */
    }
    await stopDriver(terminal.driver);
    await waitFor(() => family.every((p) => !isAlive(p)), "the terminal's processes to end", 30000).catch(() =>
      console.error(`processes still running after the terminal closed: ${describeProcesses(family.filter(isAlive))}`),
    );
    for (const dir of [work, home]) rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  try {
    terminal.driver = await startDriver(env);
    terminal.session = await Session.create(terminal.driver, [], typist);
    terminal.standIn = programPids().find((p) => parentOf(p) === shell);
    terminal.program = programPids().find((p) => parentOf(p) === terminal.standIn);
    assert.ok(terminal.standIn && terminal.program, "bash started the program, which runs beside its stand-in");
    await waitFor(
      () => terminal.session.execute("return document.readyState === 'complete' && !!window.__MORVALE__"),
      "the page to load",
      60000,
    );
  } catch (error) {
    await terminal.close();
    throw error;
  }
  return terminal;
}

/** Starts a run of six one-minute renders into work/out; answers once its first render writes. */
async function startRun(terminal) {
  const out = path.join(terminal.work, "out");
  await startRunWriting(terminal.session, terminal.program, longRunConfig(clips, out));
  return out;
}

// What the shell shows once its job has ended, when the terminal is still there: the job's end by
// the very signal, as for any program it runs. A job ended by Ctrl+C makes bash drop the rest of
// the line (no "ended"), as it does for a program that ends by SIGINT and no other way.
const endings = [
  { name: "Ctrl+C in the terminal", end: (t) => t.keys("C-c"), shows: /^\^C\n^bash-[\d.]+[#$] *$/m, never: /^ended/m },
  { name: "kill (SIGTERM)", end: (t) => process.kill(t.standIn, "SIGTERM"), shows: /ended 143$/m },
  { name: "the terminal closing (SIGHUP)", end: (t) => t.tmux("kill-session", "-t", "term") },
];

for (const { name, end, shows, never } of endings) {
  test(`${name} during a run and a save ends the program as closing its window does`, async () => {
    const terminal = await startInTerminal();
    try {
      const before = overlayFolders();
      const out = await startRun(terminal);
      assert.equal(overlayFolders().length, before.length + 1, "the run has its overlay work folder");
      const family = [terminal.standIn, terminal.program, ...descendants(terminal.program)];
      const file = path.join(terminal.work, "big.vcproj");
      const saved = await handOverSave(terminal.session, file);

      end(terminal);

      await waitFor(() => family.every((p) => !isAlive(p)), "the program and every render to end", 60000);
      assert.deepEqual(readdirSync(out).filter((n) => n.endsWith(".mp4")), [], "no partial output file is left");
      assert.deepEqual(overlayFolders(), before, "the overlay work folder is removed");
      const project = JSON.parse(readFileSync(file, "utf8"));
      assert.equal(project.sections[0].clips.length, saved, "the save handed over is written whole");
      assert.deepEqual(readdirSync(terminal.work).filter((n) => n !== "type-command.sh").sort(), ["big.vcproj", "out"]);
      if (shows) {
        await waitFor(() => shows.test(terminal.screen()), `the terminal to show ${shows}`, 10000).catch((error) => {
          throw new Error(`${error.message}; it shows:\n${terminal.screen()}`);
        });
        if (never) assert.doesNotMatch(terminal.screen(), never);
      }
    } finally {
      await terminal.close();
    }
  });
}

test("Ctrl+Z during a run stops its renders with the program, and fg lets them all go on", async () => {
  const terminal = await startInTerminal();
  try {
    const out = await startRun(terminal);
    const renders = ffmpegsWritingInto(terminal.program, out);
    const stopped = () => [terminal.standIn, terminal.program, ...renders].every((p) => stateOf(p) === "T");

    terminal.keys("C-z");

    await waitFor(stopped, "the program, its stand-in and every render to stop", 30000).catch((error) => {
      throw new Error(`${error.message}: ${describeProcesses([terminal.standIn, terminal.program, ...renders])}`);
    });
    await waitFor(() => /Stopped/.test(terminal.screen()), "the shell to report its job stopped", 10000);

    terminal.keys("fg", "Enter");

    const ticks = renders.map(cpuTicks);
    await waitFor(
      () => [terminal.standIn, terminal.program, ...renders].every((p) => !["T", "t"].includes(stateOf(p))),
      "the program and every render to go on",
      30000,
    ).catch((error) => {
      throw new Error(`${error.message}: ${describeProcesses([terminal.standIn, terminal.program, ...renders])}`);
    });
    await waitFor(() => renders.every((p, i) => cpuTicks(p) > ticks[i]), "every render to work again", 30000);

    // And the job still ends as a job should.
    const family = [terminal.standIn, terminal.program, ...descendants(terminal.program)];
    terminal.keys("C-c");
    await waitFor(() => family.every((p) => !isAlive(p)), "the program and every render to end", 60000);
    assert.deepEqual(readdirSync(out).filter((n) => n.endsWith(".mp4")), [], "no partial output file is left");
  } finally {
    await terminal.close();
  }
});
