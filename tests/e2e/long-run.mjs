// Long work started straight through the bridge, for the tests that end the program while it runs
// (closing the window, the terminal's keys): a run of long renders (its configuration, its start,
// and the overlay work folders it leaves in the temporary folder) and a large save.
import { existsSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";

import { ffmpegsWritingInto, waitFor } from "./driver.mjs";

const layer = {
  id: "l1", text: "Limited offer", font: "grotesk", weight: 700, align: "center", size: 64, x: 50, y: 80,
  rotation: 0, color: "#ffffff", opacity: 100, tracking: 0, shadow: true, stroke: false, box: false,
};

/** The overlay work folders of runs in the temporary folder. */
export function overlayFolders() {
  return readdirSync(tmpdir()).filter((n) => n.startsWith("morvale_overlays_"));
}

/** Every clip in a Hook with one text variant, the first two again in a CTA, at 1080p into out. */
export function longRunConfig(clips, out) {
  return {
    sections: [
      {
        id: "s1", name: "Hook",
        clips: clips.map((p, i) => ({ path: p, display_name: `clip${i}` })),
        text_variants: [{ id: "v1", name: "Offer", layers: [layer] }],
      },
      { id: "s2", name: "CTA", clips: clips.slice(0, 2).map((p, i) => ({ path: p, display_name: `cta${i}` })) },
    ],
    output_dir: out, naming_pattern: "ad_{index}.mp4", target_width: 1920, target_height: 1080, scale_mode: "fit",
  };
}

/**
 * Starts the run of config in the program pid and answers once a render of it writes a partial
 * file into its output folder (the run's own answer would come only when it ends).
 */
export async function startRunWriting(session, pid, config) {
  await session.executeAsync(
    "const [config, done] = arguments;" +
      "window.__MORVALE__.invoke('generate_combinations', { config }).catch(() => {});" +
      "done(true);",
    [config],
  );
  const out = config.output_dir;
  await waitFor(() => ffmpegsWritingInto(pid, out).length > 0, "a render to start", 30000);
  await waitFor(() => existsSync(out) && readdirSync(out).some((n) => n.endsWith(".mp4")), "a partial output file", 30000);
}

/**
 * Hands the program a save of some 40 MB into file, which takes a moment to write, and answers
 * once the program has it (the next call's answer comes after it) with the number of clips saved.
 */
export function handOverSave(session, file) {
  return session.executeAsync(
    "const [file, done] = arguments;" +
      "const clip = (i) => ({ id: `clip_${i}`, path: `/videos/${'x'.repeat(200)}/${i}.mp4`, display_name: `${i}.mp4` });" +
      "const project = { name: 'big', settings: {}, sections: [{ id: 's1', name: 'Hook', clips: Array.from({ length: 120000 }, (_, i) => clip(i)) }] };" +
      "window.__MORVALE__.invoke('save_project', { path: file, project }).catch(() => {});" +
      "window.__MORVALE__.invoke('get_temp_output_dir', {}).then(() => done(project.sections[0].clips.length));",
    [file],
  );
}
