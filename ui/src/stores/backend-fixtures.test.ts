// The page's half of the page/back-end contract: a project is built through the real stores, the
// way a user builds it, and what the page then hands to the host is kept as fixture files under
// tests/contract/fixtures/. The C++ contract tests read the same files with the back-end's
// readers and render them for real, so a change on either side that breaks the other fails a
// test. Run `npx vitest run -u src/stores/backend-fixtures.test.ts` after an intended change of
// the page's records, then run the C++ tests.
//
// Placeholders stand for folders only the C++ test knows: @CLIPS@ (the clips, the music and the
// poster) and @OUT@ (the output folder).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fake-bridge";
import { createProjectStore } from "./project-store";
import { useGeneration } from "./use-generation";
import { addLayer, addVariant, patchLayer } from "@/lib/overlay-editor";
import { withAudioField, withMusicPath } from "@/lib/settings";
import { normaliseProjectDocument } from "@/lib/project";
import type { ClipInfo, GenerateConfig, ProjectDocument, TextVariant } from "@/lib/types";

const FIXTURES = "../../../tests/contract/fixtures";
const CLIPS = "@CLIPS@";
const OUT = "@OUT@";

// What get_clip_info answers for each clip; the C++ test makes clips of these sizes.
const probes: Record<string, Pick<ClipInfo, "width" | "height" | "duration_secs">> = {
  "hook-a.mp4": { width: 320, height: 180, duration_secs: 1 },
  "hook b (v2).mov": { width: 240, height: 180, duration_secs: 1 },
  "cta.mp4": { width: 320, height: 180, duration_secs: 1.5 },
};

let bridge: FakeBridge;
let picks: string[][];

beforeEach(() => {
  // Ids carry the time: a fixed clock keeps the fixture stable.
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-01T10:00:00Z"));
  picks = [[`${CLIPS}/hook-a.mp4`, `${CLIPS}/hook b (v2).mov`], [`${CLIPS}/cta.mp4`]];
  bridge = installFakeBridge({
    "plugin:dialog|open": () => picks.shift() ?? null,
    "plugin:dialog|save": () => `${OUT}/Spring Launch.vcproj`,
    get_clip_info: ({ path }: Record<string, unknown>) => {
      const name = String(path).split("/").pop() ?? "";
      return { path, fps: 25, codec: "h264", has_audio: true, ...probes[name] };
    },
    generate_thumbnail: ({ outputPath }: Record<string, unknown>) => outputPath,
    get_thumbnail_dir: "/home/ana/.cache/com.tallowick.morvale/thumbnails",
    generate_combinations: null,
    save_project: null,
  });
});

afterEach(() => {
  removeFakeBridge();
  vi.useRealTimers();
});

/** Two variants made in the overlay editor: a second layer, and edited fields. */
function editedVariants(): TextVariant[] {
  const start = addVariant([]);
  let variants = start.variants;
  const first = variants[0];
  variants = patchLayer(variants, first.id, first.layers[0].id, {
    text: "Big Sale!\nToday only",
    font: "serif",
    box: true,
    color: "#FFD000",
  });
  const added = addLayer(variants, start.selection);
  if (!added) throw new Error("no layer added");
  variants = added.variants;
  ({ variants } = addVariant(variants));
  variants = patchLayer(variants, variants[1].id, variants[1].layers[0].id, {
    text: "Offer «B» — 50 %",
    font: "mono",
    align: "left",
    x: 12.5,
    rotation: -4,
    stroke: true,
    shadow: false,
    opacity: 85,
    tracking: 1.5,
  });
  variants[1] = { ...variants[1], name: "Offer B" };
  return variants;
}

/** The project of the fixtures, built through the store's own operations. */
async function buildProject() {
  const store = createProjectStore();
  store.setProjectName("Spring Launch");
  const hook = store.addSection("Hook");
  const cta = store.addSection("CTA");
  await store.addClipsToSection(hook);
  await store.addClipsToSection(cta);
  const [hookSection, ctaSection] = store.getState().sections;
  store.updateClipVariants(hookSection.clips[0].id, editedVariants());
  store.updateClipTrim(ctaSection.clips[0].id, 0.25, 1.25);
  const sectionVariants = addVariant([]).variants;
  sectionVariants[0] = { ...sectionVariants[0], name: "Shop now" };
  store.updateSectionVariants(cta, sectionVariants);
  store.setSettings((s) => ({
    ...s,
    output_dir: OUT,
    naming_mode: "named",
    scale_mode: "cover",
    thumbnail_path: `${CLIPS}/poster.jpg`,
    audio_settings: withAudioField(withMusicPath(s.audio_settings, `${CLIPS}/music.m4a`), {
      music_behavior: "play_once",
      music_volume: 40,
    }),
  }));
  return store;
}

/** A copy whose objects list their members in byte order of the keys, at every depth. */
function sortedKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortedKeys);
  if (typeof value !== "object" || value === null) return value;
  const entries = Object.entries(value).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  return Object.fromEntries(entries.map(([k, v]) => [k, sortedKeys(v)]));
}

/** The document as the page holds a loaded one: every section and clip with a variant list. */
function withVariantLists(document: ProjectDocument): ProjectDocument {
  return {
    ...document,
    sections: document.sections.map((s) => ({
      ...s,
      text_variants: s.text_variants ?? [],
      clips: s.clips.map((c) => ({ ...c, text_variants: c.text_variants ?? [] })),
    })),
  };
}

function fixture(value: unknown): string {
  return JSON.stringify(value, null, 2) + "\n";
}

describe("what the page hands to the back-end", () => {
  it("sends generate_combinations the config of the project, as kept in the fixture", async () => {
    const store = await buildProject();
    const { sections, settings, combinationCount } = store.getState();
    expect(combinationCount).toBe(3);

    const { result } = renderHook(() => useGeneration());
    await act(() => result.current.generate(sections, settings));
    const [args] = bridge.callsOf("generate_combinations");
    const config = args.config as GenerateConfig;
    expect(config.naming_pattern).toBe("{sections}.mp4");
    expect(config.sections.map((s) => s.clips.length)).toEqual([2, 1]);
    await expect(fixture(args)).toMatchFileSnapshot(`${FIXTURES}/generate_combinations.args.json`);

    // The names the page plans for the manifest, which the run's own names must equal.
    const planned = result.current.buildPreGenerationRecords(sections, settings);
    await expect(fixture(planned)).toMatchFileSnapshot(`${FIXTURES}/planned_records.json`);
  });

  it("saves a document that loads back into the same project", async () => {
    const store = await buildProject();
    await waitFor(() => expect(bridge.callsOf("generate_thumbnail")).toHaveLength(3));
    expect(await store.saveProject()).toBe("saved");
    const [args] = bridge.callsOf("save_project");
    await expect(fixture(args)).toMatchFileSnapshot(`${FIXTURES}/save_project.args.json`);

    // load_project answers the stored object with its members sorted by key (the C++ contract
    // test shows that of this fixture); the wire carries it as JSON text.
    const document = args.project as ProjectDocument;
    const answer = JSON.parse(JSON.stringify(sortedKeys(document)));
    const loaded = normaliseProjectDocument(answer);
    expect(loaded).toEqual({ ok: true, project: withVariantLists(document) });
    expect(loaded.ok && loaded.project.sections.flatMap((s) => s.clips.map((c) => c.thumbnail))).toEqual(
      document.sections.flatMap((s) => s.clips.map((c) => c.thumbnail)),
    );
  });
});
