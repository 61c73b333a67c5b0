import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { Section } from "@/lib/types";
import { ProjectBoard, type ProjectBoardProps } from "./project-board";
import { AddSectionTile } from "./add-section-tile";
import { boardProps } from "@/test/board-props";

const sections: Section[] = [
  {
    id: "section_1_1",
    name: "Hook",
    clips: [
      {
        id: "clip_1_1",
        path: "/v/my_very_long_summer_campaign_clip_final.mp4",
        display_name: "my_very_long_summer_campaign_clip_final.mp4",
        info: { path: "", duration_secs: 20, width: 1080, height: 1920, fps: 30, codec: "h264", has_audio: true },
        trim_start_secs: 3.5,
        trim_end_secs: 12,
        text_variants: [{ id: "v1", name: "V", layers: [] }],
      },
    ],
  },
  { id: "section_1_2", name: "CTA", clips: [], text_variants: [{ id: "v2", name: "A", layers: [] }, { id: "v3", name: "B", layers: [] }] },
];

function board(extra: Partial<ProjectBoardProps> = {}) {
  const props = boardProps(sections, extra);
  render(<ProjectBoard {...props} />);
  return props;
}

describe("ProjectBoard", () => {
  it("shows sections and clips with their marks", () => {
    board();
    const [hook, cta] = screen.getAllByTestId("section-column");
    const card = within(hook).getByTestId("clip-card");
    expect(within(card).getByTitle("my_very_long_summer_campaign_clip_final.mp4")).toHaveTextContent(
      /^my_very_long_summer_campaign_clip_final\.mp4$/,
    );
    expect(within(card).getByTestId("clip-duration")).toHaveTextContent("0:08");
    expect(within(card).getByLabelText("Trimmed")).toBeInTheDocument();
    expect(within(card).getByText("1080x1920 · h264")).toBeInTheDocument();
    expect(within(card).getByTitle("Text overlays · 1 variant")).toBeInTheDocument();
    expect(within(cta).getByText("No clips yet")).toBeInTheDocument();
    expect(within(cta).getByTitle("Section text overlays · 2 variants on every clip")).toHaveTextContent("×2");
  });

  it("calls the store for each action", async () => {
    const props = board();
    const [hook, cta] = screen.getAllByTestId("section-column");
    await userEvent.click(within(hook).getByRole("button", { name: /Add Clips/ }));
    expect(props.onAddClips).toHaveBeenCalledWith("section_1_1");
    await userEvent.click(within(hook).getByRole("button", { name: "Remove clip" }));
    expect(props.onRemoveClip).toHaveBeenCalledWith("section_1_1", "clip_1_1");
    await userEvent.click(within(hook).getByTitle("Preview and trim"));
    expect(props.onPreviewClip).toHaveBeenCalledWith(sections[0].clips[0], "section_1_1");
    await userEvent.click(within(hook).getByTitle("Text overlays · 1 variant"));
    expect(props.onOverlaysClip).toHaveBeenCalledWith("section_1_1", "clip_1_1");
    await userEvent.click(within(cta).getByTitle(/Section text overlays/));
    expect(props.onOverlaysSection).toHaveBeenCalledWith("section_1_2");
    await userEvent.click(within(cta).getByRole("button", { name: "Remove section" }));
    expect(props.onRemoveSection).toHaveBeenCalledWith("section_1_2");
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    expect(props.onAddSection).toHaveBeenCalledOnce();
  });

  it.each([
    ["Enter commits the trimmed text", "  Opening  {Enter}", "Opening"],
    ["blanks keep the old name", "   {Enter}", "Hook"],
  ])("renames: %s", async (_l, typed, expected) => {
    const props = board();
    await userEvent.click(screen.getAllByTitle("Rename section")[0]);
    const field = screen.getByLabelText("Section name");
    await userEvent.clear(field);
    await userEvent.type(field, typed);
    expect(props.onRenameSection).toHaveBeenCalledWith("section_1_1", expected);
  });

  it("cancels a rename with Escape even though the field then loses focus", async () => {
    const props = board();
    await userEvent.click(screen.getAllByTitle("Rename section")[0]);
    await userEvent.type(screen.getByLabelText("Section name"), "xyz{Escape}");
    expect(props.onRenameSection).not.toHaveBeenCalled();
    expect(screen.queryByLabelText("Section name")).toBeNull();
  });

  it("does nothing when a grip is pressed and released without moving", () => {
    const props = board();
    const grip = screen.getAllByRole("button", { name: "Drag to reorder" })[0];
    fireEvent.pointerDown(grip, { button: 0, isPrimary: true, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(document, { clientX: 13, clientY: 12 });
    fireEvent.pointerUp(document, { clientX: 13, clientY: 12 });
    expect(props.onReorderSections).not.toHaveBeenCalled();
    expect(props.onReorderClips).not.toHaveBeenCalled();
  });
});

describe("AddSectionTile", () => {
  it("shows the tip first, then adds with Got it", async () => {
    const onAdd = vi.fn();
    const onTooltipDismiss = vi.fn();
    render(<AddSectionTile onAdd={onAdd} showTooltip onTooltipDismiss={onTooltipDismiss} />);
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    expect(onAdd).not.toHaveBeenCalled();
    expect(screen.getByText(/Sections are clip groups/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Got it" }));
    expect(onTooltipDismiss).toHaveBeenCalledOnce();
    expect(onAdd).toHaveBeenCalledOnce();
  });

  it("dismisses the tip without adding on Escape", async () => {
    const onAdd = vi.fn();
    const onTooltipDismiss = vi.fn();
    render(<AddSectionTile onAdd={onAdd} showTooltip onTooltipDismiss={onTooltipDismiss} />);
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    await userEvent.keyboard("{Escape}");
    expect(onTooltipDismiss).toHaveBeenCalledOnce();
    expect(onAdd).not.toHaveBeenCalled();
  });

  it("adds with a second click on the tile, which also dismisses the tip once", async () => {
    const onAdd = vi.fn();
    const onTooltipDismiss = vi.fn();
    render(<AddSectionTile onAdd={onAdd} showTooltip onTooltipDismiss={onTooltipDismiss} />);
    const tile = screen.getByRole("button", { name: /Add Section/ });
    await userEvent.click(tile);
    await userEvent.click(tile);
    expect(onAdd).toHaveBeenCalledOnce();
    expect(onTooltipDismiss).toHaveBeenCalledOnce();
    expect(screen.queryByText(/Sections are clip groups/)).toBeNull();
  });

  it("adds at once without the tip", async () => {
    const onAdd = vi.fn();
    render(<AddSectionTile onAdd={onAdd} showTooltip={false} onTooltipDismiss={vi.fn()} />);
    await userEvent.click(screen.getByRole("button", { name: /Add Section/ }));
    expect(onAdd).toHaveBeenCalledOnce();
  });
});
