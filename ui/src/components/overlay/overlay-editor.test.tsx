import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fake-bridge";
import { RECENT_COLORS_KEY } from "@/lib/overlay-editor";
import type { Clip, Section, SystemFontFamily, TextVariant } from "@/lib/types";
import { resetSystemFontsCache } from "@/stores/system-fonts";
import { OverlayEditor, type OverlaySubject } from "./overlay-editor";

let bridge: FakeBridge;
let changes: TextVariant[][];

function Harness({ initial, onClose = () => {} }: { initial: OverlaySubject; onClose?: () => void }) {
  const [subject, setSubject] = useState(initial);
  return (
    <OverlayEditor
      subject={subject}
      targetWidth={1920}
      targetHeight={1080}
      scaleMode="fit"
      onChange={(variants) => {
        changes.push(variants);
        setSubject((s) =>
          s.kind === "clip"
            ? { kind: "clip", clip: { ...s.clip, text_variants: variants } }
            : { kind: "section", section: { ...s.section, text_variants: variants } },
        );
      }}
      onClose={onClose}
    />
  );
}

const clip: Clip = { id: "clip_1_1", path: "/v/a.mp4", display_name: "a.mp4" };
const section: Section = { id: "section_1_1", name: "Hook", clips: [] };
const last = () => changes[changes.length - 1];

