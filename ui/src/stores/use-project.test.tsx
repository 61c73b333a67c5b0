import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { useProject, useProjectState } from "./use-project";

// What App does: one store for its life, and slices of the project read through it.
function useWholeProject() {
  const store = useProject();
  const sections = useProjectState(store, (s) => s.sections);
  const projectName = useProjectState(store, (s) => s.projectName);
  const settings = useProjectState(store, (s) => s.settings);
  return { store, sections, projectName, settings };
}

describe("useProject", () => {
  it("redraws on every change and keeps its operations stable", () => {
    const { result } = renderHook(() => useWholeProject());
    const first = result.current.store;
    let id = "";
    act(() => {
      id = result.current.store.addSection();
    });
    expect(result.current.sections).toEqual([{ id, name: "Section 1", clips: [] }]);
    act(() => result.current.store.setProjectName("Spring"));
    act(() => result.current.store.setSettings((s) => ({ ...s, output_dir: "/out" })));
    expect(result.current.projectName).toBe("Spring");
    expect(result.current.settings.output_dir).toBe("/out");
    expect(result.current.store).toBe(first);
    for (const key of ["addSection", "saveProject", "loadProject", "updateClipTrim", "setSettings"] as const) {
      expect(result.current.store[key]).toBe(first[key]);
    }
  });
});
