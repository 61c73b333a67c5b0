import type { Section } from "./types";

/** Renders one section contributes: every clip variant of every clip, times its own variants. */
export function countSectionRenders(section: Pick<Section, "clips" | "text_variants">): number {
  const clipPicks = section.clips.reduce(
    (sum, clip) => sum + Math.max(1, clip.text_variants?.length ?? 0),
    0,
  );
  return clipPicks * Math.max(1, section.text_variants?.length ?? 0);
}

/** Files a run makes: 0 without sections or with an empty section, else the product. */
export function countCombinations(sections: readonly Pick<Section, "clips" | "text_variants">[]): number {
  if (sections.length === 0 || sections.some((s) => s.clips.length === 0)) return 0;
  return sections.reduce((product, s) => product * countSectionRenders(s), 1);
}

/**
 * The most combinations one run makes; the back-end refuses a larger one. The page neither
 * offers Generate above it nor lists the combinations for a planned manifest.
 */
export const MAX_RUN_COMBINATIONS = 100_000;

export function exceedsRunLimit(combinationCount: number): boolean {
  return combinationCount > MAX_RUN_COMBINATIONS;
}
