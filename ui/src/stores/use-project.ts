import { useRef, useState, useSyncExternalStore } from "react";
import { createProjectStore, type ProjectState, type ProjectStore } from "./project-store";

/**
 * The page's one project store, made once for the component's life (`App` makes it). Its
 * operations are stable for the page's life; parts of the window read the project through
 * `useProjectState`.
 */
export function useProject(): ProjectStore {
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
