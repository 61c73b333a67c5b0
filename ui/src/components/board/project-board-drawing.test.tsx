import { describe, expect, it, vi } from "vitest";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { CARD_PITCH } from "@/lib/board";
import type { Section } from "@/lib/types";
import { boardProps } from "@/test/board-props";
import { ProjectBoard } from "./project-board";

// Every drawn card face splits its clip's name once: the count of those calls is the count of
// card faces drawn.
const drawn = vi.hoisted(() => ({ faces: 0 }));
vi.mock("@/lib/format", async (original) => {
  const format = await original<typeof import("@/lib/format")>();
  return {
    ...format,
    clipNameParts: (name: string) => {
      drawn.faces += 1;
      return format.clipNameParts(name);
    },
  };
});

const clip = (id: string) => ({ id, path: `/v/${id}.mp4`, display_name: `${id}.mp4` });
const sections: Section[] = [1, 2, 3].map((s) => ({
  id: `section_1_${s}`,
  name: `Section ${s}`,
  clips: [1, 2, 3].map((c) => clip(`clip_${s}_${c}`)),
}));

const props = () => boardProps(sections);

/** The sections with one clip of one section replaced by patched copy, every other item kept. */
function withClip(s: number, c: number, patch: object): Section[] {
  return sections.map((section, i) =>
    i !== s ? section : { ...section, clips: section.clips.map((x, j) => (j === c ? { ...x, ...patch } : x)) },
  );
}

describe("drawing the board again", () => {
  it.each([
    ["a thumbnail arrives for one clip", () => withClip(1, 1, { thumbnail: "/t/clip_2_2.jpg" }), 1],
    ["one clip is trimmed", () => withClip(2, 0, { trim_end_secs: 2 }), 1],
    ["a section is renamed", () => sections.map((s, i) => (i === 0 ? { ...s, name: "Hook" } : s)), 0],
    [
      "a clip is removed",
      () => sections.map((s, i) => (i === 0 ? { ...s, clips: s.clips.slice(1) } : s)),
      0,
    ],
    ["the board is drawn with the same sections", () => sections, 0],
  ])("when %s, draws the faces of the changed cards alone", (_case, next, faces) => {
    const first = props();
    const { rerender } = render(<ProjectBoard {...first} />);
    expect(drawn.faces).toBeGreaterThanOrEqual(9);
    drawn.faces = 0;
    // The page hands over new handlers too on some drawings; the board keeps its own.
    rerender(<ProjectBoard {...first} sections={next()} onRemoveClip={vi.fn()} />);
    expect(drawn.faces).toBe(faces);
    drawn.faces = 0;
  });

  it("acts on the clip and section as they are now, through the handlers it kept", async () => {
    const first = props();
    const { rerender } = render(<ProjectBoard {...first} />);
    const later = { ...first, onPreviewClip: vi.fn(), onRenameSection: vi.fn() };
    const arrived = withClip(0, 2, { thumbnail: "/t/clip_1_3.jpg" });
    rerender(<ProjectBoard {...later} sections={arrived} />);

    const column = screen.getAllByTestId("section-column")[0];
    await userEvent.click(within(within(column).getAllByTestId("clip-card")[2]).getByTitle("Preview and trim"));
    expect(later.onPreviewClip).toHaveBeenCalledWith(arrived[0].clips[2], "section_1_1");
    await userEvent.click(within(column).getByTitle("Rename section"));
    await userEvent.type(within(column).getByLabelText("Section name"), " A{Enter}");
    expect(later.onRenameSection).toHaveBeenCalledWith("section_1_1", "Section 1 A");
    expect(first.onPreviewClip).not.toHaveBeenCalled();
    expect(first.onRenameSection).not.toHaveBeenCalled();
  });
});

describe("a long column", () => {
  it("puts the cards around its sight into the page, each at its own place in a list as tall as all", () => {
    const long: Section = { id: "section_2_1", name: "Long", clips: Array.from({ length: 300 }, (_, i) => clip(`clip_2_${i + 1}`)) };
    render(<ProjectBoard {...props()} sections={[long]} />);
    const cards = screen.getAllByTestId("clip-card");
    expect(cards.length).toBeGreaterThan(0);
    expect(cards.length).toBeLessThan(40);
    expect(cards.map((c) => within(c).getByTitle(/\.mp4$/).title)).toEqual(
      long.clips.slice(0, cards.length).map((c) => c.display_name),
    );
    const places = cards.map((c) => parseFloat((c.parentElement as HTMLElement).style.top));
    expect(places[0]).toBe(0);
    expect(places[1]).toBeCloseTo(CARD_PITCH);
    expect(parseFloat((cards[0].parentElement!.parentElement as HTMLElement).style.height)).toBeCloseTo(300 * CARD_PITCH - 6);
  });
});
