// Planning of a generation run on the page side: the combinations a run will
// render, the names the planned manifest gives them, and the GenerateConfig
// the back-end receives. The back-end names the real output files itself; the
// planned names only feed the manifest exported before a run.
import type {
  Clip,
  CombinationRecord,
  GenerateConfig,
  ProjectSettings,
  Section,
  SectionClipPair,
  TextVariant,
} from "./types";
import { formatCount, plural } from "./format";
import { countCombinations, exceedsRunLimit } from "./combinations";

/** One section's pick inside a combination. */
export interface Pick {
  clipIndex: number;
  clipVariantIndex: number | null;
  sectionVariantIndex: number | null;
}

/** One pick per section, in section order. */
export type Combination = Pick[];

export interface ResolvedPick {
  clip: Clip;
  clipVariant: TextVariant | null;
  sectionVariant: TextVariant | null;
}

export function resolvePick(pick: Pick, section: Section): ResolvedPick {
  const clip = section.clips[pick.clipIndex];
  const clipVariants = clip.text_variants ?? [];
  const sectionVariants = section.text_variants ?? [];
  return {
    clip,
    clipVariant: pick.clipVariantIndex === null ? null : (clipVariants[pick.clipVariantIndex] ?? null),
    sectionVariant:
      pick.sectionVariantIndex === null ? null : (sectionVariants[pick.sectionVariantIndex] ?? null),
  };
}

/** Indices 0..n-1, or a single "none" when the list is empty. */
function variantChoices(variants: TextVariant[] | undefined): (number | null)[] {
  const n = variants?.length ?? 0;
  return n === 0 ? [null] : Array.from({ length: n }, (_, i) => i);
}

/** Every pick of one section: section variant outermost, clip variant innermost. */
export function sectionChoices(section: Section): Pick[] {
  const picks: Pick[] = [];
  for (const sectionVariantIndex of variantChoices(section.text_variants)) {
    section.clips.forEach((clip, clipIndex) => {
      for (const clipVariantIndex of variantChoices(clip.text_variants)) {
        picks.push({ clipIndex, clipVariantIndex, sectionVariantIndex });
      }
    });
  }
  return picks;
}

/** The cartesian product of the sections' choices; the last section varies fastest. */
export function enumerateCombinations(sections: Section[]): Combination[] {
  let combos: Combination[] = [[]];
  for (const section of sections) {
    const choices = sectionChoices(section);
    if (choices.length === 0) return [];
    const next: Combination[] = [];
    for (const combo of combos) {
      for (const choice of choices) next.push([...combo, choice]);
    }
    combos = next;
  }
  return sections.length === 0 ? [] : combos;
}

/** Keeps ASCII letters, digits, "_" and "-"; an empty result becomes "Variant". */
export function sanitizeVariantName(name: string): string {
  const kept = name.replace(/[^A-Za-z0-9_-]/g, "");
  return kept === "" ? "Variant" : kept;
}

/** The display name without its last extension (a final "." and at least one non-dot). */
function stem(displayName: string): string {
  return displayName.replace(/\.[^.]+$/, "");
}

// String.replace with a string replacement would interpret "$&" and friends
// inside user-typed names; a function replacement inserts the text verbatim.
function replaceFirst(text: string, token: string, value: string): string {
  return text.replace(token, () => value);
}

