// The project document (".vcproj"): its defaults, the thumbnail location, and how a loaded
// document is turned back into page state. The back-end stores the document without reading
// it, so everything about its shape is decided here.
import { newClipId, newSectionId } from "./ids";
import type { Clip, DialogFilter, ProjectDocument, ProjectSettings, Section } from "./types";

export const DEFAULT_PROJECT_NAME = "Untitled Project";

export const DEFAULT_SETTINGS: Readonly<ProjectSettings> = Object.freeze({
  output_dir: "",
  naming_pattern: "ad_{index}.mp4",
  naming_mode: "template",
  target_width: 1920,
  target_height: 1080,
  scale_mode: "fit",
  thumbnail_path: null,
  audio_settings: null,
});

// Every id the page makes ("clip_{ms}_{n}", "demo_clip_{ms}_{n}") is of this form.
const PLAIN_ID = /^[A-Za-z0-9_-]{1,128}$/;

/** FNV-1a (64 bits) of the text's UTF-8 bytes, as 16 hexadecimal digits. */
function fnv1a64(text: string): string {
  let hash = 0xcbf29ce484222325n;
  for (const byte of new TextEncoder().encode(text)) {
    hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return hash.toString(16).padStart(16, "0");
}

/**
 * The file name of a clip's thumbnail: the id and ".jpg" when the id is 1 to 128 letters,
 * digits, "_" or "-" (so the page's own ids keep their names and their thumbnails are found
 * again); any other id, such as one a project file brings with "/" or "..", becomes "id.", the
 * FNV-1a hash of the id and ".jpg". That names no other folder, and no id kept as it is looks
 * like it, as those hold no ".".
 */
export function thumbnailFileName(clipId: string): string {
  return PLAIN_ID.test(clipId) ? `${clipId}.jpg` : `id.${fnv1a64(clipId)}.jpg`;
}

/** A clip's thumbnail in the user's thumbnail folder (which the back-end names). */
export function thumbnailPathFor(folder: string, clipId: string): string {
  return `${folder.replace(/\/+$/, "")}/${thumbnailFileName(clipId)}`;
}

/** True when the path lies directly or deeper inside the folder (compared as text). */
export function isInFolder(path: string, folder: string): boolean {
  const base = folder.replace(/\/+$/, "");
  return base !== "" && path.startsWith(`${base}/`) && !path.split("/").includes("..");
}

export const VIDEO_FILTER: DialogFilter = {
  name: "Video",
  extensions: ["mp4", "mov", "avi", "mkv", "webm", "m4v"],
};

export const PROJECT_FILTER: DialogFilter = { name: "Morvale Project", extensions: ["vcproj"] };

/** The last path component, split at either separator; the whole path when that is empty. */
export function displayNameFor(path: string): string {
  const last = path.split(/[\\/]/).pop() ?? "";
  return last === "" ? path : last;
}

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isCount(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0;
}

/**
 * The stored settings with every field the page relies on: a field that is missing or of the
 * wrong kind takes its default, so an old or hand-edited file still opens. Unknown fields stay.
 */
export function completeSettings(stored: unknown): ProjectSettings {
  const s = isObject(stored) ? stored : {};
  const d = DEFAULT_SETTINGS;
  return {
    ...s,
    output_dir: typeof s.output_dir === "string" ? s.output_dir : d.output_dir,
    naming_pattern: typeof s.naming_pattern === "string" ? s.naming_pattern : d.naming_pattern,
    naming_mode: s.naming_mode === "template" || s.naming_mode === "named" ? s.naming_mode : d.naming_mode,
    target_width: isCount(s.target_width) ? s.target_width : d.target_width,
    target_height: isCount(s.target_height) ? s.target_height : d.target_height,
    scale_mode: s.scale_mode === "fit" || s.scale_mode === "cover" ? s.scale_mode : d.scale_mode,
    thumbnail_path: typeof s.thumbnail_path === "string" ? s.thumbnail_path : null,
    audio_settings: isObject(s.audio_settings)
      ? (s.audio_settings as unknown as ProjectSettings["audio_settings"])
      : null,
  };
}

export type NormaliseResult = { ok: true; project: ProjectDocument } | { ok: false; error: string };

function damaged(detail: string): NormaliseResult {
  return { ok: false, error: `The project file is damaged: ${detail}` };
}

/**
 * Turns a loaded document into page state: fresh ids where they are missing, empty or repeated,
 * empty variant lists where they are missing, completed settings. A document whose lists are
 * not lists is refused whole, so a damaged file never replaces the open project.
 */
export function normaliseProjectDocument(doc: unknown): NormaliseResult {
  if (!isObject(doc)) return { ok: false, error: "Project file is not a JSON object" };
  const rawSections = doc.sections ?? [];
  if (!Array.isArray(rawSections)) return damaged("its sections are not a list.");

  const seen = new Set<string>();
  const freshId = (id: unknown, make: () => string): string => {
    const usable = typeof id === "string" && id !== "" && !seen.has(id) ? id : make();
    seen.add(usable);
    return usable;
  };

  const sections: Section[] = [];
  for (const [i, raw] of rawSections.entries()) {
    if (!isObject(raw)) return damaged(`section ${i + 1} is not an object.`);
    const name = typeof raw.name === "string" ? raw.name : `Section ${i + 1}`;
    const rawClips = raw.clips ?? [];
    if (!Array.isArray(rawClips)) return damaged(`the clips of section "${name}" are not a list.`);
    const variants = raw.text_variants ?? [];
    if (!Array.isArray(variants)) return damaged(`the text variants of section "${name}" are not a list.`);
    const id = freshId(raw.id, newSectionId);

    const clips: Clip[] = [];
    for (const [j, rawClip] of rawClips.entries()) {
      if (!isObject(rawClip) || typeof rawClip.path !== "string") {
        return damaged(`clip ${j + 1} of section "${name}" has no file path.`);
      }
      const clipVariants = rawClip.text_variants ?? [];
      if (!Array.isArray(clipVariants)) {
        return damaged(`the text variants of clip ${j + 1} of section "${name}" are not a list.`);
      }
      clips.push({
        ...(rawClip as unknown as Clip),
        id: freshId(rawClip.id, newClipId),
        display_name:
          typeof rawClip.display_name === "string" ? rawClip.display_name : displayNameFor(rawClip.path),
        text_variants: clipVariants,
      });
    }
    sections.push({ ...(raw as unknown as Section), id, name, clips, text_variants: variants });
  }

  return {
    ok: true,
    project: {
      name: typeof doc.name === "string" ? doc.name : DEFAULT_PROJECT_NAME,
      sections,
      settings: completeSettings(doc.settings),
    },
  };
}

/** A patch value of undefined removes that field: the document leaves out what has no value. */
export function patchClip(clip: Clip, patch: Partial<Clip>): Clip {
  const next: Record<string, unknown> = { ...clip };
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  return next as unknown as Clip;
}

/** The sections with the clip of that id patched, wherever it is; the same list when absent. */
export function updateClipIn(sections: Section[], clipId: string, patch: Partial<Clip>): Section[] {
  return updateClipsIn(sections, new Map([[clipId, patch]]));
}

/**
 * The sections with each clip that `patches` holds an entry for patched, wherever it is, in one
 * pass: a section without such a clip stays the same object, and so does the list when none is
 * found.
 */
export function updateClipsIn(sections: Section[], patches: ReadonlyMap<string, Partial<Clip>>): Section[] {
  let changed = false;
  const next = sections.map((section) => {
    if (!section.clips.some((c) => patches.has(c.id))) return section;
    changed = true;
    return { ...section, clips: section.clips.map((c) => { const patch = patches.get(c.id); return patch ? patchClip(c, patch) : c; }) };
  });
  return changed ? next : sections;
}
