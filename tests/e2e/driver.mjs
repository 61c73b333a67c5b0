// A small WebDriver client over fetch, and the helpers the end-to-end tests share.
import { execFile, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export const BIN = process.env.MORVALE_BIN;
export const SHOTS = process.env.MORVALE_SCREENSHOTS ?? "build/e2e-screenshots";

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

/**
 * A home folder of the test file's own (with the XDG folders inside it), so what one file stores
 * or installs there (onboarding flags, dismissals, fonts) reaches no other. Answers {home, env}.
 */
export function privateHome(extraEnv = {}) {
  const home = mkdtempSync(path.join(tmpdir(), "morvale-e2e-home-"));
  const env = { ...process.env, HOME: home, ...extraEnv };
  for (const [name, sub] of [["XDG_DATA_HOME", ".local/share"], ["XDG_CACHE_HOME", ".cache"], ["XDG_CONFIG_HOME", ".config"]]) {
    env[name] = path.join(home, sub);
    mkdirSync(env[name], { recursive: true });
  }
  return { home, env };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Starts WebKitWebDriver on a free port and answers {url, process}. The programs it starts get
 * env as their environment.
 */
export async function startDriver(env = process.env) {
  const port = await freePort();
  const child = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: ["ignore", "inherit", "inherit"], env });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i++) {
    try {
      const r = await fetch(`${url}/status`);
      if (r.ok) return { url, process: child };
    } catch {
      /* not listening yet */
    }
    await sleep(50);
  }
  child.kill();
  throw new Error("WebKitWebDriver did not start");
}

export async function stopDriver(driver) {
  if (!driver || driver.process.exitCode !== null) return;
  const ended = new Promise((r) => driver.process.once("exit", r));
  driver.process.kill("SIGTERM");
  await ended;
}

async function request(method, url, body) {
  const r = await fetch(url, {
    method,
    headers: body ? { "content-type": "application/json" } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = await r.json();
  if (!r.ok) throw new Error(`${method} ${url}: ${r.status} ${JSON.stringify(json.value)}`);
  return json.value;
}

export class Session {
  /** binary is what the driver starts in the program's place (a script that starts it). */
  static async create(driver, args = [], binary = BIN) {
    const value = await request("POST", `${driver.url}/session`, {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] } },
      },
    });
    const session = new Session(driver, value.sessionId);
    // A script that waits for the page (a screenshot waits for two painted frames) may wait long
    // on a loaded machine; the limit only bounds a hang.
    await session.post("/timeouts", { script: 120000 });
    return session;
  }

  constructor(driver, id) {
    this.base = `${driver.url}/session/${id}`;
  }

  get(p) {
    return request("GET", this.base + p);
  }

  post(p, body = {}) {
    return request("POST", this.base + p, body);
  }

  /** Runs an async script in the page; the last argument of the script is its callback. */
  executeAsync(script, args = []) {
    return this.post("/execute/async", { script, args });
  }

  execute(script, args = []) {
    return this.post("/execute/sync", { script, args });
  }

  async screenshot(name) {
    // What the DOM holds now, painted: the web fonts loaded and two frames drawn since.
    await this.executeAsync(
      "const done = arguments[arguments.length - 1];" +
        "document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));",
    );
    // Taken from the X server, as the user sees the window: WebKitWebDriver's own screenshot
    // never answers once the window has been resized while the view draws without compositing
    // (as it does on a machine without a GPU).
    return grabWindow("^Morvale$", path.join(SHOTS, `${name}.png`));
  }

  /** Lets go of every key and button still held by earlier actions. */
  releaseActions() {
    return request("DELETE", `${this.base}/actions`);
  }

  delete() {
    return request("DELETE", this.base);
  }
}

/** A picture of the first shown window whose name matches title, kept in file. */
export async function grabWindow(title, file) {
  const [window] = (await run("xdotool", ["search", "--onlyvisible", "--name", title])).stdout.trim().split("\n");
  const shell = (await run("xdotool", ["getwindowgeometry", "--shell", window])).stdout;
  const value = (key) => Number(new RegExp(`^${key}=(-?\\d+)$`, "m").exec(shell)[1]);
  const [x, y] = [Math.max(0, value("X")), Math.max(0, value("Y"))];
  await run("ffmpeg", [
    "-v", "error", "-y", "-f", "x11grab", "-video_size", `${value("WIDTH")}x${value("HEIGHT")}`,
    "-i", `${process.env.DISPLAY}+${x},${y}`, "-frames:v", "1", file,
  ]);
  return file;
}

/**
 * Polls until fn answers a truthy value. The default bounds a hang only: without a GPU the web
 * view's frames can stop for well over ten seconds on a loaded machine, and until they come
 * again a dialog that has opened is still at the first, transparent step of its animation, so
 * neither shown nor clickable.
 */
export async function waitFor(fn, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** The fields of a process's stat line from its state on (field 3), or null when it has gone. */
function statFields(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  } catch {
    return null;
  }
}

export function parentOf(pid) {
  return Number(statFields(pid)?.[1] ?? -1);
}

/** A process's state letter ("R", "S", "Z", ...), or null when it has gone. */
export function stateOf(pid) {
  return statFields(pid)?.[0] ?? null;
}

/** A process's niceness, or null when it has gone. */
export function niceOf(pid) {
  const field = statFields(pid)?.[16];
  return field === undefined ? null : Number(field);
}

/** The processor time a process has used so far, in clock ticks; null when it has gone. */
export function cpuTicks(pid) {
  const fields = statFields(pid);
  return fields ? Number(fields[11]) + Number(fields[12]) : null;
}

export function isAlive(pid) {
  const state = stateOf(pid);
  return state !== null && state !== "Z";
}

/** A process's arguments, its program first; none when it has gone. */
export function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
  } catch {
    return [];
  }
}

/** Each process as "pid (state) arguments", for a failure message. */
export function describeProcesses(pids) {
  return pids
    .map((pid) => {
      const state = stateOf(pid);
      return state === null ? `${pid} (gone)` : `${pid} (${state}) ${commandLine(pid).join(" ").trim()}`;
    })
    .join("; ");
}

function allPids() {
  return readdirSync("/proc").filter((n) => /^\d+$/.test(n)).map(Number);
}

/** Every process below pid (children, grandchildren, ...). */
export function descendants(pid) {
  const pids = allPids();
  const found = [];
  let frontier = [pid];
  while (frontier.length) {
    const next = pids.filter((p) => frontier.includes(parentOf(p)));
    found.push(...next);
    frontier = next;
  }
  return found;
}

/** The running program's pid: the process whose executable is BIN. */
export function programPids() {
  return allPids().filter((p) => commandLine(p)[0] === BIN && isAlive(p));
}

/** The files a process holds open, as the system names them (empty once it has gone). */
function openFiles(pid) {
  try {
    return readdirSync(`/proc/${pid}/fd`).map((fd) => {
      try {
        return readlinkSync(`/proc/${pid}/fd/${fd}`);
      } catch {
        return "";
      }
    });
  } catch {
    return [];
  }
}

/**
 * The ffmpeg processes below pid whose arguments name a path inside dir, or that hold a file
 * inside dir open (a render writes the scratch file it was handed as /dev/fd/3).
 */
export function ffmpegsWritingInto(pid, dir) {
  const inside = (name) => name.startsWith(dir + "/") || name === dir;
  return descendants(pid).filter((p) => {
    const argv = commandLine(p);
    return (argv[0] ?? "").endsWith("ffmpeg") && (argv.some((a) => a.startsWith(dir)) || openFiles(p).some(inside));
  });
}
