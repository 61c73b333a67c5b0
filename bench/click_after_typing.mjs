// How long a real click waits behind the keys typed just before it, in the real window with the
// Settings dialog open: for a plain click, a click right after lowercase keys, right after
// capitals (each with its Shift) and right after a Ctrl+A chord, the time from the click leaving
// xdotool until the page's mousedown. Keys go into the naming pattern, the click lands on the
// Width field. Prints p50, p95 and the worst of each, over 20 clicks (or the count given), and
// beside it the part of the wait after the page was done with the last key (its keyup).
//
// Run: bash tests/e2e/desktop.sh node bench/click_after_typing.mjs [clicks]
import { loadavg } from "node:os";

import { waitFor } from "../tests/e2e/driver.mjs";
import { clickAt, focusProgramWindow, openProgram, typeKeys } from "../tests/e2e/ui.mjs";
import { percentile } from "./heartbeat.mjs";

const CLICKS = Number(process.argv[2] ?? 20);
const KINDS = [
  { name: "plain click", keys: null },
  { name: "after lowercase keys", keys: "spring" },
  { name: "after capitals", keys: "SPRING" },
  { name: "after ctrl+a", keys: "ctrl+a" },
];

// In the page: the wall-clock time of each trusted mousedown, comparable with Date.now().
const WATCH = `
  window.__downs = [];
  window.__lastKey = 0;
  const now = () => performance.timeOrigin + performance.now();
  window.addEventListener("mousedown", (e) => {
    if (e.isTrusted) window.__downs.push({ at: now(), lastKey: window.__lastKey });
  }, true);
  // After the page's own handlers of the key: when the page was done with it.
  window.addEventListener("keyup", (e) => { if (e.isTrusted) window.__lastKey = now(); });
`;

async function measure(session, window, naming, width, keys) {
  const samples = [];
  for (let i = 0; i < CLICKS; i++) {
    // The keys go to the naming pattern; the driver's own click is not an X event.
    await session.post(`/element/${naming}/click`);
    const before = await session.execute("return window.__downs.length");
    if (keys) await typeKeys(keys, 0);
    const sent = Date.now();
    await clickAt(window, width);
    const downs = await waitFor(async () => {
      const all = await session.execute("return window.__downs");
      return all.length > before ? all : null;
    }, "the click in the page");
    const { at, lastKey } = downs[before];
    samples.push({ wait: at - sent, afterKeys: keys ? at - Math.max(lastKey, sent) : at - sent });
    // The page settles before the next round.
    await new Promise((r) => setTimeout(r, 150));
  }
  const sorted = (key) => samples.map((s) => s[key]).sort((a, b) => a - b);
  return { wait: sorted("wait"), afterKeys: sorted("afterKeys") };
}

async function main() {
  const program = await openProgram("bench", { watch: false });
  try {
    const { session, page } = program;
    await page.click("Settings");
    const naming = await page.waitForElement("//input[@aria-label='Naming pattern']");
    await page.waitForElement("//input[@aria-label='Width']");
    // The dialog's body scrolls: the field is brought into the window first.
    await session.execute("document.querySelector(\"input[aria-label='Width']\").scrollIntoView({ block: 'center' })");
    const width = await page.centreOf("//input[@aria-label='Width']");
    await session.execute(WATCH);
    const window = await focusProgramWindow();
    const ms = (v) => `${v.toFixed(0).padStart(4)} ms`;
    const lines = [];
    for (const kind of KINDS) {
      const { wait, afterKeys } = await measure(session, window, naming, width, kind.keys);
      const line = (s) => `p50 ${ms(percentile(s, 50))}  p95 ${ms(percentile(s, 95))}  worst ${ms(s.at(-1))}`;
      lines.push(`  ${kind.name.padEnd(22)} ${line(wait)}   after the last key: ${line(afterKeys)}`);
    }
    console.log(`click to mousedown in the page, ${CLICKS} clicks each (load average ${loadavg()[0].toFixed(1)}):`);
    for (const line of lines) console.log(line);
  } finally {
    await program.stop();
  }
}

await main();
