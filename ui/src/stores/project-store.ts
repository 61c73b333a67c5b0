// The open project: name, sections with their clips, and settings, with every operation that
// changes them. State lives outside React so that slow steps (dialogs, probes, thumbnails)
// always apply their result to the state as it is when they finish, never to a stale copy.
import { dialog, errorText, fs, invoke } from "@/platform";
import { clipsByRow } from "@/lib/board";
import { countCombinations } from "@/lib/combinations";
import { newClipId, newSectionId } from "@/lib/ids";
import {
  DEFAULT_PROJECT_NAME,
  DEFAULT_SETTINGS,
  PROJECT_FILTER,
  VIDEO_FILTER,
  displayNameFor,
  isInFolder,
  normaliseProjectDocument,
  updateClipIn,
  updateClipsIn,
} from "@/lib/project";
import type { TaskQueue } from "@/lib/task-queue";
import type { Clip, ProjectDocument, ProjectSettings, Section, TextVariant } from "@/lib/types";
import { isFileMissing } from "@/services/local-files";
import { mediaQueue } from "./media-queue";
import { makeThumbnail, thumbnailFolder } from "./thumbnails";

/** A save or load that failed, kept until the user has read it. */
export interface ProjectFileError {
  title: string;
  message: string;
}

export interface ProjectState {
  projectName: string;
  sections: Section[];
  settings: ProjectSettings;
  combinationCount: number;
  fileError: ProjectFileError | null;
}

export type SaveOutcome = "saved" | "cancelled" | "failed";
export type LoadOutcome = "loaded" | "cancelled" | "failed";

export const SAVE_FAILED_TITLE = "The project was not saved";
export const LOAD_FAILED_TITLE = "The project could not be opened";

export interface ProjectStoreOptions {
  /** Where the probes and thumbnails of clips wait for their turn (the page's one media queue). */
  queue?: TaskQueue;
}

/** The sections as a project file holds them: without what the page only found out. */
function withoutPageState(sections: Section[]): Section[] {
  if (!sections.some((s) => s.clips.some((c) => c.missing !== undefined))) return sections;
  return sections.map((s) => ({ ...s, clips: s.clips.map(({ missing: _missing, ...clip }) => clip) }));
}