beforeEach(() => {
  changes = [];
  localStorage.clear();
  resetSystemFontsCache();
  bridge = installFakeBridge();
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
    () => ({ left: 0, top: 0, width: 1000, height: 800, right: 1000, bottom: 800, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect,
  );
});
afterEach(() => {
  removeFakeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function addFirstVariant() {
  await userEvent.click(screen.getByRole("button", { name: /Add Text Variant/ }));
}

describe("empty subjects", () => {
  it("shows the clip's raw state", () => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    expect(screen.getByTestId("editor-summary")).toHaveTextContent("No overlays · renders once, as-is");
    expect(screen.getByText("RAW")).toBeInTheDocument();
    expect(screen.getByText("Clip renders once, untouched")).toBeInTheDocument();
    expect(screen.queryByText("Layers")).toBeNull();
    expect(screen.getByText("No text variants")).toBeInTheDocument();
    expect(screen.getByText("This clip renders once, untouched.")).toBeInTheDocument();
  });

  it("shows the section's raw state", () => {
    render(<Harness initial={{ kind: "section", section }} />);
    expect(screen.getByTestId("editor-summary")).toHaveTextContent("No overlays · clips render as-is");
    expect(screen.getByText("Clips render untouched")).toBeInTheDocument();
    expect(screen.getByText("Nothing is added to this section's clips.")).toBeInTheDocument();
    expect(screen.getByText("drawn on every clip in this section")).toBeInTheDocument();
  });
});

describe("editing", () => {
  it("adds the first variant and shows its default layer at once", async () => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    expect(last()).toHaveLength(1);
    expect(screen.getByTestId("editor-summary")).toHaveTextContent("1 variant → 1 render");
    expect(screen.getByLabelText("Layer text")).toHaveValue("Your hook goes here");
    expect(screen.getByRole("button", { name: "Grotesk" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("84px")).toBeInTheDocument();
  });

  it("hands every keystroke to the project", async () => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    const text = screen.getByLabelText("Layer text");
    await userEvent.clear(text);
    await userEvent.type(text, "Sale");
    expect(last()[0].layers[0].text).toBe("Sale");
    expect(changes.map((c) => c[0].layers[0].text).slice(-4)).toEqual(["S", "Sa", "Sal", "Sale"]);
    await waitFor(() => expect(screen.getAllByTestId("stage-layer")[0]).toHaveTextContent("Sale"));
  });

  it("shows every key in the field, on the stage at once after a pause and then at most every 150 ms, in the rows once the typing pauses", async () => {
    vi.useFakeTimers();
    render(<Harness initial={{ kind: "clip", clip }} />);
    fireEvent.click(screen.getByRole("button", { name: /Add Text Variant/ }));
    const stageShows = (text: string) => expect(screen.getByTestId("stage-layer")).toHaveTextContent(text);
    const rowsShow = (line: string) => {
      expect(screen.getByTestId("variant-row")).toHaveTextContent(`1 layer · ${line}`);
      expect(screen.getByTestId("layer-row")).toHaveTextContent(line);
    };
    // A new layer is on the stage and in the rows at once.
    stageShows("Your hook goes here");
    rowsShow("Your hook goes here");
    act(() => vi.advanceTimersByTime(300));
    const text = screen.getByLabelText("Layer text");
    // [typed, ms after the key before, what the stage shows then, what it shows `later` ms on]
    const keys: [string, number, string, number, string][] = [
      ["S", 0, "S", 0, "S"],
      ["Sa", 50, "S", 0, "S"],
      ["Sal", 50, "S", 50, "Sal"],
      ["Sale", 20, "Sal", 129, "Sal"],
      ["Sale!", 0, "Sal", 1, "Sale!"],
    ];
    for (const [typed, after, now, later, then] of keys) {
      act(() => vi.advanceTimersByTime(after));
      fireEvent.change(text, { target: { value: typed } });
      expect(text).toHaveValue(typed);
      stageShows(now);
      act(() => vi.advanceTimersByTime(later));
      stageShows(then);
      rowsShow("Your hook goes here");
    }
    act(() => vi.advanceTimersByTime(248));
    rowsShow("Your hook goes here");
    act(() => vi.advanceTimersByTime(1));
    rowsShow("Sale!");
    // After a pause the next key is on the stage at once again.
    fireEvent.change(text, { target: { value: "Sale!!" } });
    stageShows("Sale!!");
  });

  it("deletes the current last variant and selects the new last one", async () => {
    render(<Harness initial={{ kind: "section", section }} />);
    for (let i = 0; i < 3; i++) await addFirstVariant();
    const rows = screen.getAllByTestId("variant-row");
    expect(rows[2]).toHaveAttribute("aria-current", "true");
    await userEvent.click(within(rows[2]).getByRole("button", { name: "Delete variant" }));
    expect(last().map((v) => v.name)).toEqual(["Variant 1", "Variant 2"]);
    expect(screen.getAllByTestId("variant-row")[1]).toHaveAttribute("aria-current", "true");
  });

  it("adds and deletes a layer", async () => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    await userEvent.click(screen.getByRole("button", { name: /Add layer/ }));
    expect(last()[0].layers[1]).toMatchObject({ text: "New text layer", size: 56, y: 60, weight: 500 });
    expect(screen.getByLabelText("Layer text")).toHaveValue("New text layer");
    const rows = screen.getAllByTestId("layer-row");
    await userEvent.click(within(rows[1]).getByRole("button", { name: "Delete layer" }));
    expect(last()[0].layers).toHaveLength(1);
    expect(screen.getByText("No layer selected")).toBeInTheDocument();
  });

  it("disables shadow and stroke under a box without changing them", async () => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    await userEvent.click(screen.getByLabelText("Background box"));
    expect(last()[0].layers[0]).toMatchObject({ box: true, shadow: true, stroke: false });
    expect(screen.getByRole("checkbox", { name: /Drop shadow/ })).toBeDisabled();
    expect(screen.getByText(/hidden behind box/)).toBeInTheDocument();
    await userEvent.click(screen.getByLabelText("Background box"));
    expect(screen.getByRole("checkbox", { name: /Drop shadow/ })).toBeEnabled();
    expect(last()[0].layers[0]).toMatchObject({ box: false, shadow: true, stroke: false });
  });

  it("drags a layer and stops at the stage's edge", async () => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    const layer = screen.getAllByTestId("stage-layer")[0];
    fireEvent.pointerDown(layer, { clientX: 500, clientY: 200, pointerId: 1 });
    fireEvent.pointerMove(layer, { clientX: 600, clientY: 200, pointerId: 1 });
    expect(last()[0].layers[0]).toMatchObject({ x: 60, y: 22 });
    fireEvent.pointerMove(layer, { clientX: 5000, clientY: -5000, pointerId: 1 });
    expect(last()[0].layers[0]).toMatchObject({ x: 98, y: 2 });
    fireEvent.pointerUp(layer, { pointerId: 1 });
    const count = changes.length;
    fireEvent.pointerMove(layer, { clientX: 0, clientY: 0, pointerId: 1 });
    expect(changes).toHaveLength(count);
  });

  // The default layer is at 84 px, 0°, 100 % and -2 px: each key moves one slider a step from
  // there (opacity down, as it starts at its top).
  it.each([
    ["Size", "{ArrowRight}", { size: 86 }],
    ["Rotation", "{ArrowLeft}", { rotation: -1 }],
    ["Opacity", "{ArrowLeft}", { opacity: 99 }],
    ["Letter spacing", "{ArrowRight}", { tracking: -1 }],
  ])("the %s slider changes its own field alone", async (label, key, moved) => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    const before = last()[0].layers[0];
    screen.getByRole("slider", { name: label }).focus();
    await userEvent.keyboard(key);
    expect(last()[0].layers[0]).toEqual({ ...before, ...moved });
  });

  it("closes on Escape", () => {
    const onClose = vi.fn();
    render(<Harness initial={{ kind: "clip", clip }} onClose={onClose} />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe("rows by keyboard", () => {
  const current = (testId: string) =>
    screen.getAllByTestId(testId).findIndex((row) => row.getAttribute("aria-current") === "true");

  /** Three variants of a section, the last one current. */
  async function threeVariants() {
    render(<Harness initial={{ kind: "section", section }} />);
    for (let i = 0; i < 3; i++) await addFirstVariant();
    return screen.getAllByTestId("variant-row");
  }

  // The radio group moves the focus a moment after the key goes down, and picks the row it lands
  // on while the key is still down, as it is under a finger: each press is held until then.
  const press = async (key: string, moved: () => void) => {
    await userEvent.keyboard(`{${key}>}`);
    await waitFor(moved);
    await userEvent.keyboard(`{/${key}}`);
  };

  it("moves the current variant and the focus with the arrow keys", async () => {
    const rows = await threeVariants();
    rows[2].focus();
    await press("ArrowUp", () => expect(current("variant-row")).toBe(1));
    expect(document.activeElement).toBe(rows[1]);
    await press("ArrowUp", () => expect(current("variant-row")).toBe(0));
    expect(document.activeElement).toBe(rows[0]);
  });

  it.each([
    ["Home", 2, 0],
    ["End", 0, 2],
    ["PageUp", 1, 0],
    ["PageDown", 1, 2],
  ])("moves the current variant and the focus with %s", async (key, from, to) => {
    const rows = await threeVariants();
    await userEvent.click(rows[from]);
    rows[from].focus();
    await press(key, () => expect(current("variant-row")).toBe(to));
    expect(document.activeElement).toBe(screen.getAllByTestId("variant-row")[to]);
  });

  it("moves the current layer with the arrow keys and shows its properties", async () => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    await userEvent.click(screen.getByRole("button", { name: /Add layer/ }));
    expect(screen.getByLabelText("Layer text")).toHaveValue("New text layer");
    screen.getAllByTestId("layer-row")[1].focus();
    await press("ArrowUp", () => expect(screen.getByLabelText("Layer text")).toHaveValue("Your hook goes here"));
    expect(current("layer-row")).toBe(0);
    expect(document.activeElement).toBe(screen.getAllByTestId("layer-row")[0]);
  });

  it.each([["{Enter}"], [" "]])("picks the focused row with %j", async (key) => {
    const rows = await threeVariants();
    rows[0].focus();
    await userEvent.keyboard(key);
    expect(current("variant-row")).toBe(0);
  });

  it.each([
    ["Delete variant", "{Enter}", ["Variant 2", "Variant 3"]],
    ["Delete variant", " ", ["Variant 2", "Variant 3"]],
    ["Duplicate variant", "{Enter}", ["Variant 1", "Variant 2", "Variant 3", "Variant 4"]],
  ])("lets a row's %s button act on %j", async (name, key, names) => {
    const rows = await threeVariants();
    within(rows[0]).getByRole("button", { name }).focus();
    await userEvent.keyboard(key);
    expect(last().map((v) => v.name)).toEqual(names);
  });

  it("picks the first layer again when the current variant's row is clicked", async () => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    await userEvent.click(screen.getByRole("button", { name: /Add layer/ }));
    await userEvent.click(screen.getByTestId("variant-row"));
    expect(screen.getByLabelText("Layer text")).toHaveValue("Your hook goes here");
    expect(current("layer-row")).toBe(0);
  });
});

describe("colours", () => {
  it("records only the last custom colour picked within 700 ms", async () => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    vi.useFakeTimers();
    const input = screen.getByLabelText("Custom color", { selector: "input" });
    fireEvent.change(input, { target: { value: "#112233" } });
    act(() => vi.advanceTimersByTime(300));
    fireEvent.change(input, { target: { value: "#aabbcc" } });
    expect(last()[0].layers[0].color).toBe("#AABBCC");
    act(() => vi.advanceTimersByTime(700));
    expect(JSON.parse(localStorage.getItem(RECENT_COLORS_KEY) ?? "[]")).toEqual(["#AABBCC"]);
    expect(screen.getByRole("button", { name: "Recent #AABBCC" })).toBeInTheDocument();
  });

  it("drops a pending colour when the editor closes", async () => {
    const { unmount } = render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    vi.useFakeTimers();
    fireEvent.change(screen.getByLabelText("Custom color", { selector: "input" }), { target: { value: "#123456" } });
    unmount();
    act(() => vi.advanceTimersByTime(1000));
    expect(localStorage.getItem(RECENT_COLORS_KEY)).toBeNull();
  });

  it("sets a swatch without recording it", async () => {
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    await userEvent.click(screen.getByRole("button", { name: "#E87B35" }));
    expect(last()[0].layers[0].color).toBe("#E87B35");
    expect(localStorage.getItem(RECENT_COLORS_KEY)).toBeNull();
  });
});

