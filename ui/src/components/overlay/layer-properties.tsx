// Properties of the selected layer. Each change goes to the project at once.
import { memo, useEffect, useRef, type ReactNode } from "react";
import { AlignCenter, AlignLeft, AlignRight } from "lucide-react";
import { Checkbox } from "@/components/ui/checkbox";
import { Label } from "@/components/ui/label";
import { Slider } from "@/components/ui/slider";
import { ToggleChip } from "@/components/ui/toggle-chip";
import { cn } from "@/lib/utils";
import { colorSwatches, overlayAligns, overlayFonts, overlayWeights, sliderRanges } from "@/lib/overlay";
import type { OverlayAlign, TextLayer } from "@/lib/types";
import { SystemFontPicker } from "./system-font-picker";

const ALIGN_ICONS: Record<OverlayAlign, typeof AlignLeft> = {
  left: AlignLeft,
  center: AlignCenter,
  right: AlignRight,
};

const CUSTOM_GRADIENT = "conic-gradient(from 90deg, #f87171, #fbbf24, #4ade80, #22d3ee, #6366f1, #e879f9, #f87171)";
const RECENT_DELAY_MS = 700;

export interface LayerPropertiesProps {
  layer: TextLayer;
  onPatch: (patch: Partial<TextLayer>) => void;
  recentColors: string[];
  onRecordColor: (color: string) => void;
}

function Group({ title, aside, children }: { title: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <div className="space-y-2.5">
      <div className="flex items-center justify-between">
        <span className="mv-eyebrow">{title}</span>
        {aside}
      </div>
      {children}
    </div>
  );
}

type Patch = (patch: Partial<TextLayer>) => void;

// Each group is drawn again only when a field it shows changes: a keystroke in the text field
// redraws that field alone, not the chips, sliders and swatches beside it.

const TextGroup = memo(function TextGroup({ text, onPatch }: { text: string; onPatch: Patch }) {
  return (
    <Group title="Text">
      <textarea
        aria-label="Layer text"
        rows={2}
        spellCheck={false}
        placeholder="Type your text…"
        value={text}
        onChange={(e) => onPatch({ text: e.target.value })}
        className="w-full resize-y rounded-lg border bg-white/[0.03] px-2.5 py-2 text-[13px] outline-none transition-[border-color,box-shadow] focus-visible:border-primary focus-visible:ring-[3px] focus-visible:ring-ring/40"
      />
    </Group>
  );
});

type FontGroupProps = Pick<TextLayer, "font" | "system_font" | "weight" | "align"> & { onPatch: Patch };

const FontGroup = memo(function FontGroup({ font, system_font, weight, align, onPatch }: FontGroupProps) {
  return (
    <Group title="Font">
      <div className="grid grid-cols-2 gap-1.5">
        {overlayFonts.map((f) => (
          <ToggleChip
            key={f.id}
            active={font === f.id}
            onClick={() => onPatch({ font: f.id })}
            style={{ fontFamily: f.css }}
          >
            {f.label}
          </ToggleChip>
        ))}
        <SystemFontPicker
          active={font === "system"}
          current={system_font}
          onPick={(family) => onPatch({ font: "system", system_font: family })}
        />
      </div>
      <div className="grid grid-cols-3 gap-1.5">
        {overlayWeights.map((w) => (
          <ToggleChip
            key={w.value}
            active={weight === w.value}
            onClick={() => onPatch({ weight: w.value })}
            style={{ fontWeight: w.value }}
          >
            {w.label}
          </ToggleChip>
        ))}
      </div>
      <div className="grid grid-cols-3 gap-1.5">
        {overlayAligns.map((a) => {
          const Icon = ALIGN_ICONS[a];
          return (
            <ToggleChip
              key={a}
              active={align === a}
              onClick={() => onPatch({ align: a })}
              title={`Align ${a}`}
              className="flex justify-center"
            >
              <Icon className="size-3.5" aria-label={`Align ${a}`} />
            </ToggleChip>
          );
        })}
      </div>
    </Group>
  );
});

type SizeGroupProps = Pick<TextLayer, "size" | "rotation" | "opacity" | "tracking"> & { onPatch: Patch };

const SizeGroup = memo(function SizeGroup({ onPatch, ...values }: SizeGroupProps) {
  return (
    <Group title="Size & spacing">
      {sliderRanges.map((r) => (
        <div key={r.key} className="space-y-1.5">
          <div className="flex justify-between text-[12px]">
            <span className="text-ink-3">{r.label}</span>
            <span className="font-mono text-ink-2">
              {values[r.key]}
              {r.unit}
            </span>
          </div>
          <Slider
            aria-label={r.label}
            value={[values[r.key]]}
            min={r.min}
            max={r.max}
            step={r.step}
            onValueChange={(v) => {
              if (v[0] !== undefined) onPatch({ [r.key]: v[0] });
            }}
          />
        </div>
      ))}
    </Group>
  );
});

