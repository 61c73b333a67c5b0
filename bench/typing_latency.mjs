// Key-to-paint latency of the overlay editor's Text field in the real window, with the demo
// project on the board: one real key event at a time from the X server, and for each the time
// from its keydown in the page until the frame that shows the new text in the field has been
// painted (the stage follows at its own pace while keys come this fast). Prints p50, p95 and
// the worst of 200 keys (or the count given as argument).
//
// Run: bash tests/e2e/desktop.sh node bench/typing_latency.mjs [keys]
import { loadavg } from "node:os";

import { focusProgramWindow, openProgram, typeKeys } from "../tests/e2e/ui.mjs";
import { percentile } from "./heartbeat.mjs";

const KEYS = Number(process.argv[2] ?? 200);
const TEXT = "the quick brown fox jumps over the lazy dog while the ad renders ";

// In the page: the keydown starts a sample; the animation frame after the input, the first that
// shows the field's new text, ends it after that frame's paint (a message posted from the frame
// callback is handled once the frame is out).
const MEASURE = `
  const lat = (window.__lat = { samples: [], script: [], start: null });
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    lat.samples.push(performance.now() - lat.start);
    lat.start = null;
  };
  window.addEventListener("keydown", (e) => { if (e.isTrusted) lat.start = performance.now(); }, true);
  window.addEventListener("input", () => requestAnimationFrame(() => channel.port2.postMessage(0)), true);
  // After the page's own handlers of the same event: the script's share of the sample.
  window.addEventListener("input", () => lat.script.push(performance.now() - lat.start));
`;

async function main() {
  const program = await openProgram("bench", { watch: false });
  try {
    const { session, page } = program;
    await page.click("Try the demo project");
    await page.waitForText(/8\s+combinations ready/, 60000);
    const overlays = await page.waitForElement(
      "(//*[@data-testid='clip-card'])[1]//button[starts-with(@title, 'Text overlays')]",
    );
    await session.post(`/element/${overlays}/click`);
    await page.click("Add Text Variant");
    const field = await page.waitForElement("//textarea[@aria-label='Layer text']");
    await session.post(`/element/${field}/click`);
    await session.execute(MEASURE);
    await focusProgramWindow();
    await typeKeys("ctrl+a");

    for (let i = 0; i < KEYS; i++) {
      await typeKeys(TEXT[i % TEXT.length], 0);
      await session.executeAsync(
        "const [n, done] = arguments;" +
          "const wait = () => (window.__lat.samples.length >= n ? done() : setTimeout(wait, 2));" +
          "wait();",
        [i + 1],
      );
    }
    const { samples, script } = await session.execute("return window.__lat");
    const ms = (v) => `${v.toFixed(1)} ms`;
    const line = (values) => {
      const sorted = [...values].sort((a, b) => a - b);
      return `p50 ${ms(percentile(sorted, 50))}  p95 ${ms(percentile(sorted, 95))}  worst ${ms(sorted.at(-1))}`;
    };
    console.log(`over ${samples.length} keys in the real window (load average ${loadavg()[0].toFixed(1)}):`);
    console.log(`  key to painted text     ${line(samples)}`);
    console.log(`  of which page script    ${line(script)}`);
  } finally {
    await program.stop();
  }
}

await main();
