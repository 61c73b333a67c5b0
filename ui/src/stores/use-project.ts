import { useState, useSyncExternalStore } from "react";
import { createProjectStore } from "./project-store";

/**
 * The page's one project store. `App` calls it once and hands the members down; every member
 * but the state fields is stable for the page's life.
 */
export function useProject() {
  const [store] = useState(createProjectStore);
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