interface FillGroupProps {
  color: string;
  recentColors: string[];
  onPatch: Patch;
  onRecordColor: (color: string) => void;
}

const FillGroup = memo(function FillGroup({ color: stored, recentColors, onPatch, onRecordColor }: FillGroupProps) {
  const color = stored.toUpperCase();
  const isSwatch = colorSwatches.includes(color);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Closing the editor drops a colour that was not yet recorded.
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const customColor = (value: string) => {
    onPatch({ color: value.toUpperCase() });
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      onRecordColor(value);
    }, RECENT_DELAY_MS);
  };

  return (
    <Group title="Fill" aside={<span className="font-mono text-[11px] text-ink-3">{color}</span>}>
      <div className="flex flex-wrap items-center gap-1.5">
        {colorSwatches.map((swatch) => (
          <button
            key={swatch}
            type="button"
            title={swatch}
            aria-label={swatch}
            aria-pressed={color === swatch}
            onClick={() => onPatch({ color: swatch })}
            className={cn(
              "size-8 rounded-lg border border-white/15",
              color === swatch && "ring-2 ring-primary ring-offset-2 ring-offset-card",
            )}
            style={{ background: swatch }}
          />
        ))}
        <label
          title="Custom color"
          className={cn(
            "relative size-8 cursor-pointer overflow-hidden rounded-lg border border-white/15",
            !isSwatch && "ring-2 ring-primary ring-offset-2 ring-offset-card",
          )}
          style={{ background: isSwatch ? CUSTOM_GRADIENT : color }}
        >
          <input
            type="color"
            aria-label="Custom color"
            value={/^#[0-9A-F]{6}$/.test(color) ? color.toLowerCase() : "#ffffff"}
            onChange={(e) => customColor(e.target.value)}
            className="absolute inset-0 size-full cursor-pointer opacity-0"
          />
        </label>
      </div>
      {recentColors.length > 0 && (
        <div className="flex items-center gap-1.5">
          <span className="mr-1 text-[11px] text-ink-4">Recent</span>
          {recentColors.map((c) => (
            <button
              key={c}
              type="button"
              title={c}
              aria-label={`Recent ${c}`}
              aria-pressed={color === c}
              onClick={() => onPatch({ color: c })}
              className={cn("size-6 rounded-md border border-white/15", color === c && "ring-2 ring-primary")}
              style={{ background: c }}
            />
          ))}
        </div>
      )}
    </Group>
  );
});

type EffectsGroupProps = Pick<TextLayer, "shadow" | "stroke" | "box"> & { onPatch: Patch };

const EffectsGroup = memo(function EffectsGroup({ onPatch, ...fx }: EffectsGroupProps) {
  const effect = (field: "shadow" | "stroke" | "box", label: string, note?: string) => {
    const disabled = field !== "box" && fx.box;
    const on = fx[field] && !disabled;
    return (
      <div className="flex items-center gap-2">
        <Checkbox
          id={`fx-${field}`}
          checked={fx[field]}
          disabled={disabled}
          onCheckedChange={(c) => onPatch({ [field]: c === true })}
        />
        <Label htmlFor={`fx-${field}`} className={cn("text-[12.5px] font-normal", on ? "text-foreground" : "text-warm")}>
          {label}
          {disabled && note && <span className="opacity-60"> · {note}</span>}
        </Label>
      </div>
    );
  };
  return (
    <Group title="Effects">
      {effect("shadow", "Drop shadow", "hidden behind box")}
      {effect("stroke", "Stroke / outline", "not with box")}
      {effect("box", "Background box")}
    </Group>
  );
});

export function LayerProperties({ layer, onPatch, recentColors, onRecordColor }: LayerPropertiesProps) {
  return (
    <div className="space-y-5">
      <TextGroup text={layer.text} onPatch={onPatch} />
      <FontGroup
        font={layer.font}
        system_font={layer.system_font}
        weight={layer.weight}
        align={layer.align}
        onPatch={onPatch}
      />
      <SizeGroup
        size={layer.size}
        rotation={layer.rotation}
        opacity={layer.opacity}
        tracking={layer.tracking}
        onPatch={onPatch}
      />
      <FillGroup color={layer.color} recentColors={recentColors} onPatch={onPatch} onRecordColor={onRecordColor} />
      <EffectsGroup shadow={layer.shadow} stroke={layer.stroke} box={layer.box} onPatch={onPatch} />
    </div>
  );
}
