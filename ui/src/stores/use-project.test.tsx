import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { useProject } from "./use-project";

describe("useProject", () => {
  it("redraws on every change and keeps its operations stable", () => {
    const { result } = renderHook(() => useProject());
    const first = result.current;
    let id = "";
    act(() => {
      id = result.current.addSection();
    });
    expect(result.current.sections).toEqual([{ id, name: "Section 1", clips: [] }]);
    act(() => result.current.setProjectName("Spring"));
    act(() => result.current.setSettings((s) => ({ ...s, output_dir: "/out" })));
    expect(result.current.projectName).toBe("Spring");
    expect(result.current.settings.output_dir).toBe("/out");
    for (const key of ["addSection", "saveProject", "loadProject", "updateClipTrim", "setSettings"] as const) {
      expect(result.current[key]).toBe(first[key]);
    }
  });
});
