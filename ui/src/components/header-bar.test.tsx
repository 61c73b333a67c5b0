import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { HeaderBar, type HeaderBarProps } from "./header-bar";

function header(extra: Partial<HeaderBarProps> = {}) {
  const props: HeaderBarProps = {
    projectName: "Spring",
    onProjectNameChange: vi.fn(),
    onSave: vi.fn(),
    onLoad: vi.fn(),
    onSettingsOpen: vi.fn(),
    onExportCsv: vi.fn(),
    combinationCount: 24,
    sectionCounts: [4, 3, 2],
    badge: <span data-testid="badge" />,
    ...extra,
  };
  render(<HeaderBar {...props} />);
  return props;
}

describe("HeaderBar", () => {
  it("shows the counts with their total and offers the planned manifest", async () => {
    const props = header();
    expect(screen.getByTestId("header-counts")).toHaveTextContent("4 × 3 × 2 = 24");
    expect(screen.getByTestId("badge")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: /Export CSV/ }));
    expect(props.onExportCsv).toHaveBeenCalledOnce();
  });

  it("drops the total and the export when a section is empty", () => {
    header({ combinationCount: 0, sectionCounts: [4, 0, 2] });
    expect(screen.getByTestId("header-counts")).toHaveTextContent(/^4 × 0 × 2$/);
    expect(screen.queryByRole("button", { name: /Export CSV/ })).toBeNull();
  });

  it("shows no counts without sections", () => {
    header({ combinationCount: 0, sectionCounts: [] });
    expect(screen.queryByTestId("header-counts")).toBeNull();
  });

  it.each([
    ["Enter commits the trimmed name", "  Summer  {Enter}", ["Summer"]],
    ["Escape keeps the old name", "Summer{Escape}", []],
  ])("renames: %s", async (_l, typed, calls) => {
    const props = header();
    await userEvent.click(screen.getByTitle("Rename project"));
    const field = screen.getByLabelText("Project name");
    await userEvent.clear(field);
    await userEvent.type(field, typed);
    expect(vi.mocked(props.onProjectNameChange).mock.calls.map((c) => c[0])).toEqual(calls);
    expect(screen.getByTitle("Rename project")).toBeInTheDocument();
  });
});