describe("installed fonts", () => {
  const fonts: SystemFontFamily[] = [
    { family: "Arial", ass_family: "Arial", files: ["/f/arial.ttf"], weights: [400, 700], scale: 1.15 },
    { family: "Noto Sans", ass_family: "Noto Sans", files: ["/f/noto.ttf"], weights: [400], scale: 1.36 },
  ];

  it("scans on opening, filters, and picks with Enter", async () => {
    bridge.on("list_system_fonts", fonts);
    render(<Harness initial={{ kind: "clip", clip }} />);
    await addFirstVariant();
    await userEvent.click(screen.getByTitle("Choose a font installed on this computer"));
    expect(await screen.findByText("2 weights")).toBeInTheDocument();
    const search = screen.getByPlaceholderText("Search installed fonts…");
    await userEvent.type(search, "noto{Enter}");
    expect(last()[0].layers[0]).toMatchObject({ font: "system", system_font: fonts[1] });
    expect(screen.getByTitle("Choose a font installed on this computer")).toHaveTextContent("Noto Sans");

    // A built-in font keeps the installed family but the trigger reads the placeholder.
    await userEvent.click(screen.getByRole("button", { name: "Grotesk" }));
    expect(last()[0].layers[0]).toMatchObject({ font: "grotesk", system_font: fonts[1] });
    expect(screen.getByTitle("Choose a font installed on this computer")).toHaveTextContent("Installed font…");
  });

  it("shows a failed scan and tries again at the next opening", async () => {
    bridge.on("list_system_fonts", () => {
      throw "font scan failed";
    });
    const onClose = vi.fn();
    render(<Harness initial={{ kind: "clip", clip }} onClose={onClose} />);
    await addFirstVariant();
    const trigger = screen.getByTitle("Choose a font installed on this computer");
    await userEvent.click(trigger);
    expect(await screen.findByText("font scan failed")).toBeInTheDocument();
    // Escape closes the popover, not the editor behind it.
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByText("font scan failed")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    bridge.on("list_system_fonts", fonts);
    await userEvent.click(trigger);
    expect(await screen.findByText("Arial")).toBeInTheDocument();
    expect(bridge.callsOf("list_system_fonts")).toHaveLength(2);
  });
});
