import { useRef, useState, useSyncExternalStore } from "react";
import { createProjectStore, type ProjectState, type ProjectStore } from "./project-store";

/** The page's one project store, made once for the component's life. */
export function useProjectStore(): ProjectStore {
  const [store] = useState(createProjectStore);
  return store;
}

/**
 * One slice of the project, as `select` takes it from the state. The caller redraws only when the
 * slice changes by `isEqual`, so an edit elsewhere in the project (a keystroke in the overlay
 * editor changes the sections) leaves the parts that do not show it alone.
 */
export function useProjectState<T>(
  store: ProjectStore,
  select: (state: ProjectState) => T,
  isEqual: (a: T, b: T) => boolean = Object.is,
): T {
  const last = useRef<{ state: ProjectState; select: (state: ProjectState) => T; value: T } | null>(null);
  const snapshot = () => {
    const state = store.getState();
    const prev = last.current;
    if (prev && prev.state === state && prev.select === select) return prev.value;
    const next = select(state);
    const value = prev && isEqual(prev.value, next) ? prev.value : next;
    last.current = { state, select, value };
    return value;
  };
  return useSyncExternalStore(store.subscribe, snapshot);
}

/**
 * The whole project with every operation, redrawn on every change; every member but the state
 * fields is stable for the page's life.
 */
export function useProject() {
  const store = useProjectStore();
  const state = useSyncExternalStore(store.subscribe, store.getState);
  return {
    projectName: state.projectName,
    setProjectName: store.setProjectName,
    sections: state.sections,
    setSections: store.setSections,
    settings: state.settings,
    setSettings: store.setSettings,
    addSection: store.addSection,
    removeSection: store.removeSection,
    renameSection: store.renameSection,
    reorderSections: store.reorderSections,
    addClipsToSection: store.addClipsToSection,
    removeClip: store.removeClip,
    reorderClips: store.reorderClips,
    updateClipTrim: store.updateClipTrim,
    updateClipVariants: store.updateClipVariants,
    updateSectionVariants: store.updateSectionVariants,
    saveProject: store.saveProject,
    loadProject: store.loadProject,
    combinationCount: state.combinationCount,
    fileError: state.fileError,
    dismissFileError: store.dismissFileError,
  };
}

export type ProjectApi = ReturnType<typeof useProject>;