export function expandNamingPattern(
  pattern: string,
  combination: Combination,
  index: number,
  sections: Section[],
): string {
  let name = pattern;
  const picks = combination.map((pick, s) => ({ section: sections[s], ...resolvePick(pick, sections[s]) }));
  if (name.includes("{index}")) {
    name = replaceFirst(name, "{index}", String(index + 1).padStart(4, "0"));
  }
  if (name.includes("{sections}")) {
    const parts = picks.map(({ section, clip, clipVariant, sectionVariant }) => {
      let part = `${section.name}-${stem(clip.display_name)}`;
      if (clipVariant) part += `-${sanitizeVariantName(clipVariant.name)}`;
      if (sectionVariant) part += `-${sanitizeVariantName(sectionVariant.name)}`;
      return part;
    });
    name = replaceFirst(name, "{sections}", parts.join("_"));
  }
  if (name.includes("{variant}")) {
    const names: string[] = [];
    for (const { clipVariant, sectionVariant } of picks) {
      if (clipVariant) names.push(sanitizeVariantName(clipVariant.name));
      if (sectionVariant) names.push(sanitizeVariantName(sectionVariant.name));
    }
    name = replaceFirst(name, "{variant}", names.length > 0 ? names.join("_") : "raw");
  }
  if (!RENDER_CONTAINER.test(name)) name += ".mp4";
  return name;
}

/** A last name component ending in the extension of a container the render writes. */
const RENDER_CONTAINER = /\.(mp4|m4v|mov|mkv|avi)$/i;

/** The naming pattern a run uses: "named" mode ignores the template. */
export function effectiveNamingPattern(settings: ProjectSettings): string {
  return settings.naming_mode === "named" ? "{sections}.mp4" : settings.naming_pattern;
}

/**
 * The records a run of the current project would produce, for the planned manifest; none for a
 * project above the run's limit, which no run makes (and whose list would not fit in memory).
 */
export function buildPreGenerationRecords(
  sections: Section[],
  settings: ProjectSettings,
): CombinationRecord[] {
  if (exceedsRunLimit(countCombinations(sections))) return [];
  const pattern = effectiveNamingPattern(settings);
  return enumerateCombinations(sections).map((combination, i) => {
    const filename = expandNamingPattern(pattern, combination, i, sections);
    const pairs: SectionClipPair[] = combination.map((pick, s) => {
      const { clip, clipVariant, sectionVariant } = resolvePick(pick, sections[s]);
      return {
        section_name: sections[s].name,
        clip_display_name: clip.display_name,
        clip_path: clip.path,
        variant_name: clipVariant ? clipVariant.name : null,
        section_variant_name: sectionVariant ? sectionVariant.name : null,
      };
    });
    return {
      filename,
      filepath: settings.output_dir ? `${settings.output_dir}/${filename}` : filename,
      sections: pairs,
      total_duration_sec: null,
      generated_at: null,
    };
  });
}

/** The argument of generate_combinations: page-only clip fields stay behind. */
export function buildGenerateConfig(sections: Section[], settings: ProjectSettings): GenerateConfig {
  return {
    sections: sections.map((section) => ({
      id: section.id,
      name: section.name,
      clips: section.clips.map((clip) => ({
        path: clip.path,
        display_name: clip.display_name,
        ...(typeof clip.trim_start_secs === "number" ? { trim_start_secs: clip.trim_start_secs } : {}),
        ...(typeof clip.trim_end_secs === "number" ? { trim_end_secs: clip.trim_end_secs } : {}),
        text_variants: clip.text_variants ?? [],
      })),
      text_variants: section.text_variants ?? [],
    })),
    output_dir: settings.output_dir,
    naming_pattern: effectiveNamingPattern(settings),
    target_width: settings.target_width,
    target_height: settings.target_height,
    scale_mode: settings.scale_mode,
    thumbnail_path: settings.thumbnail_path,
    audio_settings: settings.audio_settings,
  };
}

/** Generate is offered for a project within the run's limit whose template gives unique names. */
export function canGenerate(combinationCount: number, settings: ProjectSettings): boolean {
  if (combinationCount <= 0 || exceedsRunLimit(combinationCount)) return false;
  return settings.naming_mode === "named" || settings.naming_pattern.includes("{index}");
}

/** The question asked before a run replaces files: "3 files in /home/u/Camera will be replaced". */
export function replaceQuestionText(count: number, folder: string): string {
  return `${formatCount(count)} file${plural(count)} in ${folder} will be replaced`;
}