export function createProjectStore({ queue = mediaQueue }: ProjectStoreOptions = {}) {
  let state: ProjectState = {
    projectName: DEFAULT_PROJECT_NAME,
    sections: [],
    settings: { ...DEFAULT_SETTINGS },
    combinationCount: 0,
    fileError: null,
  };
  const listeners = new Set<() => void>();
  // Bumped whenever the project is replaced (a load, the demo's sections), so the probes and
  // thumbnails asked for the project before it are not started, and their answers change nothing.
  let generation = 0;
  const isStale = (asked: number) => asked !== generation;

  function set(patch: Partial<ProjectState>) {
    const next = { ...state, ...patch };
    if (patch.sections && patch.sections !== state.sections) {
      next.combinationCount = countCombinations(patch.sections);
    }
    state = next;
    listeners.forEach((l) => l());
  }

  function updateSections(update: (sections: Section[]) => Section[]) {
    const next = update(state.sections);
    if (next !== state.sections) set({ sections: next });
  }

  function mapSection(sectionId: string, update: (section: Section) => Section) {
    updateSections((sections) => {
      let changed = false;
      const next = sections.map((s) => {
        if (s.id !== sectionId) return s;
        const updated = update(s);
        changed ||= updated !== s;
        return updated;
      });
      return changed ? next : sections;
    });
  }

  function updateClip(clipId: string, patch: Partial<Clip>) {
    updateSections((sections) => updateClipIn(sections, clipId, patch));
  }

  // What a refresh found for each clip, merged into the clips together once the answers at hand
  // have all been taken in: the back-end sends the answers that are ready at once, and a board
  // of a thousand clips is then changed (and drawn) once for them instead of once for each.
  let found = new Map<string, Partial<Clip>>();
  let foundFor = generation;
  let mergeAsked = false;

  function mergeSoon(clipId: string, patch: Partial<Clip>, asked: number) {
    if (isStale(asked)) return;
    if (foundFor !== asked) {
      found = new Map();
      foundFor = asked;
    }
    found.set(clipId, { ...found.get(clipId), ...patch });
    if (mergeAsked) return;
    mergeAsked = true;
    setTimeout(mergeFound, 0);
  }

  /** Merges what was found into the clips as they are now, so edits made meanwhile survive. */
  function mergeFound() {
    mergeAsked = false;
    const patches = found;
    found = new Map();
    if (patches.size === 0 || isStale(foundFor)) return;
    updateSections((sections) => updateClipsIn(sections, patches));
  }

  function setSettings(next: ProjectSettings | ((current: ProjectSettings) => ProjectSettings)) {
    set({ settings: typeof next === "function" ? next(state.settings) : next });
  }

  async function addClipsToSection(sectionId: string): Promise<void> {
    // The output size follows the first clips of a project that had none when this began.
    const projectHadNoClips = state.sections.every((s) => s.clips.length === 0);
    let picked: string[] | null;
    try {
      picked = await dialog.open({ multiple: true, filters: [VIDEO_FILTER] });
    } catch (error) {
      console.error("Failed to open the file dialog:", errorText(error));
      return;
    }
    if (!picked || picked.length === 0) return;

    // Probed and thumbnailed a few at a time, and appended together in the dialog's order.
    const asked = generation;
    const clips = picked.map((path): Clip => ({ id: newClipId(), path, display_name: displayNameFor(path) }));
    const added = await Promise.all(clips.map((clip) => queue.run(() => addMedia(clip, asked), { urgent: true })));
    if (isStale(asked)) return;

    // Appended to the section as it is now; a section removed meanwhile (or a project loaded
    // over this one, above) takes nothing, and then the output size is left alone too.
    if (!state.sections.some((s) => s.id === sectionId)) return;
    const first = added[0]?.info;
    if (projectHadNoClips && first) {
      setSettings((s) => ({ ...s, target_width: first.width, target_height: first.height }));
    }
    mapSection(sectionId, (s) => ({ ...s, clips: [...s.clips, ...added] }));
  }

  async function addMedia(clip: Clip, asked: number): Promise<Clip> {
    if (isStale(asked)) return clip;
    try {
      clip.info = await invoke("get_clip_info", { path: clip.path });
    } catch (error) {
      console.error("Failed to get clip info:", errorText(error));
    }
    if (isStale(asked)) return clip;
    try {
      clip.thumbnail = await makeThumbnail(clip.path, clip.id);
    } catch (error) {
      console.error("Failed to generate thumbnail:", errorText(error));
    }
    return clip;
  }

  // A stored thumbnail is kept when it is still there in the user's own folder; one elsewhere
  // (such as the shared folder older versions used) is made anew there.
  async function keepsThumbnail(clip: Clip, folder: string | null): Promise<boolean> {
    if (!clip.thumbnail) return false;
    if (folder !== null && !isInFolder(clip.thumbnail, folder)) return false;
    try {
      return await fs.exists(clip.thumbnail);
    } catch {
      return false;
    }
  }

  async function refreshClipMedia(sections: Section[], asked = generation): Promise<void> {
    let folder: string | null = null;
    try {
      folder = await thumbnailFolder();
    } catch (error) {
      console.error("Failed to find the thumbnail folder:", errorText(error));
    }
    // Row by row, so the tops of the columns, which are in sight, get their pictures first.
    const clips = clipsByRow(sections);
    await Promise.all(clips.map((clip) => queue.run(() => refreshClip(clip, folder, asked))));
    mergeFound();
  }

  async function refreshClip(clip: Clip, folder: string | null, asked: number): Promise<void> {
    if (isStale(asked)) return;
    const patch: Partial<Clip> = {};
    let changed = false;
    // A file that is not there (a moved project, an unplugged drive) says so on its card, and
    // there is nothing to probe or picture.
    const missing = await isFileMissing(clip.path);
    if (missing !== null && missing !== (clip.missing === true)) {
      patch.missing = missing || undefined;
      changed = true;
    }
    if (missing) {
      if (changed) mergeSoon(clip.id, patch, asked);
      return;
    }
    if (!clip.info) {
      try {
        patch.info = await invoke("get_clip_info", { path: clip.path });
        changed = true;
      } catch (error) {
        console.error("Failed to re-probe clip:", errorText(error));
      }
    }
    if (isStale(asked)) return;
    if (!(await keepsThumbnail(clip, folder)) && !isStale(asked)) {
      try {
        patch.thumbnail = await makeThumbnail(clip.path, clip.id, folder ?? undefined);
        changed = true;
      } catch (error) {
        console.error("Failed to regenerate thumbnail:", errorText(error));
        if (clip.thumbnail) {
          patch.thumbnail = undefined;
          changed = true;
        }
      }
    }
    if (changed) mergeSoon(clip.id, patch, asked);
  }

  function document(): ProjectDocument {
    return { name: state.projectName, sections: withoutPageState(state.sections), settings: state.settings };
  }

  async function saveProject(): Promise<SaveOutcome> {
    try {
      const path = await dialog.save({
        filters: [PROJECT_FILTER],
        defaultPath: `${state.projectName}.vcproj`,
      });
      if (!path) return "cancelled";
      await invoke("save_project", { path, project: document() });
      return "saved";
    } catch (error) {
      const message = errorText(error);
      console.error("Failed to save project:", message);
      set({ fileError: { title: SAVE_FAILED_TITLE, message } });
      return "failed";
    }
  }

  async function loadProject(): Promise<LoadOutcome> {
    let project: ProjectDocument;
    try {
      const path = await dialog.open({ filters: [PROJECT_FILTER] });
      if (!path) return "cancelled";
      const normalised = normaliseProjectDocument(await invoke("load_project", { path }));
      if (!normalised.ok) throw normalised.error;
      project = normalised.project;
    } catch (error) {
      const message = errorText(error);
      console.error("Failed to load project:", message);
      set({ fileError: { title: LOAD_FAILED_TITLE, message } });
      return "failed";
    }
    generation += 1;
    set({ projectName: project.name, sections: project.sections, settings: project.settings });
    void refreshClipMedia(project.sections, generation);
    return "loaded";
  }

  return {
    getState: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },

    setProjectName: (projectName: string) => set({ projectName }),
    /** Replaces every section (the demo project): media work for the sections before stops. */
    setSections: (sections: Section[]) => {
      generation += 1;
      set({ sections });
    },
    setSettings,

    addSection(name?: string): string {
      const id = newSectionId();
      const section: Section = { id, name: name ?? `Section ${state.sections.length + 1}`, clips: [] };
      set({ sections: [...state.sections, section] });
      return id;
    },
    removeSection: (sectionId: string) =>
      updateSections((sections) =>
        sections.some((s) => s.id === sectionId) ? sections.filter((s) => s.id !== sectionId) : sections,
      ),
    renameSection: (sectionId: string, name: string) => mapSection(sectionId, (s) => ({ ...s, name })),
    reorderSections: (sections: Section[]) => set({ sections }),

    addClipsToSection,
    removeClip: (sectionId: string, clipId: string) =>
      mapSection(sectionId, (s) =>
        s.clips.some((c) => c.id === clipId) ? { ...s, clips: s.clips.filter((c) => c.id !== clipId) } : s,
      ),
    reorderClips: (sectionId: string, clips: Clip[]) => mapSection(sectionId, (s) => ({ ...s, clips })),
    updateClipTrim: (clipId: string, start: number | null | undefined, end: number | null | undefined) =>
      updateClip(clipId, { trim_start_secs: start ?? undefined, trim_end_secs: end ?? undefined }),
    updateClipVariants: (clipId: string, variants: TextVariant[]) =>
      updateClip(clipId, { text_variants: variants }),
    updateSectionVariants: (sectionId: string, variants: TextVariant[]) =>
      mapSection(sectionId, (s) => ({ ...s, text_variants: variants })),
    updateClip,
    refreshClipMedia,

    saveProject,
    loadProject,
    dismissFileError: () => set({ fileError: null }),
  };
}

export type ProjectStore = ReturnType<typeof createProjectStore>;
