import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { GenerateBar, type GenerateBarProps } from "./generate-bar";

function bar(extra: Partial<GenerateBarProps> = {}) {
  const props: GenerateBarProps = {
    combinationCount: 12,
    breakdown: [
      { name: "Hook", clips: 2, renders: 2 },
      { name: "CTA", clips: 1, renders: 3 },
    ],
    status: "idle",
    progress: null,
    result: null,
    error: null,
    outputDir: "",
    onGenerate: vi.fn(),
    onCancel: vi.fn(),
    onReset: vi.fn(),
    onExportCsv: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenFolder: vi.fn(),
    canGenerate: true,
    ...extra,
  };
  render(<GenerateBar {...props} />);
  return props;
}

describe("GenerateBar", () => {
  it("shows the count, the breakdown and Generate when idle", async () => {
    const props = bar();
    expect(screen.getByText("combinations ready")).toBeInTheDocument();
    expect(screen.getByText("12")).toBeInTheDocument();
    expect(screen.getByText(/2 clips → 2 variants/)).toBeInTheDocument();
    expect(screen.getByText(/1 clip → 3 variants/)).toBeInTheDocument();
    expect(screen.getByText("no output folder")).toHaveAttribute("title", "Choose an output folder");
    await userEvent.click(screen.getByRole("button", { name: /Generate/ }));
    expect(props.onGenerate).toHaveBeenCalledOnce();
  });

  it("asks for clips when nothing can be combined and disables Generate", () => {
    bar({ combinationCount: 0, canGenerate: false });
    expect(screen.getByText("Add clips to every section to generate")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /Generate/ })).toBeDisabled();
  });

  it("says a count above the run's limit is too many, with the whole refusal as its tooltip", () => {
    bar({ combinationCount: 31_640_625, canGenerate: false });
    const count = screen.getByText("31,640,625");
    expect(screen.getByText("combinations: one run makes at most 100,000")).toBeInTheDocument();
    expect(count.parentElement).toHaveAttribute(
      "title",
      "This project makes 31,640,625 combinations, and one run makes at most 100,000: remove clips or text variants to make fewer.",
    );
    expect(screen.queryByText(/ready/)).toBeNull();
    expect(screen.getByRole("button", { name: /Generate/ })).toBeDisabled();
  });

  it("offers Cancel with the progress while generating", async () => {
    const props = bar({ status: "generating", progress: { current: 3, total: 12, current_file: "ad_0003.mp4" } });
    expect(screen.getByText("3/12")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Generate/ })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: /Cancel/ }));
    expect(props.onCancel).toHaveBeenCalledOnce();
  });

  it("shows why Open Folder failed with the result, whole and wrapped rather than cut", () => {
    const text = "Failed to open Explorer: no program to show folders is installed (xdg-open exit 3): /out";
    bar({
      status: "complete",
      result: { total_generated: 1, output_dir: "/out", cancelled: false, records: [], failed_count: 0, errors: [] },
      folderError: text,
    });
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toBe(text);
    expect(alert).not.toHaveClass("truncate");
  });

  it("shows the result with its failures and its actions", async () => {
    const props = bar({
      status: "complete",
      outputDir: "/home/ana/Videos/out",
      result: { total_generated: 1, output_dir: "/out", cancelled: false, records: [], failed_count: 2, errors: [] },
    });
    expect(screen.getByText(/Generated 1 video$/)).toBeInTheDocument();
    expect(screen.getByText("(2 failed)")).toBeInTheDocument();
    expect(screen.getByText("~/Videos/out")).toHaveAttribute("title", "Output folder: /home/ana/Videos/out");
    await userEvent.click(screen.getByRole("button", { name: /Open Folder/ }));
    expect(props.onOpenFolder).toHaveBeenCalledWith("/out");
    await userEvent.click(screen.getByRole("button", { name: /Export CSV/ }));
    expect(props.onExportCsv).toHaveBeenCalledOnce();
    await userEvent.click(screen.getByRole("button", { name: /Dismiss/ }));
    expect(props.onReset).toHaveBeenCalledOnce();
  });

  it("shows a refusal with Dismiss", () => {
    bar({ status: "error", error: "No combinations to generate. Ensure all sections have at least one clip." });
    const text = screen.getByText("No combinations to generate. Ensure all sections have at least one clip.");
    expect(text).toHaveAttribute("title", text.textContent);
    expect(screen.getByRole("button", { name: /Dismiss/ })).toBeInTheDocument();
  });
});
