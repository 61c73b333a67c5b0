import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Input } from "./input";
import { Slider, sliderThumbValues } from "./slider";
import { Checkbox } from "./checkbox";
import { Label } from "./label";
import { RadioGroup, RadioGroupItem } from "./radio-group";
import { ToggleChip } from "./toggle-chip";

describe("Slider", () => {
  it.each([
    [[84], undefined, 0, 100, [84]],
    [undefined, [10, 20], 0, 100, [10, 20]],
    [undefined, undefined, 24, 220, [24, 220]],
  ])("value %j, defaultValue %j on %i..%i gives thumbs %j", (value, defaultValue, min, max, thumbs) => {
    expect(sliderThumbValues(value, defaultValue, min, max)).toEqual(thumbs);
    render(<Slider value={value} defaultValue={defaultValue} min={min} max={max} />);
    const rendered = screen.getAllByRole("slider");
    expect(rendered.map((t) => Number(t.getAttribute("aria-valuenow")))).toEqual(thumbs);
    expect(rendered.every((t) => t.getAttribute("data-slot") === "slider-thumb")).toBe(true);
  });

  it("names its thumb and reports keyboard steps through onValueChange", async () => {
    const onValueChange = vi.fn();
    render(<Slider aria-label="Size" value={[84]} min={24} max={220} step={2} onValueChange={onValueChange} />);
    screen.getByRole("slider", { name: "Size" }).focus();
    await userEvent.keyboard("{ArrowRight}");
    expect(onValueChange).toHaveBeenCalledWith([86]);
  });
});

describe("Checkbox", () => {
  it.each([
    [false, "unchecked", true],
    [true, "checked", false],
  ])("checked=%s is drawn %s and a click asks for %s", async (checked, state, next) => {
    const onCheckedChange = vi.fn();
    render(<Checkbox checked={checked} onCheckedChange={onCheckedChange} aria-label="Fade out" />);
    const box = screen.getByRole("checkbox", { name: "Fade out" });
    expect(box).toHaveAttribute("data-state", state);
    expect(box).toHaveAttribute("data-slot", "checkbox");
    expect(document.querySelector('[data-slot="checkbox-indicator"]') !== null).toBe(checked);
    await userEvent.click(box);
    expect(onCheckedChange).toHaveBeenCalledWith(next);
  });

  it("ignores clicks while disabled, also through its label", async () => {
    const onCheckedChange = vi.fn();
    render(
      <>
        <Checkbox id="fade" disabled onCheckedChange={onCheckedChange} />
        <Label htmlFor="fade">Fade out</Label>
      </>,
    );
    await userEvent.click(screen.getByText("Fade out"));
    await userEvent.click(screen.getByRole("checkbox"));
    expect(onCheckedChange).not.toHaveBeenCalled();
    expect(screen.getByText("Fade out")).toHaveAttribute("data-slot", "label");
  });
});

describe("RadioGroup", () => {
  it("marks the chosen item and reports a new choice", async () => {
    const onValueChange = vi.fn();
    render(
      <RadioGroup value="fit" onValueChange={onValueChange} className="gap-1">
        <RadioGroupItem value="fit" aria-label="Fit" />
        <RadioGroupItem value="cover" aria-label="Cover" />
      </RadioGroup>,
    );
    expect(screen.getByRole("radiogroup")).toHaveClass("gap-1");
    expect(screen.getByRole("radiogroup")).not.toHaveClass("gap-3");
    expect(screen.getByRole("radio", { name: "Fit" })).toHaveAttribute("data-state", "checked");
    expect(screen.getByRole("radio", { name: "Cover" })).toHaveAttribute("data-state", "unchecked");
    expect(document.querySelectorAll('[data-slot="radio-group-indicator"]')).toHaveLength(1);
    await userEvent.click(screen.getByRole("radio", { name: "Cover" }));
    expect(onValueChange).toHaveBeenCalledWith("cover");
  });
});

describe("Input", () => {
  it("keeps the red border when invalid, even over the caller's border colour", () => {
    render(<Input aria-invalid className="border-white/20" defaultValue="ad.mp4" />);
    const input = screen.getByRole("textbox");
    expect(input).toHaveAttribute("data-slot", "input");
    expect(input.className).toContain("aria-invalid:border-destructive!");
    expect(input.className).toContain("border-white/20");
  });

  it("passes every other attribute through", async () => {
    const onChange = vi.fn();
    render(<Input type="number" placeholder="Width" onChange={onChange} />);
    const input = screen.getByPlaceholderText("Width");
    expect(input).toHaveAttribute("type", "number");
    await userEvent.type(input, "7");
    expect(onChange).toHaveBeenCalled();
  });
});

describe("ToggleChip", () => {
  it.each([
    [true, "text-primary", "text-ink-3"],
    [false, "text-ink-3", "text-primary"],
  ])("active=%s keeps its colours with the caller's spacing and size", async (active, has, hasNot) => {
    const onClick = vi.fn();
    render(
      <ToggleChip active={active} onClick={onClick} className="px-4 text-[11px]" title="Bold" style={{ fontWeight: 700 }}>
        Bold
      </ToggleChip>,
    );
    const chip = screen.getByRole("button", { name: "Bold" });
    expect(chip).toHaveAttribute("type", "button");
    expect(chip).toHaveAttribute("title", "Bold");
    expect(chip).toHaveStyle({ fontWeight: "700" });
    expect(chip).toHaveClass(has, "px-4", "text-[11px]");
    expect(chip).not.toHaveClass(hasNot, "px-2.5", "text-xs");
    await userEvent.click(chip);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
